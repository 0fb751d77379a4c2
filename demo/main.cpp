#include "democommandline.h"
#include "demowindow.h"
#include "headlessrender.h"
#include "screenshottour.h"

#include <coreengine.h>
#include <icongroupwidget.h>
#include <zibutils.h>

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>

namespace {

// What differs between the Qt versions the demo builds against. Qt 6 always scales to the
// screen's ratio and draws pixmaps at it; Qt 5.15 does so only when asked, before the
// application exists. Qt 6 renamed the question for Qt's own folders.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
void scaleToTheScreen() {}

QString qtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}
#else
void scaleToTheScreen()
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

QString qtTranslationsFolder()
{
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
}
#endif

QStringList rawArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The demo plays the host client: it installs the module's catalogues in the language asked
// for, its own texts, and Qt's (the file dialog's) where the system has them.
void installLanguage(QApplication &app, const QString &language, QTextStream &errors)
{
    const QLocale locale = language.isEmpty() ? QLocale() : QLocale(language);
    if (!language.isEmpty())
        QLocale::setDefault(locale);
    if (!ZibUtils::installTranslations(locale) && !language.isEmpty())
        errors << "avatarkit-demo: no texts in '" << language << "'; showing English\n";
    const struct
    {
        const char *name;
        QString directory;
    } catalogues[] = {
        {"avatarkit-demo", QStringLiteral(":/avatarkit-demo/translations")},
        {"qtbase", qtTranslationsFolder()},
    };
    for (const auto &catalogue : catalogues) {
        auto *translator = new QTranslator(&app);
        if (translator->load(locale, QLatin1String(catalogue.name), QStringLiteral("_"),
                             catalogue.directory))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

// Without a window the program tells what became of the run in its own words, once. What the
// panels and Qt log on the way (a warning box's title and text, the off-screen platform's notes
// on its windows, the session's missing folders) belongs in a host's log, and a run of the command
// line keeps none; only what ends the process is shown.
void keepSevereRecords(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char *argv[])
{
    QTextStream out(stdout);
    QTextStream errors(stderr);
    // Help, usage errors and rendering need no screen: they run where there is none. No image
    // plugin can be asked before the application exists, so this first reading knows no
    // format to write; it only tells a window from the rest, and a rendering is no window.
    const DemoCommandLine firstReading(rawArguments(argc, argv),
                                       [] { return QList<QByteArray>(); });
    if (firstReading.outcome() != DemoCommandLine::Outcome::Run) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(keepSevereRecords);
    }

    // As a host on a 1.5 or 1.25 screen would: its ratio as it is, not rounded to a whole one.
    // Not on the offscreen platform, whose screen claims 100 dpi and would draw every picture
    // at 1.04; QT_SCALE_FACTOR still gives it any ratio asked for.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    scaleToTheScreen();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("AvatarKit"));
    QCoreApplication::setApplicationName(QStringLiteral("avatarkit-demo"));

    // Every message from here on is in the language asked for, or the system's.
    installLanguage(app, firstReading.language(), errors);
    // Parsed again now that the application has taken Qt's own options out.
    const DemoCommandLine commandLine(QCoreApplication::arguments(),
                                      &QImageWriter::supportedImageFormats);
    switch (commandLine.outcome()) {
    case DemoCommandLine::Outcome::Help:
        out << commandLine.helpText();
        return 0;
    case DemoCommandLine::Outcome::Error:
        errors << "avatarkit-demo: " << commandLine.error() << "\n\n" << commandLine.helpText();
        return DemoCommandLine::kUsageExit;
    case DemoCommandLine::Outcome::Render:
        return HeadlessRender::run(AvatarType(commandLine.avatarType()), commandLine.input(),
                                   commandLine.output(), commandLine.outputFormat(),
                                   commandLine.quarterTurns(), errors);
    case DemoCommandLine::Outcome::Run:
        break;
    }

    if (!commandLine.coversDirectory().isEmpty()) {
        const QDir covers(commandLine.coversDirectory());
        if (!covers.exists()) {
            errors << "avatarkit-demo: "
                   << QCoreApplication::translate("DemoCommandLine", "no folder '%1'")
                          .arg(commandLine.coversDirectory())
                   << "\n\n"
                   << commandLine.helpText();
            return DemoCommandLine::kUsageExit;
        }
        IconGroupWidget::setPackageDirectory(covers.absolutePath());
    }
    if (!commandLine.coversIndex().isEmpty())
        IconGroupWidget::setPackageIndexUrl(commandLine.coversIndex());
    ZibEngine::CoreEngine::instance()->setCurrentUserId(commandLine.userId());

    if (!commandLine.screenshotDirectory().isEmpty()) {
        const QString sample = QDir(IconGroupWidget::packageDirectory())
                                   .filePath(QStringLiteral("landscapes/meadow.png"));
        return ScreenshotTour::run(commandLine.screenshotDirectory(), sample,
                                   commandLine.cameraChoice(), out);
    }

    DemoWindow window(commandLine.cameraChoice(), commandLine.faceAwareFirstCrop());
    window.show();
    return app.exec();
}
