#include "facefinder.h"

#include "picturepyramid.h"

#include <algorithm>
#include <cstring>

#ifdef AVATARKIT_FACE_DETECTION
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>
#endif

namespace {

#ifdef AVATARKIT_FACE_DETECTION
// A face must be at least this share as certain as the most certain one to count; weaker
// detections beside a clear face are patterns, not people, on the pictures we tried.
constexpr double kRelativeConfidence = 1.0 / 3;

// Unpacking the built-in model is what takes long; a copy of the unpacked one is quick. Each
// search detects with a copy of its own, as a detector is not to be shared between threads.
const dlib::frontal_face_detector &model()
{
    static const dlib::frontal_face_detector loaded = dlib::get_frontal_face_detector();
    return loaded;
}
#endif

} // namespace

bool FaceFinder::isAvailable()
{
#ifdef AVATARKIT_FACE_DETECTION
    return true;
#else
    return false;
#endif
}

QImage FaceFinder::reducedCopy(const PicturePyramid &pyramid)
{
    if (pyramid.isNull())
        return QImage();
    const QImage &picture = pyramid.level(0);
    const int longest = std::max(picture.width(), picture.height());
    if (longest <= kLongestSide)
        return picture;
    const double factor = double(kLongestSide) / longest;
    const QSize size(std::max(1, int(picture.width() * factor + 0.5)),
                     std::max(1, int(picture.height() * factor + 0.5)));
    return pyramid.reduced(picture.rect(), size);
}

void FaceFinder::prepare()
{
#ifdef AVATARKIT_FACE_DETECTION
    model();
#endif
}

QVector<QRectF> FaceFinder::find(const QImage &image)
{
    QVector<QRectF> faces;
#ifdef AVATARKIT_FACE_DETECTION
    if (image.isNull())
        return faces;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    dlib::array2d<unsigned char> pixels(grey.height(), grey.width());
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(&pixels[y][0], grey.constScanLine(y), size_t(grey.width()));
    // The detector's smallest face is 80 pixels; doubled first, the 640-pixel copy yields faces
    // of 40 pixels, a person standing in a holiday photo.
    dlib::array2d<unsigned char> doubled;
    dlib::pyramid_up(pixels, doubled, dlib::pyramid_down<2>());
    dlib::frontal_face_detector detector = model();
    std::vector<dlib::rect_detection> found;
    detector(doubled, found);
    double best = 0;
    for (const dlib::rect_detection &detection : found)
        best = std::max(best, detection.detection_confidence);
    for (const dlib::rect_detection &detection : found) {
        if (detection.detection_confidence < best * kRelativeConfidence)
            continue;
        const dlib::rectangle &box = detection.rect;
        faces.append(
            QRectF(box.left() / 2.0, box.top() / 2.0, box.width() / 2.0, box.height() / 2.0)
                .intersected(QRectF(image.rect())));
    }
    std::sort(faces.begin(), faces.end(), [](const QRectF &a, const QRectF &b) {
        return a.width() * a.height() > b.width() * b.height();
    });
#else
    Q_UNUSED(image)
#endif
    return faces;
}
