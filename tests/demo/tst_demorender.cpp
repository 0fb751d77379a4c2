// The demo host's rendering without a window, run as a user runs it: a separate process with
// options, a picture file in and a PNG file out.
#include "makeavatarwidget.h"

#include <icongroupwidget.h>
#include <zibsettings.h>
#include <zibutils.h>

#include <QGraphicsView>
#include <QImageReader>
#include <QImageWriter>
#include <QProcessEnvironment>
#include <QtTest>

#include "childprocess.h"
#include "panelprobe.h"
#include "picturebytes.h"
#include "pixelhelpers.h"
#include "testpictures.h"

namespace {

using namespace PanelProbe;

// Looked for as a part of the demo's standard error, so text around it does not matter. The tests
// also use it the other way round: a render refused for its options must not mention it.
const QString kInvalidPicture =
    QStringLiteral("This file is not a picture that can be opened. Please choose another one.");
// The same message in German. Its umlauts are why the tests decode the demo's error bytes with
// fromUtf8 before searching them.
const QString kInvalidPictureGerman = QStringLiteral(
    "Diese Datei ist kein Bild, das sich öffnen lässt. Bitte wählen Sie eine andere Datei.");

// Starts the program whose path the build puts in AVATARKIT_DEMO and hands back its exit code and
// both output streams. The codes the tests expect are 0 for success, 1 when accepted options lead
// to a picture that cannot be read or written, and 2 when the options themselves are refused.
ChildProcess::Result runDemo(const QStringList &arguments)
{
    return ChildProcess::run(QStringLiteral(AVATARKIT_DEMO), arguments);
}

// The system's language as a user's session sets it, with nothing else that would win.
QProcessEnvironment sessionIn(const QString &lang)
{
    // A copy of this process's environment, so the removals below reach the child alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, and LANGUAGE can outrank them for
    // messages. One left over from the machine running the test would decide the language instead
    // of the lang passed in.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), lang);
    return environment;
}

// A file that cannot be opened gives the same empty array as an empty file. Callers compare
// contents or look for a prefix, so a lost file still shows up as a difference.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under @p root by its path there, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), fileBytes(path));
    }
    return files;
}

QImage plainPicture(const QColor &colour)
{
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Started with this argument and a path, the test binary stores the path as the demo's upload
// path, as the demo's own settings store would after a user chose that file.
const char kSeedUploadPath[] = "--seed-upload-path";

// A user who has never run anything: a home and config folders of their own, which a test looks
// into afterwards.
class FreshUser
{
public:
    FreshUser()
    {
        for (const char *folder : {"home", "config", "data", "cache", "runtime"})
            QDir().mkpath(path(folder));
        QFile::setPermissions(path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool isValid() const { return m_root.isValid(); }
    QString path(const char *folder) const { return m_root.filePath(QLatin1String(folder)); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path("home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        return environment;
    }

    // What a program may have made of the user's configuration: their home and config folders.
    QMap<QString, QByteArray> configuration() const
    {
        QMap<QString, QByteArray> files = filesUnder(path("config"));
        const QMap<QString, QByteArray> home = filesUnder(path("home"));
        for (auto it = home.cbegin(); it != home.cend(); ++it)
            files.insert(QStringLiteral("~/") + it.key(), it.value());
        return files;
    }

private:
    QTemporaryDir m_root;
};

// The first pixel of @p image, row by row, near @p colour; (-1, -1) where there is none.
QPoint firstPixelNear(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (PixelHelpers::near(image.pixelColor(x, y), colour))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

} // namespace

class TestDemoRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rendersWhatTheHostReceives_data();
    void rendersWhatTheHostReceives();
    void rotateTurnsAsThePanelDoes_data();
    void rotateTurnsAsThePanelDoes();
    void relativeNamesMeanTheWorkingFolder_data();
    void relativeNamesMeanTheWorkingFolder();
    void failureIsSaidOnce_data();
    void failureIsSaidOnce();
    void badPictureFailsWithoutWriting_data();
    void badPictureFailsWithoutWriting();
    void unwritableOutputFails();
    void outputSuffixChoosesFormat_data();
    void outputSuffixChoosesFormat();
    void refusedRenderLeavesFilesAlone_data();
    void refusedRenderLeavesFilesAlone();
    void messagesFollowLanguage_data();
    void messagesFollowLanguage();
    void badOptionPrintsUsage_data();
    void badOptionPrintsUsage();
    void helpListsEveryOption();
    void screenshotTourSavesEveryStep();
    void screenshotTourWithoutItsSampleEnds();

private:
    // Created with the test object and deleted with its contents when the object goes.
    QTemporaryDir m_dir;
};

// Prepares this process for the panel that rendersWhatTheHostReceives builds itself. A failed
// check here makes Qt Test skip the test functions, so none of them has to check the folder again.
void TestDemoRender::initTestCase()
{
    // Moves this process's standard paths to test locations. The switch is a flag in memory, so a
    // child process does not inherit it; the screenshot tour sets environment variables for that
    // reason.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    IconGroupWidget::setPackageDirectory(m_dir.path());
    QVERIFY(ZibUtils::installTranslations(QLocale(QLocale::English)));
}

void TestDemoRender::rendersWhatTheHostReceives_data()
{
    // The type is kept as a plain int because it is used twice: as the text after --type and, cast
    // to AvatarType, for the panel in this process.
    QTest::addColumn<int>("type");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QSize>("outputSize");

    // One picture wider than the crop, one taller, and one smaller than the result in both
    // directions, which has to be enlarged: 60 x 40 must still fill 300 x 300.
    const struct
    {
        const char *name;
        QSize size;
    } pictures[] = {{"landscape", {400, 200}}, {"portrait", {150, 500}}, {"small", {60, 40}}};
    // Counts through the enum, so it relies on consecutive values with WideCover last; a type
    // added after WideCover would get no rows here. WideCover expects 320 x 180, which is 16:9,
    // and the other types a square of 300 x 300.
    for (int type = CircleAvatar; type <= WideCover; ++type) {
        for (const auto &picture : pictures)
            QTest::addRow("type %d, %s", type, picture.name)
                << type << picture.size << (type == WideCover ? QSize(320, 180) : QSize(300, 300));
    }
}

// Renders one picture twice, through the demo's command line and through a panel in this process,
// and requires the same pixels from both.
void TestDemoRender::rendersWhatTheHostReceives()
{
    QFETCH(int, type);
    QFETCH(QSize, pictureSize);
    QFETCH(QSize, outputSize);

    const QString input = m_dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(PixelHelpers::quadrants(pictureSize).save(input));
    const QString output = m_dir.filePath(QStringLiteral("rendered-%1.png").arg(type));
    // The three pictures of one type share this output name. Without the removal, a render that
    // wrote nothing could pass with the file of the row before.
    QFile::remove(output);

    const ChildProcess::Result result =
        runDemo({QStringLiteral("--type"), QString::number(type), QStringLiteral("--input"), input,
                 QStringLiteral("--output"), output});
    // The child's error text becomes the failure message, as its exit code alone would not tell
    // what went wrong.
    QVERIFY2(result.exitCode == 0, result.errors.constData());
    // Both results are brought to RGB32, so the comparison at the end does not depend on the pixel
    // format in which the PNG was decoded or the pixmap kept.
    const QImage rendered = QImage(output).convertToFormat(QImage::Format_RGB32);
    // Checked before the pixels are read: an output that did not load is a null image of size 0 x
    // 0, and the test stops here instead of reading outside it.
    QCOMPARE(rendered.size(), outputSize);
    // The fit keeps the picture's middle under the window: its four quadrants meet in the middle
    // of the result.
    const int w = outputSize.width();
    const int h = outputSize.height();
    // Two pixels in from each corner: in a 300 x 300 result that is 2 and 297, in a 320 x 180 one
    // 317 across and 177 down. The circular type is held to this too, so its host receives a full
    // square with coloured corners, not a picture cut to a circle.
    QVERIFY(PixelHelpers::near(rendered.pixel(2, 2), Qt::red));
    QVERIFY(PixelHelpers::near(rendered.pixel(w - 3, 2), Qt::green));
    QVERIFY(PixelHelpers::near(rendered.pixel(2, h - 3), Qt::blue));
    QVERIFY(PixelHelpers::near(rendered.pixel(w - 3, h - 3), Qt::yellow));

    // The panel, given the same file and OK at once, hands its host the same pixels.
    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    openLocal(panel, input);
    // Taken right after the file is opened, with no dragging or zooming, so it is the panel's
    // first fit that the command line has to reproduce.
    const QImage received = panel.getPixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(received.size(), outputSize);
    // Exact equality, not near(): a different scaling filter or a crop shifted by one pixel on one
    // of the two paths would fail here.
    QVERIFY(received == rendered);
}

void TestDemoRender::rotateTurnsAsThePanelDoes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("degrees");
    for (const int type : {int(SquareAvatar), int(WideCover)})
        for (const int degrees : {90, 180, 270})
            QTest::addRow("type %d, %d", type, degrees) << type << degrees;
}

void TestDemoRender::rotateTurnsAsThePanelDoes()
{
    QFETCH(int, type);
    QFETCH(int, degrees);

    // Red grows to the right, green downwards: a turn the wrong way or a mirror shows.
    QImage picture(640, 400, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(255 * x / 639, 255 * y / 399, 150));
    // Run from a folder of its own, with names relative to it.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(picture.save(folder.filePath(QStringLiteral("sideways.png"))));
    const QString turnedOnDisk = folder.filePath(QStringLiteral("upright.png"));
    QVERIFY(picture.transformed(QTransform().rotate(degrees)).save(turnedOnDisk));

    const ChildProcess::Result result = ChildProcess::run(
        QStringLiteral(AVATARKIT_DEMO),
        {QStringLiteral("--type"), QString::number(type), QStringLiteral("--input"),
         QStringLiteral("sideways.png"), QStringLiteral("--output"), QStringLiteral("out.png"),
         QStringLiteral("--rotate"), QString::number(degrees)},
        30000, QProcessEnvironment::systemEnvironment(), folder.path());
    QVERIFY2(result.exitCode == 0, result.errors.constData());
    const QImage rendered =
        QImage(folder.filePath(QStringLiteral("out.png"))).convertToFormat(QImage::Format_RGB32);

    // The panel after the same turns with its key hands its host the same pixels, and they are
    // those of the picture turned beforehand.
    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    openLocal(panel, folder.filePath(QStringLiteral("sideways.png")));
    auto *view = WidgetProbe::child<QGraphicsView>(panel, "graphicsView");
    for (int turn = 0; turn < degrees / 90; ++turn)
        QTest::keyClick(view, Qt::Key_R);
    const QImage received = panel.getPixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(rendered.size(), received.size());
    QVERIFY(received == rendered);
    MakeAvatarWidget upright(nullptr, AvatarType(type));
    upright.show();
    QVERIFY(QTest::qWaitForWindowExposed(&upright));
    openLocal(upright, turnedOnDisk);
    const QImage expected = upright.getPixmap().toImage();
    QVERIFY2(TestPictures::maxDifference(rendered, expected) <= 3,
             qPrintable(QString::number(TestPictures::maxDifference(rendered, expected))));
}

void TestDemoRender::relativeNamesMeanTheWorkingFolder_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("inWorkingFolder"); // the working folder holds the red input
    QTest::addColumn<bool>("seeded"); // the upload folder holds a blue picture of the same name
    QTest::addColumn<int>("exitCode");

    QTest::newRow("fresh user") << "photo.png"
                                << "avatar.png" << true << false << 0;
    QTest::newRow("same name in the upload folder") << "photo.png"
                                                    << "avatar.png" << true << true << 0;
    QTest::newRow("in subfolders, same name in the upload folder")
        << "pictures/photo.png"
        << "renders/avatar.png" << true << true << 0;
    QTest::newRow("only in the upload folder") << "photo.png"
                                               << "avatar.png" << false << true << 1;
    QTest::newRow("nowhere, fresh user") << "photo.png"
                                         << "avatar.png" << false << false << 1;
}

void TestDemoRender::relativeNamesMeanTheWorkingFolder()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, inWorkingFolder);
    QFETCH(bool, seeded);
    QFETCH(int, exitCode);

    // The user runs the command from the photo's folder; the picture they chose last time,
    // which the avatar maker remembers, has the same name in another folder.
    const FreshUser user;
    QVERIFY(user.isValid());
    const QDir work(user.path("work"));
    QVERIFY(work.mkpath(QStringLiteral("pictures")) && work.mkpath(QStringLiteral("renders")));
    if (inWorkingFolder)
        QVERIFY(plainPicture(Qt::red).save(work.filePath(input)));
    const QDir uploads(user.path("uploads"));
    QVERIFY(uploads.mkpath(QStringLiteral("pictures")));
    if (seeded) {
        QVERIFY(plainPicture(Qt::blue).save(uploads.filePath(input)));
        const ChildProcess::Result seed = ChildProcess::run(
            QCoreApplication::applicationFilePath(),
            {QLatin1String(kSeedUploadPath), uploads.filePath(input)}, 30000, user.environment());
        QCOMPARE(seed.exitCode, 0);
    }
    const QMap<QString, QByteArray> configuration = user.configuration();
    QCOMPARE(configuration.isEmpty(), !seeded);
    const QStringList uploadsBefore = filesUnder(uploads.path()).keys();

    // A run that waits for an answer nobody gives is killed and counts as a crash.
    const ChildProcess::Result result =
        ChildProcess::run(QStringLiteral(AVATARKIT_DEMO),
                          {QStringLiteral("--type"), QStringLiteral("1"), QStringLiteral("--input"),
                           input, QStringLiteral("--output"), output},
                          20000, user.environment(), work.path());
    QVERIFY2(result.exitCode == exitCode, result.errors.constData());
    if (exitCode == 0) {
        const QImage rendered = QImage(work.filePath(output)).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(rendered.size(), QSize(300, 300));
        for (const QPoint &point : {QPoint(2, 2), QPoint(150, 150), QPoint(297, 297)})
            QVERIFY2(PixelHelpers::near(rendered.pixel(point), Qt::red),
                     qPrintable(QColor(rendered.pixel(point)).name()));
    } else {
        QVERIFY(!QFileInfo::exists(work.filePath(output)));
        // Said of the file in the working folder, the one the user named.
        QVERIFY2(QString::fromUtf8(result.errors).contains(work.filePath(input)),
                 result.errors.constData());
    }
    QCOMPARE(filesUnder(uploads.path()).keys(), uploadsBefore);
    // Neither the remembered upload path nor a file dialog's history is touched.
    QCOMPARE(user.configuration().keys(), configuration.keys());
    QCOMPARE(user.configuration(), configuration);
}

void TestDemoRender::failureIsSaidOnce_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("said"); // all of the standard error, after the file's name

    const QString notes =
        PictureBytes::savedBytes(m_dir, QStringLiteral("words.jpg"), "just some words\n");
    const QString fine = m_dir.filePath(QStringLiteral("fine-input.png"));
    QVERIFY(PixelHelpers::quadrants(QSize(80, 60)).save(fine));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("a-folder.png")));
    const QString noFolder = m_dir.filePath(QStringLiteral("no-folder"));

    QTest::newRow("not a picture")
        << notes << m_dir.filePath(QStringLiteral("never.png")) << "en" << kInvalidPicture;
    QTest::newRow("not a picture, German")
        << notes << m_dir.filePath(QStringLiteral("never.png")) << "de" << kInvalidPictureGerman;
    QTest::newRow("missing output folder, German")
        << fine << noFolder + QStringLiteral("/out.png") << "de"
        << QStringLiteral("das Bild lässt sich nicht schreiben: es gibt keinen Ordner ") + noFolder;
    QTest::newRow("output is a folder, German")
        << fine << m_dir.filePath(QStringLiteral("a-folder.png")) << "de"
        << QStringLiteral("das Bild lässt sich nicht schreiben: das ist ein Ordner");
}

void TestDemoRender::failureIsSaidOnce()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, lang);
    QFETCH(QString, said);

    const ChildProcess::Result result = ChildProcess::run(
        QStringLiteral(AVATARKIT_DEMO),
        {QStringLiteral("--type"), QStringLiteral("1"), QStringLiteral("--input"), input,
         QStringLiteral("--output"), output, QStringLiteral("--lang"), lang},
        30000, sessionIn(QStringLiteral("C.UTF-8")));
    QCOMPARE(result.exitCode, 1);
    // One line about the file that failed, and nothing else: no log records of the warning box,
    // no notes of Qt's, no system text in another language.
    const QString failed =
        input == m_dir.filePath(QStringLiteral("fine-input.png")) ? output : input;
    QCOMPARE(QString::fromUtf8(result.errors), failed + QStringLiteral(": ") + said + '\n');
    QVERIFY(result.output.isEmpty());
}

void TestDemoRender::badPictureFailsWithoutWriting_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("extraOptions");

    // A folder with a picture's suffix: the path exists and its name looks right, yet there is no
    // file to read.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.png")));
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.png")) << QStringList();
    QTest::newRow("folder") << m_dir.filePath(QStringLiteral("folder.png")) << QStringList();
    // An existing file of zero bytes, so the failure has to come from decoding and not from a
    // missing path.
    QTest::newRow("empty") << PictureBytes::savedBytes(m_dir, QStringLiteral("empty.png"), {})
                           << QStringList();
    // The suffix promises a JPEG and the content is text, so the name alone must not be believed.
    QTest::newRow("text") << PictureBytes::savedBytes(m_dir, QStringLiteral("notes.jpg"),
                                                      "just some words\n")
                          << QStringList();
    // The header claims 40000 x 40000, which is 1600 million pixels or about 6.4 GB at four bytes
    // each. The demo has to answer with the ordinary message and exit code.
    QTest::newRow("absurd size") << PictureBytes::savedBytes(
                                        m_dir, QStringLiteral("huge.png"),
                                        PictureBytes::pngHeaderOnly(40000, 40000))
                                 << QStringList();
}

void TestDemoRender::badPictureFailsWithoutWriting()
{
    QFETCH(QString, input);
    QFETCH(QStringList, extraOptions);

    // No test expects this name to be written. badOptionPrintsUsage checks for its absence as
    // well, so a file left here by one test would also fail the other.
    const QString output = m_dir.filePath(QStringLiteral("never.png"));
    const ChildProcess::Result result =
        runDemo(QStringList{QStringLiteral("--type"), QStringLiteral("1"),
                            QStringLiteral("--input"), input, QStringLiteral("--output"), output} +
                extraOptions);
    // 1 and not 2: the options are well formed, and it is the picture that fails.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(QString::fromUtf8(result.errors).contains(kInvalidPicture), result.errors.constData());
    QVERIFY(!QFile::exists(output));
}

void TestDemoRender::unwritableOutputFails()
{
    const QString input = m_dir.filePath(QStringLiteral("fine.png"));
    QVERIFY(PixelHelpers::quadrants(QSize(80, 80)).save(input));
    // The input is good and the suffix is known, so the missing folder is the one reason left to
    // fail. The demo is expected to report it and not to create the folder.
    const QString output = m_dir.filePath(QStringLiteral("no-such-folder/out.png"));
    const ChildProcess::Result result =
        runDemo({QStringLiteral("--type"), QStringLiteral("0"), QStringLiteral("--input"), input,
                 QStringLiteral("--output"), output});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains("cannot write"), result.errors.constData());
    QVERIFY(!QFileInfo::exists(output));
}

void TestDemoRender::outputSuffixChoosesFormat_data()
{
    // The format is the name QImageReader reports, which differs from the suffix for JPEG: both
    // out.jpg and out.JPEG must read back as "jpeg". The magic is the start of the file as it lies
    // on disk.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("magic");

    // The hex escape ends at the P, which is not a hex digit, so the array holds the byte 0x89
    // followed by the three letters.
    QTest::newRow("png") << "out.png" << QByteArray("png") << QByteArray("\x89PNG");
    QTest::newRow("jpg") << "out.jpg" << QByteArray("jpeg") << QByteArray("\xFF\xD8\xFF");
    QTest::newRow("JPEG in capitals")
        << "out.JPEG" << QByteArray("jpeg") << QByteArray("\xFF\xD8\xFF");
    // A WebP file is a RIFF container, so its first four bytes are the container's name.
    QTest::newRow("webp") << "out.webp" << QByteArray("webp") << QByteArray("RIFF");
    QTest::newRow("bmp") << "out.bmp" << QByteArray("bmp") << QByteArray("BM");
}

void TestDemoRender::outputSuffixChoosesFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, magic);
    // Some writers, such as WebP, come from optional Qt plugins. QSKIP leaves out just the current
    // row, and the other formats are still tested.
    if (!QImageWriter::supportedImageFormats().contains(format))
        QSKIP("no writer for this format here");

    const QString input = m_dir.filePath(QStringLiteral("format-input.png"));
    QVERIFY(PixelHelpers::quadrants(QSize(200, 100)).save(input));
    const QString output = m_dir.filePath(name);
    QFile::remove(output);
    const ChildProcess::Result result =
        runDemo({QStringLiteral("--type"), QStringLiteral("1"), QStringLiteral("--input"), input,
                 QStringLiteral("--output"), output});
    QVERIFY2(result.exitCode == 0, result.errors.constData());
    // Looks at the raw bytes first, so a PNG written under another suffix is caught without
    // relying on how the reader picks its decoder.
    QVERIFY(fileBytes(output).startsWith(magic));
    QImageReader reader(output);
    QCOMPARE(reader.format(), format);
    const QImage written = reader.read().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(written.size(), QSize(300, 300));
    // Well inside the red quarter, which reaches to 150 in a 300 x 300 result. The wider tolerance
    // of 24 leaves room for the colour changes of lossy formats.
    QVERIFY(PixelHelpers::near(written.pixel(20, 20), Qt::red, 24));
}

void TestDemoRender::refusedRenderLeavesFilesAlone_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");

    // These files live in a folder of their own, so the snapshot in the test does not take in what
    // other tests leave in the temporary folder.
    const QString photo = m_dir.filePath(QStringLiteral("refused/photo.png"));
    // The folder sub must exist for the path refused/sub/../photo.png to lead anywhere; without it
    // the row would test a broken path instead of a second name for the photo.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("refused/sub"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("refused/folder.png"))));
    QVERIFY(PixelHelpers::quadrants(QSize(120, 90)).save(photo));
    // Creating a link does not replace an existing name. Removing link.png removes the link itself
    // and leaves the photo it points to.
    QFile::remove(m_dir.filePath(QStringLiteral("refused/link.png")));
    QVERIFY(QFile::link(photo, m_dir.filePath(QStringLiteral("refused/link.png"))));
    const QString kept = m_dir.filePath(QStringLiteral("refused/kept.png"));
    const QString missing = m_dir.filePath(QStringLiteral("refused/missing.png"));

    // Refused before anything is read: the input need not even exist.
    QTest::newRow("unknown suffix")
        << missing << m_dir.filePath(QStringLiteral("refused/out.xyz")) << 2;
    QTest::newRow("no suffix") << missing << m_dir.filePath(QStringLiteral("refused/out")) << 2;
    QTest::newRow("output names the input") << photo << photo << 2;
    // The two strings differ while the file is the same, so comparing the paths as written is not
    // enough to notice it.
    QTest::newRow("output names the input by another path")
        << photo << m_dir.filePath(QStringLiteral("refused/sub/../photo.png")) << 2;
    QTest::newRow("output is a link to the input")
        << photo << m_dir.filePath(QStringLiteral("refused/link.png")) << 2;
    // The link is now on the input's side, so both paths have to be resolved, not just the output.
    QTest::newRow("input is a link to the output")
        << m_dir.filePath(QStringLiteral("refused/link.png")) << photo << 2;
    // The options are fine here, so the run gets as far as reading. The existing output must not
    // be opened for writing before the input has been decoded, or kept.png would end up empty.
    QTest::newRow("unreadable input keeps the existing output") << missing << kept << 1;
    QTest::newRow("output that is a folder")
        << photo << m_dir.filePath(QStringLiteral("refused/folder.png")) << 1;
}

// Takes the contents of the folder before and after one run and compares them, so a changed,
// removed or added file fails the row whatever the exit code says.
void TestDemoRender::refusedRenderLeavesFilesAlone()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(int, exitCode);

    const QDir folder(m_dir.filePath(QStringLiteral("refused")));
    const QString kept = folder.filePath(QStringLiteral("kept.png"));
    // Written anew for each row and before the first snapshot, so a row does not start from what
    // an earlier one did to it.
    QVERIFY(PixelHelpers::quadrants(QSize(30, 30)).save(kept));
    const auto snapshot = [&] {
        QMap<QString, QByteArray> files;
        // On Unix the System filter also lists links whose target is gone. If the photo were
        // deleted, link.png would stay in the list with empty contents.
        for (const QString &name : folder.entryList(QDir::Files | QDir::System))
            files.insert(name, fileBytes(folder.filePath(name)));
        return files;
    };
    const QMap<QString, QByteArray> before = snapshot();

    const ChildProcess::Result result =
        runDemo({QStringLiteral("--type"), QStringLiteral("1"), QStringLiteral("--input"), input,
                 QStringLiteral("--output"), output});
    QCOMPARE(result.exitCode, exitCode);
    // Exit code 2 must come with the usage text and without the picture message. In the rows whose
    // input does not exist, this shows that the refusal came before the input was tried.
    if (exitCode == 2) {
        QVERIFY2(result.errors.contains("Usage:"), result.errors.constData());
        QVERIFY2(!QString::fromUtf8(result.errors).contains(kInvalidPicture),
                 result.errors.constData());
    }
    // Every file as it was, the photo above all, and nothing new beside them.
    QCOMPARE(snapshot(), before);
}

void TestDemoRender::messagesFollowLanguage_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("lang"); // the session's LANG
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // A missing input brings out the picture message without a file being written, which is all
    // the language rows need.
    const QString missing = m_dir.filePath(QStringLiteral("missing.png"));
    const QString output = m_dir.filePath(QStringLiteral("never.png"));
    const QStringList render{QStringLiteral("--type"),   QStringLiteral("1"),
                             QStringLiteral("--input"),  missing,
                             QStringLiteral("--output"), output};
    const QStringList de{QStringLiteral("--lang"), QStringLiteral("de")};
    const QStringList en{QStringLiteral("--lang"), QStringLiteral("en")};
    // The session is neutral, so German can come from the option alone.
    QTest::newRow("--lang de") << render + de << "C.UTF-8" << 1 << kInvalidPictureGerman;
    QTest::newRow("German session") << render << "de_DE.UTF-8" << 1 << kInvalidPictureGerman;
    // The option and the session disagree, and the option has to win.
    QTest::newRow("--lang en in a German session")
        << render + en << "de_DE.UTF-8" << 1 << kInvalidPicture;
    QTest::newRow("English session") << render << "C.UTF-8" << 1 << kInvalidPicture;
    // The language option stands last, after the wrong type, and the complaint about the type must
    // still be in German. So the language has to be settled before the other values are judged.
    QTest::newRow("usage error, --lang de")
        << QStringList{QStringLiteral("--type"),   QStringLiteral("7"),
                       QStringLiteral("--input"),  missing,
                       QStringLiteral("--output"), output} +
               de
        << "C.UTF-8" << 2 << QStringLiteral("Der Avatartyp muss 0, 1, 2 oder 3 sein, nicht „7“.");
    QTest::newRow("refused output, German session")
        << QStringList{QStringLiteral("--type"),   QStringLiteral("1"),
                       QStringLiteral("--input"),  missing,
                       QStringLiteral("--output"), m_dir.filePath(QStringLiteral("a.xyz"))}
        << "de_DE.UTF-8" << 2 << QStringLiteral("Die Endung der Ausgabedatei wählt das Format");
}

void TestDemoRender::messagesFollowLanguage()
{
    QFETCH(QStringList, options);
    QFETCH(QString, lang);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // Calls ChildProcess::run directly, since runDemo has no way to pass an environment.
    const ChildProcess::Result result =
        ChildProcess::run(QStringLiteral(AVATARKIT_DEMO), options, 30000, sessionIn(lang));
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(result.errors).contains(message), result.errors.constData());
}

void TestDemoRender::badOptionPrintsUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString input = m_dir.filePath(QStringLiteral("any.png"));
    const QString output = m_dir.filePath(QStringLiteral("never.png"));
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--colour"), QStringLiteral("red")};
    QTest::newRow("type out of range")
        << QStringList{QStringLiteral("--type"),   QStringLiteral("4"),
                       QStringLiteral("--input"),  input,
                       QStringLiteral("--output"), output};
    QTest::newRow("type not a number")
        << QStringList{QStringLiteral("--type"),   QStringLiteral("square"),
                       QStringLiteral("--input"),  input,
                       QStringLiteral("--output"), output};
    QTest::newRow("output missing") << QStringList{QStringLiteral("--type"), QStringLiteral("1"),
                                                   QStringLiteral("--input"), input};
    QTest::newRow("value missing") << QStringList{QStringLiteral("--type")};
    // Only quarter turns: a crop of a picture turned by any other angle would have corners.
    QTest::newRow("rotate 45")
        << QStringList{QStringLiteral("--type"),   QStringLiteral("1"),
                       QStringLiteral("--input"),  input,
                       QStringLiteral("--output"), output,
                       QStringLiteral("--rotate"), QStringLiteral("45")};
    QTest::newRow("rotate 360")
        << QStringList{QStringLiteral("--type"),   QStringLiteral("1"),
                       QStringLiteral("--input"),  input,
                       QStringLiteral("--output"), output,
                       QStringLiteral("--rotate"), QStringLiteral("360")};
    QTest::newRow("rotate without a rendering")
        << QStringList{QStringLiteral("--rotate"), QStringLiteral("90")};
    QTest::newRow("user not a number")
        << QStringList{QStringLiteral("--user"), QStringLiteral("me")};
    // No signed-in user has the id 0.
    QTest::newRow("user 0") << QStringList{QStringLiteral("--user"), QStringLiteral("0")};
    // A tour writes a folder of pictures; it has no single output file.
    QTest::newRow("screenshot with output")
        << QStringList{QStringLiteral("--screenshot"), m_dir.filePath(QStringLiteral("tour")),
                       QStringLiteral("--type"),       QStringLiteral("1"),
                       QStringLiteral("--input"),      input,
                       QStringLiteral("--output"),     output};
    QTest::newRow("unknown camera choice")
        << QStringList{QStringLiteral("--camera"), QStringLiteral("thermal")};
    QTest::newRow("covers folder missing")
        << QStringList{QStringLiteral("--covers"), m_dir.filePath(QStringLiteral("no-covers"))};
    QTest::newRow("stray argument") << QStringList{QStringLiteral("photo.jpg")};
    // Two cover libraries where there is room for one.
    QTest::newRow("covers and covers-index")
        << QStringList{QStringLiteral("--covers"), m_dir.path(), QStringLiteral("--covers-index"),
                       QStringLiteral("http://127.0.0.1:8000/index.json")};
}

void TestDemoRender::badOptionPrintsUsage()
{
    QFETCH(QStringList, arguments);
    const ChildProcess::Result result = runDemo(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.errors.contains("Usage:"), result.errors.constData());
    // A refused command line must leave nothing behind, neither the output picture nor the folder
    // that the screenshot row names.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("never.png"))));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("tour"))));
}

// Help that was asked for goes to standard output with exit code 0, while the usage text after a
// mistake goes to standard error with code 2. The list is kept by hand, so a new option has to be
// added here too.
void TestDemoRender::helpListsEveryOption()
{
    const ChildProcess::Result result = runDemo({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    for (const char *option : {"--covers", "--lang", "--user", "--camera", "--screenshot", "--type",
                               "--input", "--output", "--help"})
        QVERIFY2(result.output.contains(option), option);
}

void TestDemoRender::screenshotTourSavesEveryStep()
{
    // The README's pictures: the tour must reach each step it names, or say which it missed. Its
    // covers are the test's own, so each step shows known colours: the sample photo the crop
    // steps open is the red, green / blue, yellow quadrants, 600 x 400, and the second cover,
    // which the library steps pick, is plain purple.
    const QColor white(255, 255, 255), red(255, 0, 0), yellow(255, 255, 0), cyan(0, 255, 255),
        magenta(255, 0, 255), purple(200, 40, 160);
    // Where the circular crop's shade darkens the picture outside the circle, and the sign on a
    // picked cover.
    const QColor shadedRed(212, 7, 7), pickedGreen(0, 146, 101);
    const QString covers = m_dir.filePath(QStringLiteral("tour-covers"));
    QVERIFY(QDir().mkpath(covers + QStringLiteral("/landscapes")));
    QVERIFY(PixelHelpers::quadrants(QSize(600, 400))
                .save(covers + QStringLiteral("/landscapes/meadow.png")));
    QImage plain(320, 180, QImage::Format_RGB32);
    plain.fill(purple);
    QVERIFY(plain.save(covers + QStringLiteral("/landscapes/plain.png")));

    const QString directory = m_dir.filePath(QStringLiteral("shots"));
    // The tour opens files as a user does, which the settings store remembers: not the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    const ChildProcess::Result result =
        ChildProcess::run(QStringLiteral(AVATARKIT_DEMO),
                          {QStringLiteral("--screenshot"), directory, QStringLiteral("--camera"),
                           QStringLiteral("virtual"), QStringLiteral("--covers"), covers},
                          120000);
    QVERIFY2(result.exitCode == 0, result.output.constData());

    // Points in each picture (the maker's dialog, the picker's, the demo window) that only its
    // step paints so, away from any text.
    const std::pair<const char *, QVector<QPair<QPoint, QColor>>> steps[] = {
        // The square avatar the host received, shown in the window: from its top-left corner
        // (see below), its red and yellow quadrants, and the yellow of its last pixel.
        {"demo-window", {{{38, 35}, red}, {{258, 265}, yellow}, {{299, 299}, yellow}}},
        // No picture yet, and the camera button that only the avatar's first step has.
        {"avatar-start", {{{100, 100}, white}, {{260, 200}, QColor(245, 181, 49)}}},
        // The middle 400 x 400 of the photo in the crop view, unshaded to its rounded corner, and
        // in the large preview.
        {"avatar-crop",
         {{{100, 100}, red}, {{60, 70}, red}, {{250, 300}, yellow}, {{406, 226}, red}}},
        // The same outside the circle is shaded, and the preview is round.
        {"avatar-circle",
         {{{100, 100}, red}, {{60, 70}, shadedRed}, {{250, 300}, yellow}, {{406, 226}, white}}},
        // The virtual camera's cyan and magenta bars.
        {"avatar-camera", {{{130, 150}, cyan}, {{220, 150}, magenta}}},
        // No picture yet, and the library button that only the cover's first step has.
        {"cover-start", {{{100, 100}, white}, {{178, 252}, QColor(0, 146, 101)}}},
        // The library's two covers, the second picked and in the preview.
        {"cover-library", {{{70, 75}, red}, {{250, 100}, purple}, {{441, 262}, purple}}},
        // The whole width of the photo in a 16:9 crop, white above it, and the 16:9 preview.
        {"wide-cover",
         {{{100, 80}, white}, {{100, 150}, red}, {{250, 250}, yellow}, {{400, 180}, red}}},
        // The picker's featured covers, the second with the picked sign on it.
        {"picker-featured", {{{70, 100}, red}, {{270, 130}, purple}, {{329, 86}, pickedGreen}}},
        // The empty upload area and its camera sign.
        {"picker-upload",
         {{{250, 150}, QColor(245, 246, 247)}, {{355, 245}, QColor(190, 193, 196)}}},
        // The photo in the picker's square crop, unshaded to its corner.
        {"picker-crop", {{{250, 150}, red}, {{200, 90}, red}, {{480, 350}, yellow}}},
        // The same for an avatar: round, shaded outside the circle.
        {"picker-avatar", {{{250, 150}, red}, {{200, 90}, shadedRed}, {{480, 350}, yellow}}},
    };
    for (const auto &[name, points] : steps) {
        const QImage shot(QDir(directory).filePath(QLatin1String(name) + QLatin1String(".png")));
        QVERIFY2(shot.width() >= 500 && shot.height() >= 450, name);
        // The window lays the avatar out below texts in the platform's font, whose size differs
        // between Qt versions: there the points count from the avatar's corner, the shot's first
        // red pixel.
        QPoint origin;
        if (qstrcmp(name, "demo-window") == 0) {
            origin = firstPixelNear(shot, red);
            QVERIFY2(origin.x() >= 0, "no avatar in the demo window");
        }
        for (const auto &point : points) {
            const QColor got = shot.pixelColor(origin + point.first);
            QVERIFY2(PixelHelpers::near(got, point.second),
                     qPrintable(QStringLiteral("%1 at (%2, %3): %4, expected %5")
                                    .arg(QLatin1String(name))
                                    .arg((origin + point.first).x())
                                    .arg((origin + point.first).y())
                                    .arg(got.name(), point.second.name())));
        }
    }
}

void TestDemoRender::screenshotTourWithoutItsSampleEnds()
{
    // The file dialog refuses the missing sample in a box of its own, which the tour never
    // expects: it must close it, say so and fail, not wait for an answer.
    const FreshUser user;
    QVERIFY(user.isValid());
    const QString covers = user.path("covers");
    QVERIFY(QDir().mkpath(covers));
    const ChildProcess::Result result = ChildProcess::run(
        QStringLiteral(AVATARKIT_DEMO),
        {QStringLiteral("--screenshot"), user.path("shots"), QStringLiteral("--camera"),
         QStringLiteral("virtual"), QStringLiteral("--covers"), covers},
        120000, user.environment());
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.output.contains("avatar-crop: unexpected dialog QMessageBox"),
             result.output.constData());
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], kSeedUploadPath) == 0) {
        QCoreApplication app(argc, argv);
        // The demo's own names, which choose its settings store.
        QCoreApplication::setOrganizationName(QStringLiteral("AvatarKit"));
        QCoreApplication::setApplicationName(QStringLiteral("avatarkit-demo"));
        ZibSettings::instance(QString())->setUploadFilesPath(QFile::decodeName(argv[2]));
        return 0;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestDemoRender test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_demorender.moc"
