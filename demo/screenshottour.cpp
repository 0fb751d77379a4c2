#include "screenshottour.h"

#include "avatarmakerpage.h"
#include "demowindow.h"

#include <icongroupwidget.h>
#include <makeavatarwidget.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Lets queued work, loading threads and camera frames arrive for @p ms milliseconds.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls for up to 5 seconds until @p ready holds.
bool waitFor(const std::function<bool()> &ready)
{
    for (int i = 0; i < 250; ++i) {
        if (ready())
            return true;
        settle(20);
    }
    return ready();
}

template<typename T = QAbstractButton>
T *visibleChild(const QWidget &root, const QString &name)
{
    for (T *widget : root.findChildren<T *>(name)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Presses @p button, which opens the open-picture dialog, and answers the dialog with @p path
// as a user types it.
void openThrough(QAbstractButton *button, const QString &path)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    });
    poll->start();
    button->click();
}

// The avatar maker in a dialog of the host's, as the demo opens it.
struct MakerDialog
{
    explicit MakerDialog(AvatarType type)
    {
        dialog.setWindowTitle(QStringLiteral("Avatar maker"));
        auto *layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        maker = new MakeAvatarWidget(nullptr, type);
        layout->addWidget(maker);
        dialog.show();
        settle(200);
    }

    QDialog dialog;
    MakeAvatarWidget *maker = nullptr;
};

class Tour
{
public:
    Tour(const QString &directory, const QString &samplePicture, QTextStream &log)
        : m_directory(directory)
        , m_sample(samplePicture)
        , m_log(log)
    {}

    int run()
    {
        if (!QDir().mkpath(m_directory)) {
            m_log << "cannot create " << m_directory << '\n';
            return 1;
        }
        demoWindow();
        avatarMaker();
        coverMaker();
        wideCover();
        return m_failed ? 1 : 0;
    }

private:
    void save(QWidget &widget, const char *name)
    {
        const QString path =
            QDir(m_directory).filePath(QLatin1String(name) + QLatin1String(".png"));
        if (widget.grab().save(path, "PNG")) {
            m_log << path << '\n';
        } else {
            m_log << "cannot save " << path << '\n';
            m_failed = true;
        }
    }

    void missed(const char *step)
    {
        m_log << "could not reach " << step << '\n';
        m_failed = true;
    }

    // The demo window after a square avatar was made from the sample picture.
    void demoWindow()
    {
        DemoWindow window;
        auto *page = new AvatarMakerPage;
        window.addPage(page, QObject::tr("Avatar maker"));
        window.show();
        settle(300);
        auto *open =
            page->findChild<QPushButton *>(QStringLiteral("openMaker_%1").arg(SquareAvatar));
        if (!open) {
            missed("the demo's square avatar button");
            return;
        }
        QTimer::singleShot(300, [this] {
            QWidget *dialog = QApplication::activeModalWidget();
            QAbstractButton *local =
                dialog ? visibleChild(*dialog, QStringLiteral("pushButton_local")) : nullptr;
            if (!local) {
                missed("the demo's avatar maker");
                if (dialog)
                    dialog->close();
                return;
            }
            openThrough(local, m_sample);
            settle(200);
            if (QAbstractButton *ok = visibleChild(*dialog, QStringLiteral("pushButton_ok")))
                ok->click();
        });
        open->click();
        settle(300);
        save(window, "demo-window");
    }

    void avatarMaker()
    {
        MakerDialog square(SquareAvatar);
        save(square.dialog, "avatar-start");
        if (QAbstractButton *local =
                visibleChild(square.dialog, QStringLiteral("pushButton_local"))) {
            openThrough(local, m_sample);
            settle(200);
            save(square.dialog, "avatar-crop");
        } else {
            missed("the square avatar's local picture");
        }

        MakerDialog circle(CircleAvatar);
        if (QAbstractButton *local =
                visibleChild(circle.dialog, QStringLiteral("pushButton_local"))) {
            openThrough(local, m_sample);
            settle(200);
            save(circle.dialog, "avatar-circle");
        } else {
            missed("the circular avatar's local picture");
        }

        MakerDialog camera(SquareAvatar);
        if (QAbstractButton *open =
                visibleChild(camera.dialog, QStringLiteral("pushButton_camera"))) {
            open->click();
            // A few frames in, the image and the previews have caught up.
            settle(1500);
            save(camera.dialog, "avatar-camera");
        } else {
            missed("the camera");
        }
    }

    void coverMaker()
    {
        MakerDialog cover(SquareCover);
        save(cover.dialog, "cover-start");
        QAbstractButton *library =
            visibleChild(cover.dialog, QStringLiteral("pushButton_CoverLibrary"));
        if (!library) {
            missed("the cover library");
            return;
        }
        library->click();
        auto *grid = cover.dialog.findChild<IconGroupWidget *>();
        QAbstractButton *pick = nullptr;
        waitFor([&] {
            pick = grid && grid->isLoaded() ? visibleChild(cover.dialog, QStringLiteral("cover_1"))
                                            : nullptr;
            return pick != nullptr;
        });
        if (!pick) {
            missed("a cover in the library");
            return;
        }
        pick->click();
        settle(300);
        save(cover.dialog, "cover-library");
    }

    void wideCover()
    {
        MakerDialog wide(WideCover);
        if (QAbstractButton *change =
                visibleChild(wide.dialog, QStringLiteral("pushButton_take"))) {
            openThrough(change, m_sample);
            settle(200);
            save(wide.dialog, "wide-cover");
        } else {
            missed("the 16:9 cover's picture");
        }
    }

    QString m_directory;
    QString m_sample;
    QTextStream &m_log;
    bool m_failed = false;
};

} // namespace

int ScreenshotTour::run(const QString &directory, const QString &samplePicture, QTextStream &log)
{
    return Tour(directory, samplePicture, log).run();
}
