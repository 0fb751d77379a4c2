#include "facefinder.h"

#include "picturepyramid.h"

#include <algorithm>
#include <cstring>

#ifdef AVATARKIT_FACE_DETECTION
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>

#include <future>
#endif

namespace {

#ifdef AVATARKIT_FACE_DETECTION
using Detector = dlib::frontal_face_detector;
using Pixels = dlib::array2d<unsigned char>;

// A face must be at least this share as certain as the most certain one to count; weaker
// detections beside a clear face are patterns, not people, on the pictures we tried.
constexpr double kRelativeConfidence = 1.0 / 3;

// The largest levels of the detector's pyramid, where the small faces are, are searched on one
// thread, the levels below them on another: the two halves take about as long.
constexpr unsigned long kFineLevels = 2;

// Unpacking the built-in model is what takes long; a copy of the unpacked one is quick. Each
// search detects with copies of its own, as a detector is not to be shared between threads.
const Detector &model()
{
    static const Detector loaded = dlib::get_frontal_face_detector();
    return loaded;
}

// The model, scanning only the first kFineLevels levels of its pyramid.
const Detector &fineModel()
{
    static const Detector fine = [] {
        const Detector &all = model();
        dlib::scan_fhog_pyramid<dlib::pyramid_down<6>> scanner;
        scanner.copy_configuration(all.get_scanner());
        scanner.set_max_pyramid_levels(kFineLevels);
        std::vector<Detector::feature_vector_type> weights;
        for (unsigned long i = 0; i < all.num_detectors(); ++i)
            weights.push_back(all.get_w(i));
        return Detector(scanner, all.get_overlap_tester(), weights);
    }();
    return fine;
}

// The levels below the fine ones, as the detector's own pyramid makes them, searched with the
// whole model; the boxes come back in @p pixels' coordinates.
std::vector<dlib::rect_detection> searchCoarse(const Pixels &pixels)
{
    const dlib::pyramid_down<6> down;
    Pixels level;
    Pixels next;
    down(pixels, level);
    for (unsigned long i = 1; i < kFineLevels; ++i) {
        down(level, next);
        dlib::swap(level, next);
    }
    Detector detector = model();
    std::vector<dlib::rect_detection> found;
    detector(level, found);
    for (dlib::rect_detection &detection : found)
        detection.rect = down.rect_up(detection.rect, kFineLevels);
    return found;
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
    const double factor = std::min(double(kLongestSide) / longest, double(kMostEnlargement));
    const QSize size(std::max(1, int(picture.width() * factor + 0.5)),
                     std::max(1, int(picture.height() * factor + 0.5)));
    if (size == picture.size())
        return picture.convertToFormat(QImage::Format_Grayscale8);
    if (factor < 1)
        return pyramid.reduced(picture.rect(), size).convertToFormat(QImage::Format_Grayscale8);
    // Grey first: a quarter of the pixels' bytes to enlarge.
    return picture.convertToFormat(QImage::Format_Grayscale8)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void FaceFinder::prepare()
{
#ifdef AVATARKIT_FACE_DETECTION
    fineModel();
#endif
}

QVector<QRectF> FaceFinder::find(const QImage &image)
{
    QVector<QRectF> faces;
#ifdef AVATARKIT_FACE_DETECTION
    if (image.isNull())
        return faces;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    Pixels pixels(grey.height(), grey.width());
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(&pixels[y][0], grey.constScanLine(y), size_t(grey.width()));

    Detector fine = fineModel();
    std::future<std::vector<dlib::rect_detection>> coarse =
        std::async(std::launch::async, searchCoarse, std::cref(pixels));
    std::vector<dlib::rect_detection> found;
    fine(pixels, found);
    const std::vector<dlib::rect_detection> below = coarse.get();
    found.insert(found.end(), below.begin(), below.end());

    // A face at the border between the halves' sizes may be found by both: the more certain
    // box stands for it, as within one half.
    std::sort(found.begin(), found.end(),
              [](const dlib::rect_detection &a, const dlib::rect_detection &b) {
                  return a.detection_confidence > b.detection_confidence;
              });
    const dlib::test_box_overlap overlaps = model().get_overlap_tester();
    std::vector<dlib::rect_detection> kept;
    for (const dlib::rect_detection &detection : found) {
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const auto &other) {
            return overlaps(detection.rect, other.rect);
        });
        if (!known)
            kept.push_back(detection);
    }
    // Sorted by confidence: the first is the most certain.
    const double best = kept.empty() ? 0 : kept.front().detection_confidence;
    for (const dlib::rect_detection &detection : kept) {
        if (detection.detection_confidence < best * kRelativeConfidence)
            continue;
        const dlib::rectangle &box = detection.rect;
        faces.append(QRectF(box.left(), box.top(), box.width(), box.height())
                         .intersected(QRectF(image.rect())));
    }
    // Of two faces as large, the more certain first.
    std::stable_sort(faces.begin(), faces.end(), [](const QRectF &a, const QRectF &b) {
        return a.width() * a.height() > b.width() * b.height();
    });
#else
    Q_UNUSED(image)
#endif
    return faces;
}
