// Renders the module's two bitmap images from their vector sources in images/:
// slider.png, the zoom slider handle at twice its 24-pixel size, from slider.svg, and
// microlecture_default_cover.png, the default cover, carrying the emblem of
// LocalPageDefIcon.svg in white on a dark background. Built and run by make-artwork.sh.

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QTextStream>

#include <algorithm>

namespace {

bool fail(const QString &message)
{
    QTextStream(stderr) << "make-artwork: " << message << '\n';
    return false;
}

QImage renderSvg(const QString &path, const QSize &size)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

// PNG writer stores ARGB32 as 8-bit RGBA, non-interlaced.
bool save(const QImage &image, const QString &path)
{
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG"))
        return fail("cannot write " + path);
    return true;
}

bool makeSlider(const QString &images)
{
    const QImage handle = renderSvg(images + "/slider.svg", QSize(48, 48));
    if (handle.isNull())
        return fail("cannot read slider.svg");
    return save(handle, images + "/slider.png");
}

// The placeholder emblem is grey and half transparent; its alpha, scaled so that the fully
// covered pixels become opaque, is the coverage of the mark, which is then painted white.
QImage whiteEmblem(const QString &images, const QSize &size)
{
    QImage mark = renderSvg(images + "/LocalPageDefIcon.svg", size);
    if (mark.isNull())
        return {};
    mark = mark.convertToFormat(QImage::Format_ARGB32);
    int peak = 0;
    for (int y = 0; y < mark.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(mark.constScanLine(y));
        for (int x = 0; x < mark.width(); ++x)
            peak = std::max(peak, qAlpha(line[x]));
    }
    if (peak == 0)
        return {};
    for (int y = 0; y < mark.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(mark.scanLine(y));
        for (int x = 0; x < mark.width(); ++x)
            line[x] = qRgba(255, 255, 255, std::min(255, qRound(qAlpha(line[x]) * 255.0 / peak)));
    }
    return mark;
}

bool makeCover(const QString &images)
{
    const QSize coverSize(300, 169);
    const QSize emblemSize(128, 48);
    const QImage emblem = whiteEmblem(images, emblemSize);
    if (emblem.isNull())
        return fail("cannot read LocalPageDefIcon.svg");

    QImage cover(coverSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&cover);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(0, 0, coverSize.width(), coverSize.height());
    base.setColorAt(0, QColor("#50555E"));
    base.setColorAt(1, QColor("#222529"));
    painter.fillRect(cover.rect(), base);
    // A soft light behind the emblem lifts it off the background.
    const QPointF centre(coverSize.width() / 2.0, coverSize.height() / 2.0);
    QRadialGradient glow(centre, coverSize.width() * 0.45);
    glow.setColorAt(0, QColor(255, 255, 255, 28));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(cover.rect(), glow);
    painter.drawImage((coverSize.width() - emblemSize.width()) / 2,
                      (coverSize.height() - emblemSize.height()) / 2, emblem);
    painter.end();
    return save(cover, images + "/microlecture_default_cover.png");
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        fail("usage: make-artwork <images folder>");
        return 2;
    }
    const QString images = QString::fromLocal8Bit(argv[1]);
    return makeSlider(images) && makeCover(images) ? 0 : 1;
}
