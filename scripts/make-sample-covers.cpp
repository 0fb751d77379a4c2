// Renders the sample cover packages of demo/covers: flat-shaded artwork without text, small
// enough to commit. "landscapes" and "waves" are 640 x 360 with a package.json naming them and
// fixing their order; "Shapes" is 600 x 600 without one, so its folder name and the natural
// order of its file names show. Built and run by make-sample-covers.sh; the output is
// deterministic, so re-running it changes nothing unless this file changed.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTextStream>

#include <cmath>

namespace {

const QSize kWide(640, 360);
const QSize kSquare(600, 600);

// Artwork is painted on an opaque ground, so dropping the alpha channel here loses nothing. For
// PNG the quality argument runs from 0 (smallest file) to 100 (uncompressed), so 9 asks for strong
// compression and costs no detail. The target folder has to exist already, since saving does not
// create it.
bool save(const QImage &image, const QString &path)
{
    if (!image.convertToFormat(QImage::Format_RGB32).save(path, "PNG", 9)) {
        QTextStream(stderr) << "make-sample-covers: cannot write " << path << '\n';
        return false;
    }
    return true;
}

// Returns false when the file cannot be opened, for example because the folder is missing. The
// array keeps the order of the list it is given, while the object writes its keys sorted, so the
// same input gives the same bytes.
bool writeManifest(const QString &folder, const QString &name, const QStringList &images)
{
    QFile file(QDir(folder).filePath(QStringLiteral("package.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QJsonObject object{{QStringLiteral("name"), name},
                             {QStringLiteral("images"), QJsonArray::fromStringList(images)}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    return true;
}

// A ridge line across the picture: a smooth curve through evenly spaced random heights.
QPainterPath ridge(const QSize &size, double base, double amplitude, int points,
                   QRandomGenerator &random)
{
    // Both edges get a knot, so there is one more than points: with 4 points on a width of 640
    // they stand at x = 0, 160, 320, 480 and 640. Heights stay within amplitude of base. points
    // must be at least 1, as it divides.
    QVector<QPointF> knots;
    for (int i = 0; i <= points; ++i) {
        const double x = size.width() * double(i) / points;
        knots.append(QPointF(x, base + (random.generateDouble() * 2 - 1) * amplitude));
    }
    // Starting and ending in the bottom corners turns the open curve into an area that fills
    // everything below the ridge.
    QPainterPath path(QPointF(0, size.height()));
    path.lineTo(knots.first());
    for (int i = 1; i < knots.size(); ++i) {
        const QPointF a = knots[i - 1];
        const QPointF b = knots[i];
        // Both control points sit halfway along x at the height of their own knot. The curve is
        // therefore level at each knot, joins the next piece without a kink and never rises above
        // or dips below the two knots it links.
        const double mid = (a.x() + b.x()) / 2;
        path.cubicTo(QPointF(mid, a.y()), QPointF(mid, b.y()), b);
    }
    path.lineTo(size.width(), size.height());
    path.closeSubpath();
    return path;
}

struct Palette
{
    QColor skyTop, skyBottom, sun;
    // Index 0 is the farthest ridge and is painted first. The length must match the layer loop in
    // landscape().
    QColor layers[4];
};

QImage landscape(const Palette &palette, quint32 seed, bool moon)
{
    // One generator serves the sun and then the ridges, which take it by reference. A draw added
    // or removed in between changes all that is drawn after it.
    QRandomGenerator random(seed);
    QImage image(kWide, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kWide.height());
    sky.setColorAt(0, palette.skyTop);
    sky.setColorAt(1, palette.skyBottom);
    painter.fillRect(image.rect(), sky);

    // bounded() excludes its limit, so the centre lies at x 120 to 519 and y 70 to 129.
    const QPointF sunCentre(120 + random.bounded(400), 70 + random.bounded(60));
    QRadialGradient glow(sunCentre, 120);
    // The glow keeps the sun's hue and fades from alpha 90 in the middle to 0 at its rim, 120
    // pixels out, so it shows no edge against the sky.
    QColor halo = palette.sun;
    halo.setAlpha(90);
    glow.setColorAt(0, halo);
    halo.setAlpha(0);
    glow.setColorAt(1, halo);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(sunCentre, 120, 120);
    QPainterPath disc;
    disc.addEllipse(sunCentre, 34, 34);
    // The cutting circle sits about 19 pixels to the upper right, which leaves a crescent some 23
    // pixels thick at its lower left. Subtracting the path, instead of painting over the disc,
    // lets sky and glow show in the gap.
    if (moon) {
        QPainterPath shadow;
        shadow.addEllipse(sunCentre + QPointF(16, -10), 30, 30);
        disc = disc.subtracted(shadow);
    }
    painter.setBrush(palette.sun);
    painter.drawPath(disc);

    // Back to front, the bases are 170, 218, 266 and 314, while the amplitude shrinks from 34 to
    // 19 and the knots grow from 5 to 8. The front ridge reaches down to 333 at most, so it stays
    // inside the height of 360.
    for (int layer = 0; layer < 4; ++layer) {
        const double base = 170 + layer * 48;
        painter.setBrush(palette.layers[layer]);
        painter.drawPath(ridge(kWide, base, 34 - layer * 5, 4 + layer, random));
    }
    return image;
}

// Stacks filled sine bands from top to bottom, each covering the lower part of the one before,
// then adds five foam dots.
QImage waves(const QColor &top, const QColor &bottom, const QColor &foam, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(kWide, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), top);
    painter.setPen(Qt::NoPen);
    const int bands = 6;
    for (int band = 0; band < bands; ++band) {
        // Runs from 0 to exactly 1, so the last band has the bottom colour. Band 0 has the colour
        // of the background and does not stand out; the first visible crest belongs to band 1.
        // There must be at least two bands.
        const double t = double(band) / (bands - 1);
        QColor colour;
        colour.setRgbF(top.redF() + (bottom.redF() - top.redF()) * t,
                       top.greenF() + (bottom.greenF() - top.greenF()) * t,
                       top.blueF() + (bottom.blueF() - top.blueF()) * t);
        const double base = 80 + band * 50;
        const double phase = random.generateDouble() * 6.283;
        // The wavelength in pixels, 180 to 339, so the width shows roughly two to three and a half
        // waves.
        const double length = 180 + random.bounded(160);
        QPainterPath path(QPointF(0, kWide.height()));
        // The step divides 640, so the last sample falls on the right edge.
        for (int x = 0; x <= kWide.width(); x += 8)
            path.lineTo(x, base + 16 * std::sin(phase + x / length * 6.283));
        path.lineTo(kWide.width(), kWide.height());
        path.closeSubpath();
        painter.setBrush(colour);
        painter.drawPath(path);
    }
    // Painted last. The dots reach down to 69 + 15 = 84 at most, clear of band 1, whose crests
    // rise to 114.
    painter.setBrush(foam);
    for (int i = 0; i < 5; ++i) {
        const QPointF centre(random.bounded(kWide.width()), 30 + random.bounded(40));
        const double r = 6 + random.bounded(10);
        painter.drawEllipse(centre, r, r);
    }
    return image;
}

// kind modulo 3 picks the motif, and the seed varies it. colours must not be empty, because its
// size is used as a divisor.
QImage shapes(const QColor &background, const QVector<QColor> &colours, int kind, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(kSquare, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), background);
    painter.setPen(Qt::NoPen);
    const QPointF centre(kSquare.width() / 2.0, kSquare.height() / 2.0);
    switch (kind % 3) {
    case 0: { // concentric rings, off centre
        const QPointF middle =
            centre + QPointF(random.bounded(240) - 120, random.bounded(240) - 120);
        const double step = 36 + random.bounded(24);
        // The largest ring comes first, or it would hide the smaller ones. Adding kind shifts the
        // colours: with four of them, ring 8 takes colour 0 for kind 0 and colour 3 for kind 3.
        for (int ring = 8; ring >= 1; --ring) {
            painter.setBrush(colours[(ring + kind) % colours.size()]);
            painter.drawEllipse(middle, ring * step, ring * step);
        }
        break;
    }
    case 1: // a tilted grid of rounded tiles
        // Moving the origin to the centre before rotating makes the grid turn about the middle of
        // the picture.
        painter.translate(centre);
        painter.rotate(-18);
        // Tiles of 76 pixels at a pitch of 90 leave gaps of 14. The grid reaches 488 pixels from
        // the centre, more than the 424 to a corner, so the tilt leaves no bare corner.
        for (int row = -5; row <= 5; ++row) {
            for (int column = -5; column <= 5; ++column) {
                painter.setBrush(colours[random.bounded(colours.size())]);
                painter.drawRoundedRect(QRectF(column * 90 - 38, row * 90 - 38, 76, 76), 14, 14);
            }
        }
        break;
    default: // overlapping triangles
        for (int i = 0; i < 9; ++i) {
            QColor colour = colours[i % colours.size()];
            // Slightly translucent, so overlaps show. The colour is a copy, and the palette stays
            // opaque.
            colour.setAlpha(200);
            painter.setBrush(colour);
            const QPointF apex(random.bounded(kSquare.width()), random.bounded(kSquare.height()));
            const double size = 180 + random.bounded(200);
            const double turn = random.generateDouble() * 6.283;
            QPolygonF triangle;
            for (int corner = 0; corner < 3; ++corner) {
                const double angle = turn + corner * 2.094;
                // Despite its name, apex is the middle of the triangle: the three corners lie at
                // distance size around it, a third of a turn apart.
                triangle << apex + QPointF(std::cos(angle), std::sin(angle)) * size;
            }
            painter.drawPolygon(triangle);
        }
        break;
    }
    return image;
}

} // namespace

// Exits with 2 for wrong usage, 1 if a picture or manifest could not be written, and 0 otherwise.
int main(int argc, char **argv)
{
    // Created before the count is checked, because it removes the options Qt itself understands
    // from argc and argv.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: make-sample-covers <output folder>\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = true;

    const QString landscapesDir = out.filePath(QStringLiteral("landscapes"));
    // Creates missing parents too and accepts an existing folder. If it fails, the saves into that
    // folder fail and set the exit code.
    QDir().mkpath(landscapesDir);
    const Palette landscapePalettes[] = {
        {QColor("#8FD3F4"),
         QColor("#E0F4FF"),
         QColor("#FFF3B0"),
         {QColor("#9CCFB4"), QColor("#5FAE8B"), QColor("#2F8F68"), QColor("#0E6B4C")}},
        {QColor("#FF9A8B"),
         QColor("#FFE3B3"),
         QColor("#FFF8E1"),
         {QColor("#E6A38F"), QColor("#C97B72"), QColor("#9C5A66"), QColor("#5E3B55")}},
        {QColor("#1E2A5A"),
         QColor("#4B5A9C"),
         QColor("#F5F1DA"),
         {QColor("#3C4A83"), QColor("#2E3A6E"), QColor("#212B56"), QColor("#141B3C")}},
        {QColor("#B8E1DD"),
         QColor("#F3F9E6"),
         QColor("#FFFFFF"),
         {QColor("#C9DDB7"), QColor("#A3C48E"), QColor("#7BA66A"), QColor("#4F7F4A")}},
        {QColor("#FBD786"),
         QColor("#F7797D"),
         QColor("#FFF4D6"),
         {QColor("#E58A6E"), QColor("#C4605C"), QColor("#93434F"), QColor("#5C2A3E")}},
    };
    // Pairs with the palettes by index, and index 2, the night, gets the moon. This is also the
    // manifest's order, which sorting by file name would not give.
    const char *landscapeNames[] = {"meadow", "dusk", "night", "morning", "sunset"};
    QStringList landscapeOrder;
    for (int i = 0; i < 5; ++i) {
        const QString file = QString::fromLatin1(landscapeNames[i]) + QStringLiteral(".png");
        // &= always evaluates its right side, so one failure does not keep the remaining pictures
        // from being rendered.
        ok &= save(landscape(landscapePalettes[i], 1000 + i, i == 2),
                   QDir(landscapesDir).filePath(file));
        landscapeOrder << file;
    }
    ok &= writeManifest(landscapesDir, QStringLiteral("Landscapes"), landscapeOrder);

    const QString wavesDir = out.filePath(QStringLiteral("waves"));
    QDir().mkpath(wavesDir);
    const QColor waveColours[][3] = {
        {QColor("#D4F1F4"), QColor("#05445E"), QColor("#FFFFFF")},
        {QColor("#E8F6EF"), QColor("#009265"), QColor("#FFFFFF")},
        {QColor("#FDE2E4"), QColor("#6D2E46"), QColor("#FFF1F3")},
        {QColor("#FFF5D1"), QColor("#E07A1F"), QColor("#FFFFFF")},
    };
    QStringList waveOrder;
    for (int i = 0; i < 4; ++i) {
        const QString file = QStringLiteral("wave-%1.png").arg(i + 1);
        ok &= save(waves(waveColours[i][0], waveColours[i][1], waveColours[i][2], 2000 + i),
                   QDir(wavesDir).filePath(file));
        waveOrder << file;
    }
    ok &= writeManifest(wavesDir, QStringLiteral("Waves"), waveOrder);

    const QString shapesDir = out.filePath(QStringLiteral("Shapes"));
    QDir().mkpath(shapesDir);
    const QVector<QVector<QColor>> shapeColours = {
        {QColor("#009265"), QColor("#48B89A"), QColor("#A6E0CC"), QColor("#E6F6F0")},
        {QColor("#F5B531"), QColor("#F28C38"), QColor("#E0533D"), QColor("#FBE3A1")},
        {QColor("#5B7FDB"), QColor("#8EA8F0"), QColor("#2F4DA8"), QColor("#C8D5FA")},
    };
    const QColor shapeBackgrounds[] = {QColor("#F4FBF8"), QColor("#FFF8EC"), QColor("#F1F4FD")};
    // Palette and motif both repeat after three, so shape-1 and shape-4 share them and differ by
    // seed and, being rings, by colour shift.
    for (int i = 0; i < 6; ++i) {
        const QString file = QStringLiteral("shape-%1.png").arg(i + 1);
        ok &= save(shapes(shapeBackgrounds[i % 3], shapeColours[i % 3], i, 3000 + i),
                   QDir(shapesDir).filePath(file));
    }
    return ok ? 0 : 1;
}
