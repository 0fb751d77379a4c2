#include "screenshottour.h"

#include "avatarmakerpage.h"
#include "demowindow.h"
#include "paneldialog.h"
#include "paneldriver.h"

#include <converlocalpagewidget.h>
#include <icongroupwidget.h>
#include <makeavatarwidget.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QTabBar>
#include <QTextStream>
#include <QTimer>

#include <functional>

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

// A panel in the demo's dialog, shown and given time to lay itself out.
struct ShownPanel
{
    template<typename Panel>
    explicit ShownPanel(Panel *panel)
        : dialog(panel, QString())
    {
        dialog.show();
        settle(200);
    }

    PanelDialog dialog;
};

struct MakerDialog : ShownPanel
{
    explicit MakerDialog(AvatarType type)
        : ShownPanel(new MakeAvatarWidget(nullptr, type))
    {}
};

// The cover picker, its local upload page in front unless @p featured.
struct PickerDialog : ShownPanel
{
    PickerDialog(bool isCover, bool featured)
        : ShownPanel(new ConverLocalPageWidget(isCover))
        , picker(dialog.findChild<ConverLocalPageWidget *>())
    {
        picker->setDefImage();
        if (!featured) {
            if (auto *tabs = dialog.findChild<QTabBar *>())
                tabs->setCurrentIndex(tabs->count() - 1);
            settle(100);
        }
    }

    ConverLocalPageWidget *picker = nullptr;
};

// Waits for the cover grid in @p root to load and picks its second picture, as a user clicks it.
bool pickSecondCover(QWidget &root)
{
    auto *grid = root.findChild<IconGroupWidget *>();
    QAbstractButton *pick = nullptr;
    waitFor([&] {
        pick = grid && grid->isLoaded() ? PanelDriver::visibleChild(root, QStringLiteral("cover_1"))
                                        : nullptr;
        return pick != nullptr;
    });
    if (!pick)
        return false;
    pick->click();
    settle(300);
    return true;
}

class Tour
{
public:
    Tour(const QString &directory, const QString &samplePicture,
         AvatarMakerPage::CameraChoice cameras, QTextStream &log)
        : m_directory(directory)
        , m_sample(samplePicture)
        , m_cameras(cameras)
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
        coverPicker();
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

    // The step of the picture @p name could not be reached.
    void missed(const char *name)
    {
        m_log << "could not reach the step of " << name << '\n';
        m_failed = true;
    }

    // Opens the sample picture through @p button for the step of the picture @p name; false, and
    // the step missed, when a warning or another dialog came instead.
    bool openSample(QAbstractButton *button, const char *name)
    {
        const PanelDriver::Answers answers = PanelDriver::openThrough(button, m_sample);
        if (!answers.unexpected.isEmpty())
            m_log << name << ": unexpected dialog " << answers.unexpected << '\n';
        else if (!answers.warning.isEmpty())
            m_log << name << ": " << answers.warning << '\n';
        else
            return true;
        missed(name);
        return false;
    }

    // The demo window after a square avatar was made from the sample picture.
    void demoWindow()
    {
        // The window's avatar maker page also sets up the cameras the later camera step lists.
        DemoWindow window(m_cameras);
        window.show();
        settle(300);
        auto *open =
            window.findChild<QPushButton *>(QStringLiteral("openMaker_%1").arg(SquareAvatar));
        if (!open) {
            missed("demo-window");
            return;
        }
        QTimer::singleShot(300, [this] {
            QWidget *dialog = QApplication::activeModalWidget();
            QAbstractButton *local =
                dialog ? PanelDriver::visibleChild(*dialog, QStringLiteral("pushButton_local"))
                       : nullptr;
            if (!local) {
                missed("demo-window");
                if (dialog)
                    dialog->close();
                return;
            }
            if (!openSample(local, "demo-window")) {
                dialog->close();
                return;
            }
            settle(200);
            QAbstractButton *ok =
                PanelDriver::visibleChild(*dialog, QStringLiteral("pushButton_ok"));
            if (ok && ok->isEnabled())
                ok->click();
            // The window waits in the maker's dialog until it closes.
            if (dialog->isVisible()) {
                missed("demo-window");
                dialog->close();
            }
        });
        open->click();
        settle(300);
        save(window, "demo-window");
    }

    // Opens the sample picture through the button @p button of @p panel and saves the crop step.
    void cropStep(AvatarType type, const char *button, const char *name)
    {
        MakerDialog panel(type);
        QAbstractButton *open = PanelDriver::visibleChild(panel.dialog, QLatin1String(button));
        if (!open) {
            missed(name);
            return;
        }
        if (!openSample(open, name))
            return;
        settle(200);
        save(panel.dialog, name);
    }

    void avatarMaker()
    {
        MakerDialog start(SquareAvatar);
        save(start.dialog, "avatar-start");
        cropStep(SquareAvatar, "pushButton_local", "avatar-crop");
        cropStep(CircleAvatar, "pushButton_local", "avatar-circle");

        MakerDialog camera(SquareAvatar);
        if (QAbstractButton *open =
                PanelDriver::visibleChild(camera.dialog, QStringLiteral("pushButton_camera"))) {
            open->click();
            // A few frames in, the image and the previews have caught up.
            settle(1500);
            save(camera.dialog, "avatar-camera");
        } else {
            missed("avatar-camera");
        }
    }

    void coverMaker()
    {
        MakerDialog cover(SquareCover);
        save(cover.dialog, "cover-start");
        QAbstractButton *library =
            PanelDriver::visibleChild(cover.dialog, QStringLiteral("pushButton_CoverLibrary"));
        if (!library) {
            missed("cover-library");
            return;
        }
        library->click();
        if (!pickSecondCover(cover.dialog)) {
            missed("cover-library");
            return;
        }
        save(cover.dialog, "cover-library");
    }

    void coverPicker()
    {
        PickerDialog featured(true, true);
        if (pickSecondCover(featured.dialog))
            save(featured.dialog, "picker-featured");
        else
            missed("picker-featured");

        PickerDialog empty(true, false);
        save(empty.dialog, "picker-upload");
        uploadStep(true, "picker-crop");
        uploadStep(false, "picker-avatar");
    }

    // The local upload page of the cover picker with the sample picture opened.
    void uploadStep(bool isCover, const char *name)
    {
        PickerDialog picker(isCover, false);
        QAbstractButton *upload =
            PanelDriver::visibleChild(picker.dialog, QStringLiteral("uploadButton"));
        if (!upload) {
            missed(name);
            return;
        }
        if (!openSample(upload, name))
            return;
        settle(200);
        save(picker.dialog, name);
    }

    void wideCover() { cropStep(WideCover, "pushButton_take", "wide-cover"); }

    QString m_directory;
    QString m_sample;
    AvatarMakerPage::CameraChoice m_cameras;
    QTextStream &m_log;
    bool m_failed = false;
};

} // namespace

int ScreenshotTour::run(const QString &directory, const QString &samplePicture,
                        AvatarMakerPage::CameraChoice cameras, QTextStream &log)
{
    return Tour(directory, samplePicture, cameras, log).run();
}
