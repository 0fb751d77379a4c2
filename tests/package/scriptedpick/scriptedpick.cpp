// Plays the user: presses the avatar maker's local-picture button, types the picture's path
// into the file dialog, and presses OK once the crop step offers it. Gives up with exit code 3
// when a step does not come within 20 seconds.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

QPushButton *visibleButton(const char *name)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (auto *button : window->findChildren<QPushButton *>(QLatin1String(name))) {
            if (button->isVisible() && button->isEnabled())
                return button;
        }
    }
    return nullptr;
}

class ScriptedPick : public QObject
{
public:
    explicit ScriptedPick(const QString &picture)
        : m_picture(picture)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &ScriptedPick::step);
        m_timer.start();
        m_clock.start();
    }

private:
    void step()
    {
        if (m_clock.elapsed() > 20000) {
            std::fprintf(stderr, "scripted pick: stuck in step %d\n", m_step);
            std::fflush(stderr);
            ::_Exit(3);
        }
        switch (m_step) {
        case 0: // the start page
            if (QPushButton *local = visibleButton("pushButton_local")) {
                ++m_step;
                // Queued: the click runs the file dialog's own event loop.
                QTimer::singleShot(0, local, &QPushButton::click);
            }
            break;
        case 1: // the open-picture dialog
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                if (!name)
                    return;
                ++m_step;
                name->setText(m_picture);
                static_cast<QDialog *>(dialog)->accept();
            }
            break;
        case 2: // the crop step
            if (QPushButton *ok = visibleButton("pushButton_ok")) {
                ++m_step;
                m_timer.stop();
                ok->click();
            }
            break;
        }
    }

    QString m_picture;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_step = 0;
};

} // namespace

class ScriptedPickPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "scriptedpick.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        if (key.compare(QLatin1String("scriptedpick"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new ScriptedPick(qEnvironmentVariable("AVATARKIT_PICK"));
    }
};

#include "scriptedpick.moc"
