#pragma once

#include "avatarmakerpage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

/**
 * What the demo host was asked to do on its command line. Parsing never exits the process:
 * the caller prints help or usage and picks the exit code.
 */
class DemoCommandLine
{
    Q_DECLARE_TR_FUNCTIONS(DemoCommandLine)

public:
    enum class Outcome {
        Run,    ///< open the main window
        Render, ///< render --input to --output for --type and quit
        Help,   ///< print helpText() and quit with 0
        Error,  ///< print error() and helpText() and quit with kUsageExit
    };

    /** Exit code for a command line that cannot be followed. */
    static constexpr int kUsageExit = 2;

    /** The formats a rendering can be written in: lower-case names, as QImageWriter lists them. */
    using WritableFormats = std::function<QList<QByteArray>()>;

    /**
     * Parses @p arguments, the program name first, as QCoreApplication::arguments() gives. A
     * rendering must write one of @p writableFormats, chosen by the output's suffix; with none,
     * every rendering is refused. They are asked for only when a rendering is: listing them
     * loads every image plug-in, which nothing else on the command line needs.
     */
    DemoCommandLine(const QStringList &arguments, const WritableFormats &writableFormats);

    Outcome outcome() const { return m_outcome; }
    QString error() const { return m_error; }
    /** The usage text; needs the application object, which names the program. */
    static QString helpText();

    QString coversDirectory() const { return m_coversDirectory; }
    /** The package index to download covers from; empty when not asked for. */
    QUrl coversIndex() const { return m_coversIndex; }
    QString language() const { return m_language; }
    quint64 userId() const { return m_userId; }
    AvatarMakerPage::CameraChoice cameraChoice() const { return m_cameraChoice; }
    QString screenshotDirectory() const { return m_screenshotDirectory; }
    /** The panels frame faces in the first crop; false with --no-faces. */
    bool faceAwareFirstCrop() const { return m_faceAwareFirstCrop; }

    int avatarType() const { return m_avatarType; }
    /** The picture to render, its relative name taken in the working folder; an absolute path. */
    QString input() const { return m_input; }
    /** Where to write the rendering, the same way. */
    QString output() const { return m_output; }
    /** The format the output's suffix names, as QImageWriter spells it. */
    QByteArray outputFormat() const { return m_outputFormat; }
    /** The quarter turns clockwise (0 to 3) that the picture gets before it is cropped. */
    int quarterTurns() const { return m_quarterTurns; }

private:
    void fail(const QString &error);

    Outcome m_outcome = Outcome::Run;
    QString m_error;
    QString m_coversDirectory;
    QUrl m_coversIndex;
    QString m_language;
    quint64 m_userId = 10001;
    AvatarMakerPage::CameraChoice m_cameraChoice = AvatarMakerPage::RealCamerasAndTestPattern;
    QString m_screenshotDirectory;
    bool m_faceAwareFirstCrop = true;
    int m_avatarType = -1;
    QString m_input;
    QString m_output;
    QByteArray m_outputFormat;
    int m_quarterTurns = 0;
};
