// What the open-picture dialogs offer: the catalogue's filter as it is written, whatever image
// plugins this process has, and our own catalogue offering every format our loader reads.

#include "pictureformats.h"

#include <zibutils.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include "childprocess.h"
#include "phonebytes.h"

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
    void catalogueFilterIsOfferedAsWritten_data();
    void catalogueFilterIsOfferedAsWritten();
    void ownCatalogueOffersEveryLoadedFormat();
    void missingPluginIsOfferedAndRefused();
};

void TestPictureFormats::catalogueFilterIsOfferedAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a client's catalogue") << "Image Files (*.jpg *.gif *.png)"
                                          << "Image Files (*.jpg *.JPG *.gif *.GIF *.png *.PNG)";
    QTest::newRow("a format no plugin reads") << "Bilder (*.png *.psd)"
                                              << "Bilder (*.png *.PNG *.psd *.PSD)";
    QTest::newRow("both spellings written") << "Pictures (*.PNG *.png)"
                                            << "Pictures (*.PNG *.png)";
    QTest::newRow("no pattern list") << "Pictures"
                                     << "Pictures";
    QTest::newRow("all files") << "Pictures (*.bmp);;All files (*)"
                               << "Pictures (*.bmp *.BMP);;All files (*)";
    QTest::newRow("three entries") << "JPEG (*.jpeg);;Layers (*.psd *.xcf);;Everything (*)"
                                   << "JPEG (*.jpeg *.JPEG);;Layers (*.psd *.PSD *.xcf *.XCF);;"
                                      "Everything (*)";
    QTest::newRow("a name pattern") << "Snapshots (IMG_*.jpg)"
                                    << "Snapshots (IMG_*.jpg IMG_*.JPG)";
}

void TestPictureFormats::catalogueFilterIsOfferedAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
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

void TestPictureFormats::missingPluginIsOfferedAndRefused()
{
    // A host whose plugin folder holds only the JPEG and GIF plugins; PNG and BMP are built in,
    // HEIC, AVIF and JPEG XL the loader's own.
    // Qt's plugin folder is among the application's library paths, the same way on Qt 5 and 6.
    QString installed;
    for (const QString &folder : QCoreApplication::libraryPaths()) {
        const QString plugins = folder + QStringLiteral("/imageformats/");
        if (installed.isEmpty() && QFile::exists(plugins + QStringLiteral("libqwebp.so")))
            installed = plugins;
    }
    if (installed.isEmpty())
        QSKIP("the WebP plugin is not installed here; nothing to take away");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("plugins/imageformats")));
    for (const char *plugin : {"libqjpeg.so", "libqgif.so"})
        QVERIFY(QFile::link(installed + QLatin1String(plugin),
                            dir.filePath(QStringLiteral("plugins/imageformats/")) +
                                QLatin1String(plugin)));
    const QString webp = dir.filePath(QStringLiteral("browser.webp"));
    const QString jpeg = dir.filePath(QStringLiteral("phone.jpg"));
    const QString heic = dir.filePath(QStringLiteral("phone.heic"));
    const QString avif = dir.filePath(QStringLiteral("phone.avif"));
    const QString jxl = dir.filePath(QStringLiteral("phone.jxl"));
    QImage photo(16, 16, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    for (const auto &file : {std::make_pair(webp, encoded("webp")),
                             std::make_pair(jpeg, encoded("jpeg")),
                             std::make_pair(heic, PhoneBytes::heifBytes(photo, false)),
                             std::make_pair(avif, PhoneBytes::heifBytes(photo, true)),
                             std::make_pair(jxl, PhoneBytes::jxlBytes(photo, false))}) {
        QFile out(file.first);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(file.second) > 0);
    }
    // This process reads WebP: only the missing plugin can make the child refuse it.
    QVERIFY(!ZibUtils::readPicture(webp).isNull());
    const QString offered = PictureFormats::dialogFilter(QLatin1String(kEveryFormat));

    const ChildProcess::Result child = ChildProcess::runSelf(
        {QString::fromLatin1(kOnlyPlugins), dir.filePath(QStringLiteral("plugins")),
         QString::fromLatin1(kEveryFormat), webp, jpeg, heic, avif, jxl});
    QCOMPARE(child.exitCode, 0);
    const QStringList lines = QString::fromUtf8(child.output).split(QLatin1Char('\n'));
    // The host's filter is offered whatever this process reads; the loader refuses the rest.
    QCOMPARE(lines.value(0), offered);
    QVERIFY(offered.contains(QLatin1String("*.webp *.WEBP")));
    QCOMPARE(lines.value(1), QStringLiteral("browser.webp: refused"));
    QCOMPARE(lines.value(2), QStringLiteral("phone.jpg: 16 x 16"));
    // The phone formats are decoded by the loader itself, with no plugin.
    QCOMPARE(lines.value(3), QStringLiteral("phone.heic: 16 x 16"));
    QCOMPARE(lines.value(4), QStringLiteral("phone.avif: 16 x 16"));
    QCOMPARE(lines.value(5), QStringLiteral("phone.jxl: 16 x 16"));
    // What the loader says it reads is asked of each format's own plugin: none for WebP or TIFF
    // there.
    QCOMPARE(lines.value(6), QStringLiteral("JPEG, PNG, GIF, BMP, HEIC, AVIF, JPEG XL"));
}

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], kOnlyPlugins) == 0) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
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
        QStringList names;
        for (const ZibUtils::PictureFormat &format : ZibUtils::pictureFormats())
            names << format.name;
        out << names.join(QStringLiteral(", ")) << '\n';
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestPictureFormats test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pictureformats.moc"
