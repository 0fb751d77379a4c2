/*
 * Turns the program's argument list into one checked request: open the window, render a picture,
 * show help or report an error. The constructor and helpText() each build a parser from the same
 * option table, so the usage text and the accepted options cannot drift apart. The checks run in a
 * fixed order and the first failure ends them through fail(), which leaves the outcome and its
 * message behind. The outcome starts as Run and becomes Render only in the last statement, once
 * every rendering check has passed.
 */
#include "democommandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

// The names of the camera choices on the command line.
const std::map<QString, AvatarMakerPage::CameraChoice> kCameraChoices = {
    {QStringLiteral("real"), AvatarMakerPage::RealCameras},
    {QStringLiteral("test"), AvatarMakerPage::RealCamerasAndTestPattern},
    {QStringLiteral("virtual"), AvatarMakerPage::VirtualCameras},
};

// Holds the options as objects so that the constructor asks the parser by member instead of
// repeating each name as a string. The exception is "help", which the parser adds itself and which
// is looked up by name.
struct Options
{
    QCommandLineOption covers{QStringLiteral("covers"),
                              QStringLiteral("Load the cover library from <dir> (one folder per "
                                             "package) instead of the sample covers."),
                              QStringLiteral("dir")};
    QCommandLineOption coversIndex{
        QStringLiteral("covers-index"),
        QStringLiteral("Download the cover library from the package index at <url> (http, https "
                       "or a file) into the user's cache; the cached covers stay usable "
                       "offline."),
        QStringLiteral("url")};
    QCommandLineOption lang{QStringLiteral("lang"),
                            QStringLiteral("Show the texts in <language> (en, de, de_AT...) "
                                           "instead of the system's language."),
                            QStringLiteral("language")};
    QCommandLineOption user{QStringLiteral("user"),
                            QStringLiteral("Sign in as the user <id> (a number above 0; default "
                                           "10001). Each user has an avatar and preferences of "
                                           "their own."),
                            QStringLiteral("id")};
    // The three words here must match the keys of kCameraChoices, and the default named in the
    // text must match the initial value of m_cameraChoice.
    QCommandLineOption camera{
        QStringLiteral("camera"),
        QStringLiteral("Which cameras the avatar maker offers: real (the machine's), test (the "
                       "machine's and a GStreamer test pattern; the default) or virtual (two "
                       "cameras drawn by the demo)."),
        QStringLiteral("choice")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Open every panel in its main steps, save a "
                                                 "picture of each into <dir> and quit."),
                                  QStringLiteral("dir")};
    // Has no value name, so the parser treats it as a plain switch that takes no argument.
    QCommandLineOption noFaces{QStringLiteral("no-faces"),
                               QStringLiteral("Open every picture fitted and centred, without "
                                              "moving the first crop onto the faces in it.")};
    QCommandLineOption type{QStringLiteral("type"),
                            QStringLiteral("Without a window: the avatar type to render, 0 "
                                           "circular avatar, 1 square avatar, 2 square cover, 3 "
                                           "16:9 cover. Needs --input and --output."),
                            QStringLiteral("N")};
    QCommandLineOption input{QStringLiteral("input"),
                             QStringLiteral("Without a window: the picture file to render."),
                             QStringLiteral("photo")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("Without a window: where to write the finished "
                                             "picture (300 x 300, or 320 x 180 for type 3), "
                                             "exactly as the host receives it after OK, in the "
                                             "format its suffix names (png, jpg, webp...)."),
                              QStringLiteral("file")};
    QCommandLineOption rotate{QStringLiteral("rotate"),
                              QStringLiteral("Without a window: turn the picture clockwise by "
                                             "<degrees> (90, 180 or 270) before it is cropped, "
                                             "as the crop view's turn button does."),
                              QStringLiteral("degrees")};
};

// An option declared in Options also has to be listed here; otherwise parse() rejects it as
// unknown and the help text leaves it out.
void describe(QCommandLineParser &parser, Options &options)
{
    parser.setApplicationDescription(QStringLiteral(
        "The AvatarKit demo host: opens the avatar maker and the cover picker as a host client "
        "does, and renders finished pictures without a window."));
    // Makes "-lang de" mean the same as "--lang de" instead of a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addOptions({options.covers, options.coversIndex, options.lang, options.user,
                       options.camera, options.noFaces, options.screenshot, options.type,
                       options.input, options.output, options.rotate});
}

// Whether @p output names the file @p input, by whatever path: writing it would destroy the
// picture being read.
bool sameFile(const QString &input, const QString &output)
{
    const QFileInfo in(input);
    const QFileInfo out(output);
    // canonicalFilePath() is empty for a file that does not exist, so without this test two
    // missing files would compare equal.
    if (!in.exists() || !out.exists())
        return false;
    // The canonical path has symbolic links and ".." resolved, so "a.png" and "sub/../a.png" count
    // as one file.
    return in.canonicalFilePath() == out.canonicalFilePath();
}

} // namespace

// After a failure the members read so far keep their values and the rest their defaults, so
// outcome() has to be looked at before the other getters.
DemoCommandLine::DemoCommandLine(const QStringList &arguments,
                                 const WritableFormats &writableFormats)
{
    QCommandLineParser parser;
    Options options;
    describe(parser, options);
    // parse() only reports failure, whereas process() would print the message or the help and exit
    // the program itself.
    const bool parsed = parser.parse(arguments);
    // Known even when the rest cannot be followed: the message is then in that language.
    m_language = parser.value(options.lang);
    if (!parsed) {
        fail(parser.errorText());
        return;
    }
    // Help comes after the parse check but before all others: "--help stray" shows the help, while
    // "--help" beside an unknown option is an error.
    if (parser.isSet(QStringLiteral("help"))) {
        m_outcome = Outcome::Help;
        return;
    }
    if (!parser.positionalArguments().isEmpty()) {
        fail(tr("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
        return;
    }

    m_coversDirectory = parser.value(options.covers);
    if (parser.isSet(options.coversIndex)) {
        if (parser.isSet(options.covers)) {
            fail(tr("Use --covers or --covers-index, not both."));
            return;
        }
        // A bare path names an index file.
        m_coversIndex = QUrl::fromUserInput(parser.value(options.coversIndex), QDir::currentPath(),
                                            QUrl::AssumeLocalFile);
        // QUrl lower-cases the scheme, so plain comparison is enough. An empty or unreadable
        // address has an empty scheme and is refused here too.
        const QString scheme = m_coversIndex.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
            scheme != QLatin1String("file")) {
            fail(tr("The cover index must be an http, https or file address, not '%1'.")
                     .arg(parser.value(options.coversIndex)));
            return;
        }
    }
    m_screenshotDirectory = parser.value(options.screenshot);
    m_faceAwareFirstCrop = !parser.isSet(options.noFaces);
    if (parser.isSet(options.user)) {
        bool ok = false;
        m_userId = parser.value(options.user).toULongLong(&ok);
        // Text that is not entirely a number, a negative number or one too large for 64 bits
        // clears ok; a typed 0 converts well and needs its own test.
        if (!ok || m_userId == 0) {
            fail(tr("The user id must be a number above 0, not '%1'.")
                     .arg(parser.value(options.user)));
            return;
        }
    }
    if (parser.isSet(options.camera)) {
        const QString camera = parser.value(options.camera);
        // The lookup is exact and case-sensitive, so "Virtual" is refused.
        const auto choice = kCameraChoices.find(camera);
        if (choice == kCameraChoices.end()) {
            fail(tr("The camera choice must be real, test or virtual, not '%1'.").arg(camera));
            return;
        }
        m_cameraChoice = choice->second;
    }

    // Any one of these options asks for a rendering, so a lone --rotate gets an error message
    // instead of silently opening the window.
    const bool render = parser.isSet(options.type) || parser.isSet(options.input) ||
                        parser.isSet(options.output) || parser.isSet(options.rotate);
    if (!render)
        return;
    if (!parser.isSet(options.type) || !parser.isSet(options.input) ||
        !parser.isSet(options.output)) {
        fail(tr("Rendering needs all of --type, --input and --output."));
        return;
    }
    if (parser.isSet(options.screenshot)) {
        fail(tr("--screenshot opens windows; it does not go with --output."));
        return;
    }
    bool ok = false;
    m_avatarType = parser.value(options.type).toInt(&ok);
    // A failed conversion returns 0, which is a valid type, so without ok the text "abc" would
    // render as type 0.
    if (!ok || m_avatarType < 0 || m_avatarType > 3) {
        fail(tr("The avatar type must be 0, 1, 2 or 3, not '%1'.").arg(parser.value(options.type)));
        return;
    }
    if (parser.isSet(options.rotate)) {
        const QString degrees = parser.value(options.rotate);
        // Compared as text, with 0 standing for no match: "180" gives 2 quarter turns, while
        // "360", "-90" and "090" are refused.
        const int turn = degrees == QLatin1String("90")    ? 1
                         : degrees == QLatin1String("180") ? 2
                         : degrees == QLatin1String("270") ? 3
                                                           : 0;
        if (turn == 0) {
            fail(tr("--rotate turns by 90, 180 or 270 degrees, not '%1'.").arg(degrees));
            return;
        }
        m_quarterTurns = turn;
    }
    // An option can be set and still be empty, as in "--input=", so the isSet() tests above do not
    // cover this.
    if (parser.value(options.input).isEmpty() || parser.value(options.output).isEmpty()) {
        fail(tr("--input and --output need a file name."));
        return;
    }
    // A relative name means the folder the command runs in, the one the user sees, whatever
    // folder the panel would open its dialog in.
    m_input = QFileInfo(parser.value(options.input)).absoluteFilePath();
    m_output = QFileInfo(parser.value(options.output)).absoluteFilePath();
    // Checked before anything is read or written: a name that promises one format must not
    // get the bytes of another, and the user's photo must not be written over.
    m_outputFormat = QFileInfo(m_output).suffix().toLower().toLatin1();
    // Asked for only now, after the cheaper checks, because the call may be slow. The suffix was
    // lower-cased to match these names: "Photo.JPG" looks for "jpg", and a name without a dot
    // gives an empty suffix.
    const QList<QByteArray> formats = writableFormats();
    if (m_outputFormat.isEmpty() || !formats.contains(m_outputFormat)) {
        QStringList names;
        for (const QByteArray &format : formats)
            names << QString::fromLatin1(format);
        // Both texts go into one arg() call, so a "%2" inside the path is not taken for the second
        // placeholder.
        fail(tr("The output's suffix chooses the format; '%1' names none that can be written "
                "(%2).")
                 .arg(m_output, names.join(QStringLiteral(", "))));
        return;
    }
    // An output that does not exist yet passes, and so does a missing input, which is not reported
    // here.
    if (sameFile(m_input, m_output)) {
        fail(tr("--output names the input file '%1'; choose another name.").arg(m_input));
        return;
    }
    m_outcome = Outcome::Render;
}

QString DemoCommandLine::helpText()
{
    QCommandLineParser parser;
    Options options;
    describe(parser, options);
    return parser.helpText();
}

// Only records the failure; the constructor must return right after the call, or later checks
// could replace the message or the outcome.
void DemoCommandLine::fail(const QString &error)
{
    m_outcome = Outcome::Error;
    m_error = error;
}
