// The phone photos a host opens in the package test, and the check of what it made of them.
//   phonephotos write <folder>   writes photo.heic, photo.avif and photo.jxl, each stored turned
//                                or mirrored and tagged with the orientation that sets it upright
//   phonephotos check <avatar>   exit 0 when the avatar shows the upright picture's quadrants
// Upright, the picture is wider than tall, in four colours: red, green / blue, yellow.
#include "phonebytes.h"

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cstdio>
#include <cstdlib>

namespace {

const QColor kQuadrants[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::yellow}};

QImage upright()
{
    QImage image(96, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            painter.fillRect(column * 48, row * 32, 48, 32, kQuadrants[row][column]);
    return image;
}

struct Photo
{
    const char *name;
    PhoneBytes::Orientation orientation; // as EXIF numbers it
    // What the file stores: the upright picture undone by the orientation's turn.
    QTransform undo;
};

// Orientations with a quarter turn, with and without a mirror, so that neither a missed turn,
// nor a missed mirror, nor a turn the wrong way comes out upright.
const Photo kPhotos[] = {
    {"photo.heic", 6, QTransform().rotate(-90)}, // turned a quarter clockwise to be shown
    {"photo.avif", 5, QTransform(0, 1, 1, 0, 0, 0)},   // mirrored across its main diagonal
    {"photo.jxl", 7, QTransform(0, -1, -1, 0, 0, 0)},  // mirrored across the other diagonal
};

int write(const QString &folder)
{
    for (const Photo &photo : kPhotos) {
        const QImage stored = upright().transformed(photo.undo);
        const QByteArray name(photo.name);
        const QByteArray bytes =
            name.endsWith(".jxl") ? PhoneBytes::jxlBytes(stored, false, photo.orientation)
                                  : PhoneBytes::heifBytes(stored, name.endsWith(".avif"),
                                                          photo.orientation);
        QFile file(folder + QLatin1Char('/') + QLatin1String(photo.name));
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) ||
            file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "phonephotos: cannot write %s\n", photo.name);
            return 1;
        }
    }
    return 0;
}

bool near(const QColor &seen, const QColor &expected)
{
    const int tolerance = 48;
    return std::abs(seen.red() - expected.red()) <= tolerance &&
           std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

// The avatar is a square out of the middle of the picture, so its quadrants are the picture's.
int check(const QString &path)
{
    const QImage avatar(path);
    if (avatar.isNull()) {
        std::fprintf(stderr, "phonephotos: no avatar in %s\n", qPrintable(path));
        return 1;
    }
    int wrong = 0;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const QPoint at((1 + 2 * column) * avatar.width() / 4,
                            (1 + 2 * row) * avatar.height() / 4);
            const QColor seen = avatar.pixelColor(at);
            if (!near(seen, kQuadrants[row][column])) {
                std::fprintf(stderr, "phonephotos: %s at (%d, %d) is %s, not %s\n",
                             qPrintable(path), at.x(), at.y(), qPrintable(seen.name()),
                             qPrintable(kQuadrants[row][column].name()));
                ++wrong;
            }
        }
    }
    return wrong == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("write"))
        return write(arguments[2]);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("check"))
        return check(arguments[2]);
    std::fprintf(stderr, "usage: phonephotos write <folder> | check <avatar>\n");
    return 2;
}
