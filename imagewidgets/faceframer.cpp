#include "faceframer.h"

#include "cropfollower.h"
#include "cropview.h"
#include "customgraphicspixmapitem.h"
#include "facefinder.h"
#include "lowresolutionhint.h"
#include "picturepyramid.h"
#include "pictureturn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFutureWatcher>
#include <QGraphicsView>
#include <QSlider>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace {

const QEvent::Type kStartEvent = QEvent::Type(QEvent::registerEventType());

// One thread for all searches (each takes one more of its own for half its work): a search
// holds its threads for a tenth of a second or more, which the module's worker pool, whose
// bands the GUI thread waits for, must not lose.
QThreadPool *searchPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(1);
        return made;
    }();
    return pool;
}

// The faces of the pyramid's picture, in its pixels.
QVector<QRectF> searchFaces(const PicturePyramid &pyramid,
                            const std::shared_ptr<std::atomic_bool> &dropped)
{
    if (*dropped)
        return {};
    const QImage copy = FaceFinder::reducedCopy(pyramid);
    if (copy.isNull())
        return {};
    QVector<QRectF> faces = FaceFinder::find(copy);
    const QImage &picture = pyramid.level(0);
    const double sx = double(picture.width()) / copy.width();
    const double sy = double(picture.height()) / copy.height();
    for (QRectF &face : faces)
        face = QRectF(face.x() * sx, face.y() * sy, face.width() * sx, face.height() * sy);
    return faces;
}

} // namespace

FaceFramer::FaceFramer(QGraphicsView *view, const CustomGraphicsPixmapItem *item, QSlider *slider,
                       CropFollower *follower)
    : QObject(view)
    , m_view(view)
    , m_item(item)
    , m_slider(slider)
    , m_dropped(std::make_shared<std::atomic_bool>(false))
{
    connect(slider, &QSlider::valueChanged, this, &FaceFramer::touched);
    connect(follower, &CropFollower::cropMoved, this, [this](bool byUser) {
        if (byUser)
            touched();
    });
}

FaceFramer::~FaceFramer()
{
    *m_dropped = true;
}

void FaceFramer::setEnabled(bool on)
{
    if (on && !FaceFinder::isAvailable()) {
        static std::atomic_bool told{false};
        if (!told.exchange(true))
            qInfo("Face-aware first crop asked for, but this build has no face detector: the "
                  "first crop stays fitted and centred.");
        return;
    }
    if (on && !m_enabled) {
        // Off the GUI thread and before the first picture: its search need not wait for it.
        searchPool()->start([] { FaceFinder::prepare(); });
    }
    m_enabled = on;
    if (!on)
        cancel();
}

void FaceFramer::pictureEntered(const QSizeF &window, double fittedScale)
{
    cancel();
    if (!m_enabled || !m_view || fittedScale <= 0)
        return;
    m_window = window;
    m_fittedScale = fittedScale;
    m_pictureKey = m_item->pixmap().cacheKey();
    m_touched = false;
    m_searching = true;
    watch(true);
    // Posted at the priority of the pending repaints, after them: the first previews are on
    // screen before the pyramid is read and the search begins.
    QCoreApplication::postEvent(this, new QEvent(kStartEvent), Qt::LowEventPriority);
}

void FaceFramer::cancel()
{
    *m_dropped = true;
    m_dropped = std::make_shared<std::atomic_bool>(false);
    if (m_watcher) {
        // The search itself runs to its end on its thread; nobody hears its answer.
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    m_searching = false;
    m_firstCrop.reset();
    watch(false);
}

bool FaceFramer::restoreFirstCrop()
{
    // The framing was made for the picture as it entered; a turned one is fitted instead.
    if (!m_firstCrop || !m_view || !m_slider || m_item->pixmap().cacheKey() != m_pictureKey ||
        PictureTurn::quartersOf(m_view) != 0)
        return false;
    apply(*m_firstCrop);
    return true;
}

void FaceFramer::customEvent(QEvent *event)
{
    if (event->type() == kStartEvent && m_searching && !m_watcher)
        start();
}

void FaceFramer::start()
{
    // Built by the previews already, for any picture large enough to need it.
    const PicturePyramid pyramid = m_item->pyramid();
    m_watcher = new QFutureWatcher<QVector<QRectF>>(this);
    auto *watcher = m_watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { finish(watcher); });
    watcher->setFuture(QtConcurrent::run(searchPool(), searchFaces, pyramid, m_dropped));
}

void FaceFramer::finish(QFutureWatcher<QVector<QRectF>> *watcher)
{
    if (watcher != m_watcher)
        return;
    const QVector<QRectF> faces = watcher->result();
    m_watcher = nullptr;
    watcher->deleteLater();
    m_searching = false;
    watch(false);

    std::optional<FaceFraming::Framing> framing;
    // A picture replaced without telling, or a view the host hid meanwhile, has no window to
    // frame in.
    if (!m_touched && m_view && m_slider && m_view->isVisible() &&
        m_item->pixmap().cacheKey() == m_pictureKey) {
        // The view's own warning decides how close is still sharp.
        const LowResolutionHint *hint = LowResolutionHint::of(m_view);
        const double sharpest =
            hint ? hint->sharpestScale() : std::numeric_limits<double>::infinity();
        framing = FaceFraming::frame(faces, m_item->pixmap().size(), m_window, m_fittedScale,
                                     CropView::kScalePerStep, m_slider->maximum(), sharpest);
    }
    if (framing) {
        m_firstCrop = framing;
        apply(*framing);
    }
    emit answered(framing.has_value());
}

void FaceFramer::apply(const FaceFraming::Framing &framing)
{
    // The zoom goes through the slider, as a zoom step's does, so the crop and the previews
    // follow; the scroll afterwards is reported by the view's crop follower.
    m_slider->setValue(m_slider->minimum() + framing.steps);
    m_view->centerOn(framing.centre);
}

void FaceFramer::touched()
{
    if (m_watching)
        m_touched = true;
}

void FaceFramer::watch(bool on)
{
    m_watching = on;
    if (!m_view)
        return;
    QWidget *viewport = m_view->viewport();
    m_view->removeEventFilter(this);
    viewport->removeEventFilter(this);
    m_filteredView = on ? m_view.data() : nullptr;
    m_filteredViewport = on ? viewport : nullptr;
    if (on) {
        // Installed anew at each picture, so that this filter runs before the owner's, which
        // takes zoom keys and wheel events for itself.
        m_view->installEventFilter(this);
        viewport->installEventFilter(this);
    }
}

bool FaceFramer::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_watching)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == m_filteredView)
            touched();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        if (watched == m_filteredViewport)
            touched();
        break;
    default:
        break;
    }
    return false;
}
