// What the open-picture dialogs offer: the catalogue's filter, less the formats this process
// cannot read, and our own catalogue offering every format our loader reads.

#include "pictureformats.h"

#include <zibutils.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include "childprocess.h"

namespace {

// Started with this argument, the test binary sees only the image plugins of the folder given
// after it, and prints the filter made of the text after that and what it read of the files
// given after that.
const char kOnlyPlugins[] = "--only-plugins";

// The parent's check and the child's argument use this same text, so a difference between their
// filters comes from the plugins and not from the input.
const char kEveryFormat[] = "Pictures (*.jpg *.jpeg *.png *.gif *.bmp *.webp *.heic *.avif)";

// The 16 x 16 size comes back in the child's report as "16 x 16". The result of the write is not
// looked at here: a format without a writer leaves the array empty, and the caller's check for
// more than 0 bytes fails on that.
QByteArray encoded(const char *format)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

} // namespace

class TestPictureFormats : public QObject
{
    Q_OBJECT

private slots:
    void catalogueFilterKeepsReadableFormats_data();
    void catalogueFilterKeepsReadableFormats();
    void ownCatalogueOffersEveryLoadedFormat();
    void missingPluginIsNeitherOfferedNorRead();
};

void TestPictureFormats::catalogueFilterKeepsReadableFormats_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Each readable suffix comes out twice, as small letters and then capitals, in the order of
    // the text: jpg, gif, png.
    QTest::newRow("a client's catalogue") << "Image Files (*.jpg *.gif *.png)"
                                          << "Image Files (*.jpg *.JPG *.gif *.GIF *.png *.PNG)";
    QTest::newRow("a format the module does not read") << "Bilder (*.png *.psd)"
                                                       << "Bilder (*.png *.PNG)";
    // Both spellings of one suffix fold into a single pair, small letters first, although the text
    // has the capitals first.
    QTest::newRow("spelt in capitals") << "Pictures (*.PNG *.png)"
                                       << "Pictures (*.png *.PNG)";
    QTest::newRow("no pattern list") << "Pictures"
                                     << "Pictures";
    // An entry left without patterns goes away together with its name and the ";;" before it.
    QTest::newRow("an entry with nothing readable") << "Pictures (*.bmp);;Layers (*.psd *.xcf)"
                                                    << "Pictures (*.bmp *.BMP)";
    QTest::newRow("two entries") << "JPEG (*.jpeg);;Bitmaps (*.bmp)"
                                 << "JPEG (*.jpeg *.JPEG);;Bitmaps (*.bmp *.BMP)";
}

void TestPictureFormats::catalogueFilterKeepsReadableFormats()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // JPEG and GIF come from plugins that a host may lack, so the rows are skipped there instead
    // of failing. PNG and BMP need no such check, being built in.
    for (const char *format : {"jpeg", "gif"})
        if (!QImageReader::supportedImageFormats().contains(format))
            QSKIP(qPrintable(
                QStringLiteral("no image plugin reads %1 here").arg(QLatin1String(format))));
    QCOMPARE(PictureFormats::dialogFilter(text), expected);
}

void TestPictureFormats::ownCatalogueOffersEveryLoadedFormat()
{
    // Our catalogue is the demo's: each format our loader reads must be one the dialog offers.
    QVERIFY(ZibUtils::installTranslations(QLocale(QLocale::English)));
    const QString filter = PictureFormats::dialogFilter();
    const QVector<ZibUtils::PictureFormat> formats = ZibUtils::pictureFormats();
    // With an empty list the loops below would check nothing and still pass.
    QVERIFY(formats.size() >= 4);
    // Takes the patterns out of a filter with one entry: "Pictures (*.jpg *.JPG)" becomes "*.jpg
    // *.JPG)" after the first bracket, loses its last character, and splits into "*.jpg" and
    // "*.JPG". A second entry or text after the closing bracket would break this.
    const QStringList offered =
        filter.mid(filter.indexOf(QLatin1Char('(')) + 1).chopped(1).split(QLatin1Char(' '));
    for (const ZibUtils::PictureFormat &format : formats)
        for (const QString &suffix : format.suffixes)
            QVERIFY2(offered.contains(QStringLiteral("*.") + suffix), qPrintable(suffix));
    QVERIFY(offered.contains(QStringLiteral("*.JPG")));
}

// The parent first shows that it offers and reads WebP, then runs this same binary with a smaller
// plugin folder and compares what the child prints.
void TestPictureFormats::missingPluginIsNeitherOfferedNorRead()
{
    // A host whose plugin folder holds only the JPEG and GIF plugins; PNG and BMP are built in.
    const QString installed =
        QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats/");
    // The name is that of a Linux plugin file, so the test is skipped where plugins are named
    // otherwise.
    if (!QFile::exists(installed + QStringLiteral("libqwebp.so")))
        QSKIP("the WebP plugin is not installed here; nothing to take away");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Qt looks for image plugins in the "imageformats" folder below each library path, so the
    // child is given "plugins" and not the inner folder.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("plugins/imageformats")));
    for (const char *plugin : {"libqjpeg.so", "libqgif.so"})
        QVERIFY(QFile::link(installed + QLatin1String(plugin),
                            dir.filePath(QStringLiteral("plugins/imageformats/")) +
                                QLatin1String(plugin)));
    const QString webp = dir.filePath(QStringLiteral("browser.webp"));
    const QString jpeg = dir.filePath(QStringLiteral("phone.jpg"));
    for (const auto &file : {std::make_pair(webp, "webp"), std::make_pair(jpeg, "jpeg")}) {
        // Closed at the end of each round, which puts the bytes on disk before the child opens the
        // file.
        QFile out(file.first);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(encoded(file.second)) > 0);
    }
    // This process offers and reads WebP: only the missing plugin can make the child refuse it.
    QVERIFY(PictureFormats::dialogFilter(QLatin1String(kEveryFormat)).contains("*.webp"));
    QVERIFY(!ZibUtils::readPicture(webp).isNull());

    // The order must match what main() reads: the switch, the plugin folder, the filter text, then
    // the pictures.
    const ChildProcess::Result child = ChildProcess::runSelf(
        {QString::fromLatin1(kOnlyPlugins), dir.filePath(QStringLiteral("plugins")),
         QString::fromLatin1(kEveryFormat), webp, jpeg});
    QCOMPARE(child.exitCode, 0);
    const QStringList lines = QString::fromUtf8(child.output).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Pictures (*.jpg *.JPG *.jpeg *.JPEG *.png *.PNG "
                                            "*.gif *.GIF *.bmp *.BMP)"));
    QCOMPARE(lines.value(1), QStringLiteral("browser.webp: refused"));
    // The JPEG must still be read, which shows that the child refuses the WebP file for its format
    // and not because its reading fails altogether.
    QCOMPARE(lines.value(2), QStringLiteral("phone.jpg: 16 x 16"));
}

int main(int argc, char **argv)
{
    // The count covers the folder and the filter text, which are taken by index below; the
    // pictures may be left out.
    if (argc >= 4 && qstrcmp(argv[1], kOnlyPlugins) == 0) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        // Replaces the whole list of library paths, the installed plugin folder included. It has
        // to come before the first question about image formats, because Qt loads the image
        // plugins it finds at that point.
        QCoreApplication::setLibraryPaths({args.at(2)});
        QTextStream out(stdout);
        out << PictureFormats::dialogFilter(args.at(3)) << '\n';
        for (const QString &path : args.mid(4)) {
            const QImage image = ZibUtils::readPicture(path);
            out << QFileInfo(path).fileName() << ": "
                << (image.isNull()
                        ? QStringLiteral("refused")
                        : QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()))
                << '\n';
        }
        // A refused picture does not change the exit code; it shows only in the printed line.
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestPictureFormats test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pictureformats.moc"
