/*
 * Checks the pictures compiled into the program under :/images/ by opening them through Qt's own
 * resource, SVG and PNG readers. The directory listing must match a fixed list exactly, and
 * further tests compare the stated sizes, the colours at chosen points, and the bytes of entries
 * that must be equal. The colour test goes through picture(), which turns an SVG or a PNG into one
 * ARGB image plus a scale, so that sample points can be written in the picture's own units.
 * Adding, removing or redrawing a picture therefore means changing the expected list and the
 * matching data rows as well.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>

namespace {

// Ends in a slash because file names are appended to it directly.
const QString kRoot = QStringLiteral(":/images/");

// One sampled point of a picture, in the picture's own units (view box units for SVG,
// pixels for PNG). An expected alpha of 0 means "transparent"; the colour is not compared.
struct Sample
{
    QPointF at;
    QColor colour;
    // Largest allowed difference per channel on the 0 to 255 scale, alpha included. A clear()
    // sample therefore still passes with an alpha of up to 8.
    int tolerance = 8;
};

using Samples = QVector<Sample>;

Sample clear(qreal x, qreal y)
{
    return {QPointF(x, y), QColor(0, 0, 0, 0)};
}

// The colour is given as it is before blending: paint(8, 0.5, "#000000", 51) expects black at one
// fifth opacity, not a grey. An alpha of 0 here would switch off the colour comparison, as clear()
// does.
Sample paint(qreal x, qreal y, const char *colour, int alpha = 255, int tolerance = 8)
{
    QColor c(colour);
    c.setAlpha(alpha);
    return {QPointF(x, y), c, tolerance};
}

bool isSvg(const QString &file)
{
    return file.endsWith(QLatin1String(".svg"));
}

// The root element's attributes as written: the intrinsic size is what the file states, not
// what a renderer rounds it to.
QXmlStreamAttributes svgRootAttributes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    // The first call stops at the root element and the body returns at once, so the loop runs at
    // most one time. Empty or malformed XML, or another root element, yields no attributes, and a
    // width read from those is 0.
    while (xml.readNextStartElement())
        return xml.name() == QLatin1String("svg") ? xml.attributes() : QXmlStreamAttributes();
    return {};
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened looks the same as an empty one, so callers have to check for
    // existence or for content before they trust that two results are equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// SVGs are rendered at four times their intrinsic size so that thin features cover whole
// pixels; the scale maps the picture's own units to image pixels.
QImage picture(const QString &path, qreal *scale)
{
    if (!isSvg(path)) {
        *scale = 1;
        // A PNG that does not load stays a null image through the conversion, and sampledColours()
        // checks for that. Both paths return ARGB32, where the colour channels are not multiplied
        // by alpha.
        return QImage(path).convertToFormat(QImage::Format_ARGB32);
    }
    QSvgRenderer renderer(path);
    const QXmlStreamAttributes root = svgRootAttributes(path);
    // int() cuts off the fraction: the arrows, 29.98828125 by 18, become 119 by 72 pixels. An SVG
    // that states no width or height gives a 0 by 0 image, which is null; sampledColours() stops
    // there before it uses the scale.
    const QSize size(int(root.value("width").toDouble() * 4),
                     int(root.value("height").toDouble() * 4));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds whatever was in memory, so without this fill the points expected to be
    // clear would read as arbitrary pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // Painting has to be finished before the image is read and converted below.
    painter.end();
    *scale = image.width() / renderer.viewBoxF().width();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Lets a list of samples travel through a test data column, which stores its values as QVariant.
// The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Samples)

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void collectionHoldsExactlyTheImagesUncompressed();
    // Qt Test runs a slot whose name ends in _data first, then calls the slot without that ending
    // once per row. The two names must stay in step.
    void intrinsicSize_data();
    void intrinsicSize();
    void sampledColours_data();
    void sampledColours();
    void hoverAndPressedAreIdentical_data();
    void hoverAndPressedAreIdentical();
    void relativePathNamesTheSameEntry_data();
    void relativePathNamesTheSameEntry();
};

// Compares in both directions: a picture missing from the collection fails, and so does one that
// was added without being listed here.
void TestResources::collectionHoldsExactlyTheImagesUncompressed()
{
    QStringList expected = {"local.svg",
                            "camera.svg",
                            "error.svg",
                            "explain.svg",
                            "cb_dropdown_arrow_solid.svg",
                            "cb_dropdown_arrow_solid_on.svg",
                            "zoomin.svg",
                            "zoomin_hover.svg",
                            "zoomin_pressed.svg",
                            "zoomout.svg",
                            "zoomout_hover.svg",
                            "zoomout_pressed.svg",
                            "slider.png",
                            "microlecture_default_cover.png",
                            "LocalPageMask.svg",
                            "LocalPageDefIcon.svg",
                            "LocalPageDefIcon2.svg",
                            "LocalPageZoonin.svg",
                            "LocalPageZoonin_hover.svg",
                            "LocalPageZoonout.svg",
                            "LocalPageZoonout_hover.svg",
                            "effect.svg",
                            "border.svg",
                            "default_avatar.svg",
                            "slider.svg"};
    // Both lists are sorted by the same rule because the order a directory listing comes in need
    // not match QStringList's, which puts the capital L of LocalPage before the lower-case names.
    expected.sort();
    QStringList listed = QDir(kRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    listed.sort();
    QCOMPARE(listed, expected);
    for (const QString &file : expected) {
        const QResource resource(kRoot + file);
        QVERIFY2(resource.isValid(), qPrintable(file));
        // Stored uncompressed, an entry's size() is the length of the picture file itself.
        QVERIFY2(resource.compressionAlgorithm() == QResource::NoCompression, qPrintable(file));
        QVERIFY2(resource.size() > 0, qPrintable(file));
    }
}

void TestResources::intrinsicSize_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRectF>("viewBox"); // null for PNG

    const QRectF icon(0, 0, 1024, 1024);
    // The file name doubles as the row name, so a failure names the picture.
    const auto row = [](const char *file, qreal w, qreal h, const QRectF &viewBox) {
        QTest::newRow(file) << QString::fromLatin1(file) << QSizeF(w, h) << viewBox;
    };
    row("local.svg", 16, 16, icon);
    row("camera.svg", 18, 18, icon);
    row("error.svg", 18, 18, icon);
    row("explain.svg", 18, 18, icon);
    // The width follows from the view box at a height of 18: 1706 × 18 / 1024 = 29.98828125.
    row("cb_dropdown_arrow_solid.svg", 29.98828125, 18, QRectF(0, 0, 1706, 1024));
    row("cb_dropdown_arrow_solid_on.svg", 29.98828125, 18, QRectF(0, 0, 1706, 1024));
    for (const char *file :
         {"zoomin.svg", "zoomin_hover.svg", "zoomin_pressed.svg", "zoomout.svg",
          "zoomout_hover.svg", "zoomout_pressed.svg", "LocalPageZoonin.svg",
          "LocalPageZoonin_hover.svg", "LocalPageZoonout.svg", "LocalPageZoonout_hover.svg"})
        row(file, 16, 16, QRectF(0, 0, 16, 16));
    row("slider.png", 48, 48, QRectF());
    row("microlecture_default_cover.png", 300, 169, QRectF());
    row("LocalPageMask.svg", 272, 6, QRectF(0, 0, 272, 6));
    row("LocalPageDefIcon.svg", 80, 30, QRectF(0, 0, 80, 30));
    row("LocalPageDefIcon2.svg", 44, 36, QRectF(0, 0, 44, 36));
    row("effect.svg", 174, 172, QRectF(0, 0, 174, 172));
    row("border.svg", 96, 96, icon);
    row("default_avatar.svg", 30, 30, icon);
    row("slider.svg", 24, 24, QRectF(0, 0, 24, 24));
}

void TestResources::intrinsicSize()
{
    QFETCH(QString, file);
    QFETCH(QSizeF, size);
    QFETCH(QRectF, viewBox);
    const QString path = kRoot + file;
    QVERIFY(QFile::exists(path));

    // The size is checked twice for an SVG, once as the text of the root element and once as the
    // renderer understands it, since the renderer works in whole pixels.
    if (isSvg(file)) {
        const QXmlStreamAttributes root = svgRootAttributes(path);
        QCOMPARE(root.value("width").toDouble(), size.width());
        QCOMPARE(root.value("height").toDouble(), size.height());
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBoxF(), viewBox);
        // Holds for whole sizes and fails for the arrows, where 29.98828125 rounds to 30; their
        // default size is not compared.
        if (size.toSize() == size)
            QCOMPARE(renderer.defaultSize(), size.toSize());
        return;
    }

    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    // This size comes from the reader before the pixels are decoded, the one below from the
    // decoded image; both must agree with the row.
    QCOMPARE(QSizeF(reader.size()), size);
    const QImage image = reader.read();
    QCOMPARE(QSizeF(image.size()), size);
    QVERIFY(image.hasAlphaChannel());
    // IHDR: bit depth 8, colour type 6 (RGBA), no interlacing.
    const QByteArray png = contents(path);
    // Guards the fixed offsets below, the highest of which is 28. The signature takes 8 bytes and
    // the chunk length 4, so the chunk type starts at 12; width and height follow it and end at
    // 24.
    QVERIFY(png.size() > 29);
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(int(png.at(24)), 8);
    QCOMPARE(int(png.at(25)), 6);
    QCOMPARE(int(png.at(28)), 0);
}

// Points are chosen so that a wrong shape fails as well as a wrong colour: most rows pair painted
// points with clear ones in gaps, beside a stroke or in a corner. At 16 units drawn 64 pixels wide
// the scale is 4, so (8, 0.5) reads pixel (32, 2).
void TestResources::sampledColours_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Samples>("samples");

    const char *green = "#009265";
    QTest::newRow("local: frame, sun and hills")
        << "local.svg"
        << Samples{paint(108, 512, "#FFFFFF"), paint(360, 400, "#FFFFFF"),
                   paint(420, 720, "#FFFFFF"), clear(700, 350), clear(20, 20)};
    QTest::newRow("camera: ring, lens, stand")
        << "camera.svg"
        << Samples{paint(512, 140, "#FFFFFF"), paint(512, 416, "#FFFFFF"), clear(512, 246),
                   paint(512, 780, "#FFFFFF"), paint(300, 864, "#FFFFFF"), clear(400, 780)};
    // (512, 396) lies between the dot and the stem of the i and must be red again; (380, 600) does
    // the same beside the stem.
    QTest::newRow("error: red disc, white i")
        << "error.svg" << Samples{paint(512, 100, "#F43531"), paint(512, 304, "#FFFFFF"),
                                  paint(512, 600, "#FFFFFF"), paint(512, 396, "#F43531"),
                                  paint(380, 600, "#F43531"), clear(40, 40)};
    QTest::newRow("explain: grey disc, white !")
        << "explain.svg"
        << Samples{paint(512, 100, "#666666"), paint(512, 400, "#FFFFFF"),
                   paint(512, 720, "#FFFFFF"), paint(512, 628, "#666666"), clear(40, 40)};
    // Low down, the middle is painted while both sides are clear, which a triangle pointing up
    // would fail with its wide base there.
    QTest::newRow("arrow: grey down triangle")
        << "cb_dropdown_arrow_solid.svg"
        << Samples{paint(853, 400, "#A6ACBB"), paint(853, 780, "#A6ACBB"), clear(853, 100),
                   clear(300, 800), clear(1400, 800)};
    QTest::newRow("arrow open: green")
        << "cb_dropdown_arrow_solid_on.svg" << Samples{paint(853, 400, "#2BA76B"), clear(300, 800)};

    // The zoom-in pictures are a minus: a horizontal bar and no vertical one.
    const Samples zoomin{paint(8, 8, "#666666"), paint(4.5, 8, "#666666"),     clear(8, 5),
                         clear(8, 11),           paint(8, 0.5, "#000000", 51), clear(0.3, 0.3)};
    // The points above and below the bar, clear in the normal picture, are green here because the
    // disc is filled.
    const Samples zoominHover{paint(8, 8, "#FFFFFF"), paint(4.5, 8, "#FFFFFF"), paint(8, 5, green),
                              paint(8, 11, green), clear(0.3, 0.3)};
    QTest::newRow("zoomin: minus") << "zoomin.svg" << zoomin;
    QTest::newRow("zoomin hover") << "zoomin_hover.svg" << zoominHover;
    QTest::newRow("zoomin pressed") << "zoomin_pressed.svg" << zoominHover;
    // The same centre and left points as for the minus, plus two on the vertical arm. (5, 5) lies
    // between the arms and must stay open.
    const Samples zoomout{paint(8, 8, "#666666"),
                          paint(4.5, 8, "#666666"),
                          paint(8, 4.5, "#666666"),
                          paint(8, 11.5, "#666666"),
                          clear(5, 5),
                          paint(8, 0.5, "#000000", 51),
                          clear(0.3, 0.3)};
    const Samples zoomoutHover{paint(8, 8, "#FFFFFF"), paint(4.5, 8, "#FFFFFF"),
                               paint(8, 4.5, "#FFFFFF"), paint(5, 5, green), clear(0.3, 0.3)};
    QTest::newRow("zoomout: plus") << "zoomout.svg" << zoomout;
    QTest::newRow("zoomout hover") << "zoomout_hover.svg" << zoomoutHover;
    QTest::newRow("zoomout pressed") << "zoomout_pressed.svg" << zoomoutHover;

    // The faint outer shade has alpha 12, so with the tolerance of 8 an alpha from 4 to 20 passes
    // and a fully transparent pixel does not.
    QTest::newRow("slider handle") << "slider.png"
                                   << Samples{paint(24, 24, green), paint(24, 33, "#FFFFFF"),
                                              paint(24, 42, "#000000", 12), clear(0, 0)};
    // The same handle in 24 units instead of 48 pixels, so its sample points are half those of the
    // PNG row.
    QTest::newRow("slider handle, vector")
        << "slider.svg"
        << Samples{paint(12, 12, green), paint(12, 16.5, "#FFFFFF"), paint(12, 21, "#000000", 12),
                   clear(0, 0)};
    // The two corners differ by 42 in red (78 and 36). With a tolerance of 12 no single flat
    // background can satisfy both.
    QTest::newRow("default cover: white emblem on dark")
        << "microlecture_default_cover.png"
        << Samples{paint(10, 10, "#4E535C", 255, 12), paint(290, 160, "#24272B", 255, 12),
                   paint(150, 68, "#FFFFFF"), paint(110, 79, "#FFFFFF"),
                   paint(150, 84, "#4F5258", 255, 12)};
    // Alpha has to rise from top to bottom. At scale 4 the picture is 24 rows high: y = 3 reads
    // row 12 and y = 5.9 reads row 23, the last.
    QTest::newRow("mask: transparent top, white bottom")
        << "LocalPageMask.svg"
        << Samples{clear(136, 0), clear(5, 0.25), paint(136, 3, "#FFFFFF", 122),
                   paint(136, 5.9, "#FFFFFF", 249), paint(270, 5.9, "#FFFFFF", 249)};
    QTest::newRow("emblem: grey, half transparent")
        << "LocalPageDefIcon.svg"
        << Samples{paint(40, 5, "#B2B2B2", 128), paint(15, 12, "#989898", 128), clear(40, 15),
                   clear(26.5, 15), clear(1, 1)};
    QTest::newRow("photo camera") << "LocalPageDefIcon2.svg"
                                  << Samples{
                                         paint(6, 20, "#3D424C", 77),  paint(22, 5, "#3D424C", 77),
                                         paint(22, 21, "#3D424C", 77), clear(22, 12.5),
                                         clear(35.5, 13.25),           clear(1, 1)};
    QTest::newRow("local zoom-in: minus")
        << "LocalPageZoonin.svg"
        << Samples{paint(8, 0.5, "#D9D9D9"), paint(8, 8, "#B3B3B3"), clear(8, 5.5),
                   clear(0.2, 0.2)};
    QTest::newRow("local zoom-in hover")
        << "LocalPageZoonin_hover.svg"
        << Samples{paint(8, 0.5, green), paint(8, 8, green), clear(8, 5.5)};
    QTest::newRow("local zoom-out: plus")
        << "LocalPageZoonout.svg"
        << Samples{paint(8, 0.5, "#D9D9D9"), paint(8, 5.5, "#B3B3B3"), paint(5.5, 8, "#B3B3B3"),
                   clear(5.5, 5.5)};
    QTest::newRow("local zoom-out hover") << "LocalPageZoonout_hover.svg"
                                          << Samples{paint(0.5, 8, green), paint(8, 5.5, green),
                                                     paint(5.5, 8, green), clear(5.5, 5.5)};
    QTest::newRow("effect: dim frame, open window")
        << "effect.svg"
        << Samples{paint(2, 2, "#000000", 26), paint(87, 3, "#000000", 26), clear(87, 86),
                   clear(20, 86)};
    // The outline reaches the middle of the top and left edges but leaves the corner free: (12,
    // 12) is clear although (512, 8) is painted.
    QTest::newRow("border: superellipse outline")
        << "border.svg"
        << Samples{paint(512, 8, "#E5E5E5"), paint(8, 512, "#E5E5E5"), clear(512, 512),
                   clear(12, 12)};
    QTest::newRow("default avatar: head and shoulders")
        << "default_avatar.svg"
        << Samples{paint(512, 360, "#FFFFFF"), paint(512, 800, "#FFFFFF"), clear(512, 588),
                   clear(100, 100)};
}

// Looks up the pixel under each sample point and compares alpha first, then colour. The first
// mismatch ends the row, with the point and both colours in the message.
void TestResources::sampledColours()
{
    QFETCH(QString, file);
    QFETCH(Samples, samples);
    qreal scale = 0;
    const QImage image = picture(kRoot + file, &scale);
    QVERIFY(!image.isNull());

    for (const Sample &sample : samples) {
        // A pixel covers the range from its index up to the next, so rounding down finds the one
        // that contains the point: (4.5, 8) at scale 4 is pixel (18, 32).
        const QPoint pixel(int(std::floor(sample.at.x() * scale)),
                           int(std::floor(sample.at.y() * scale)));
        // A point on the right or bottom border maps to one past the last pixel and has to be
        // caught before the read.
        QVERIFY(image.rect().contains(pixel));
        const QColor seen = image.pixelColor(pixel);
        const QColor &want = sample.colour;
        const QString where = QStringLiteral("at (%1, %2): %3 alpha %4, expected %5 alpha %6")
                                  .arg(sample.at.x())
                                  .arg(sample.at.y())
                                  .arg(seen.name())
                                  .arg(seen.alpha())
                                  .arg(want.name())
                                  .arg(want.alpha());
        QVERIFY2(std::abs(seen.alpha() - want.alpha()) <= sample.tolerance, qPrintable(where));
        // A pixel that should be transparent has no meaningful colour, so its red, green and blue
        // are left out.
        if (want.alpha() == 0)
            continue;
        QVERIFY2(std::abs(seen.red() - want.red()) <= sample.tolerance &&
                     std::abs(seen.green() - want.green()) <= sample.tolerance &&
                     std::abs(seen.blue() - want.blue()) <= sample.tolerance,
                 qPrintable(where));
    }
}

// Lists the two pictures that have a pressed variant; the LocalPage ones have a hover variant
// alone.
void TestResources::hoverAndPressedAreIdentical_data()
{
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("zoomin") << "zoomin_hover.svg"
                            << "zoomin_pressed.svg";
    QTest::newRow("zoomout") << "zoomout_hover.svg"
                             << "zoomout_pressed.svg";
}

void TestResources::hoverAndPressedAreIdentical()
{
    QFETCH(QString, hover);
    QFETCH(QString, pressed);
    const QByteArray bytes = contents(kRoot + hover);
    // Without this, two missing files would both read as empty and compare equal.
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(contents(kRoot + pressed), bytes);
}

void TestResources::relativePathNamesTheSameEntry_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("local") << "local.svg";
    QTest::newRow("camera") << "camera.svg";
}

// The form's style sheet writes these two without the slash after the colon.
void TestResources::relativePathNamesTheSameEntry()
{
    QFETCH(QString, file);
    const QString relative = QStringLiteral(":images/") + file;
    QVERIFY(QFile::exists(relative));
    // The existence check above keeps two unreadable entries from passing as equal here.
    QCOMPARE(contents(relative), contents(kRoot + file));
    QVERIFY(QSvgRenderer(relative).isValid());
}

// The test class is declared in this .cpp file, so the .moc include has to follow it.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
