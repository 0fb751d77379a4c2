// What the open-picture dialogs offer is what the loader reads, in this process: every format of
// the set whose plugin is present, and none whose plugin is missing.

#include "pictureformats.h"

#include <zibutils.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTranslator>
#include <QtTest>

#include "childprocess.h"

namespace {

// Started with this argument, the test binary sees only the image plugins of the folder given
// after it, and prints the filter, the hint and what it read of the files given after that.
const char kOnlyPlugins[] = "--only-plugins";

// The set, by the key of its Qt handler, with the patterns a dialog must offer for it.
const struct
{
    const char *format;
    const char *name;
    const char *patterns;
} kExpected[] = {
    {"jpeg", "JPEG", "*.jpg *.JPG *.jpeg *.JPEG *.jfif *.JFIF"},
    {"png", "PNG", "*.png *.PNG"},
    {"gif", "GIF", "*.gif *.GIF"},
    {"bmp", "BMP", "*.bmp *.BMP"},
    {"webp", "WebP", "*.webp *.WEBP"},
    {"heif", "HEIC", "*.heic *.HEIC *.heif *.HEIF"},
    {"avif", "AVIF", "*.avif *.AVIF"},
    {"tiff", "TIFF", "*.tif *.TIF *.tiff *.TIFF"},
    {"jxl", "JPEG XL", "*.jxl *.JXL"},
};

class Catalogue : public QTranslator
{
public:
    Catalogue(const char *filterCaption, const char *hint)
        : m_filter(filterCaption)
        , m_hint(hint)
    {}
    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *id, const char *, int) const override
    {
        if (qstrcmp(id, "ID_OpenImage_FilterJpgGifPng") == 0)
            return QString::fromUtf8(m_filter);
        if (qstrcmp(id, "ID_MakeAvatar_OnlySupport") == 0)
            return QString::fromUtf8(m_hint);
        return {};
    }

private:
    const char *m_filter;
    const char *m_hint;
};

QStringList presentPatterns()
{
    QStringList patterns;
    for (const auto &expected : kExpected)
        if (QImageReader::supportedImageFormats().contains(expected.format))
            patterns.append(QString::fromLatin1(expected.patterns));
    return patterns;
}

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
    void dialogOffersEveryPresentFormat_data();
    void dialogOffersEveryPresentFormat();
    void hintNamesTheOfferedFormats_data();
    void hintNamesTheOfferedFormats();
    void missingPluginIsNeitherOfferedNorRead();
};

void TestPictureFormats::dialogOffersEveryPresentFormat_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QString>("expectedCaption");
    QTest::newRow("plain caption") << QByteArray("Pictures") << "Pictures";
    // An older catalogue's own patterns would offer too little, or files the loader refuses.
    QTest::newRow("caption with patterns") << QByteArray("Bilder (*.jpg *.png *.psd)") << "Bilder";
}

void TestPictureFormats::dialogOffersEveryPresentFormat()
{
    QFETCH(QByteArray, caption);
    QFETCH(QString, expectedCaption);
    Catalogue catalogue(caption.constData(), "");
    QCoreApplication::installTranslator(&catalogue);
    const QString filter = PictureFormats::dialogFilter();
    QCoreApplication::removeTranslator(&catalogue);

    QCOMPARE(filter, QStringLiteral("%1 (%2)").arg(expectedCaption,
                                                   presentPatterns().join(QLatin1Char(' '))));
    // This machine has the plugins; an empty set would make the check above too weak.
    QVERIFY(filter.contains(QLatin1String("*.jpg")) &&
            filter.contains(QLatin1String("*.png *.PNG")));
}

void TestPictureFormats::hintNamesTheOfferedFormats_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("with a place for the list")
        << QByteArray("Supported formats: %1") << "Supported formats: ";
    QTest::newRow("without one") << QByteArray("Formats:") << "Formats: ";
}

void TestPictureFormats::hintNamesTheOfferedFormats()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, prefix);
    for (const auto &expected : kExpected)
        if (!QImageReader::supportedImageFormats().contains(expected.format))
            QSKIP(qPrintable(QStringLiteral("no image plugin reads %1 here, so the list differs")
                                 .arg(QString::fromLatin1(expected.format))));
    Catalogue catalogue("", text.constData());
    QCoreApplication::installTranslator(&catalogue);
    const QString hint = PictureFormats::supportHint();
    QCoreApplication::removeTranslator(&catalogue);
    QCOMPARE(hint, prefix + QStringLiteral("JPEG, PNG, GIF, BMP, WebP, HEIC, AVIF, TIFF, JPEG XL"));
}

void TestPictureFormats::missingPluginIsNeitherOfferedNorRead()
{
    // A host whose plugin folder holds only the JPEG and GIF plugins; PNG and BMP are built in.
    const QString installed =
        QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats/");
    if (!QFile::exists(installed + QStringLiteral("libqwebp.so")))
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
    for (const auto &file : {std::make_pair(webp, "webp"), std::make_pair(jpeg, "jpeg")}) {
        QFile out(file.first);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(encoded(file.second)) > 0);
    }
    // This process reads the WebP file: only the missing plugin can make the child refuse it.
    QVERIFY(!ZibUtils::readPicture(webp).isNull());

    const ChildProcess::Result child = ChildProcess::runSelf(
        {QString::fromLatin1(kOnlyPlugins), dir.filePath(QStringLiteral("plugins")), webp, jpeg});
    QCOMPARE(child.exitCode, 0);
    const QStringList lines = QString::fromUtf8(child.output).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Pictures (*.jpg *.JPG *.jpeg *.JPEG *.jfif *.JFIF "
                                            "*.png *.PNG *.gif *.GIF *.bmp *.BMP)"));
    QCOMPARE(lines.value(1), QStringLiteral("Supported formats: JPEG, PNG, GIF, BMP"));
    QCOMPARE(lines.value(2), QStringLiteral("browser.webp: refused"));
    QCOMPARE(lines.value(3), QStringLiteral("phone.jpg: 16 x 16"));
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], kOnlyPlugins) == 0) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        QCoreApplication::setLibraryPaths({args.at(2)});
        Catalogue catalogue("Pictures", "Supported formats: %1");
        QCoreApplication::installTranslator(&catalogue);
        QTextStream out(stdout);
        out << PictureFormats::dialogFilter() << '\n' << PictureFormats::supportHint() << '\n';
        for (const QString &path : args.mid(3)) {
            const QImage image = ZibUtils::readPicture(path);
            out << QFileInfo(path).fileName() << ": "
                << (image.isNull()
                        ? QStringLiteral("refused")
                        : QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()))
                << '\n';
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestPictureFormats test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pictureformats.moc"
