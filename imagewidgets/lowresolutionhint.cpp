#include "lowresolutionhint.h"

#include "modulecatalogue.h"
#include "pictureturn.h"

#include <QEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>

#include <algorithm>

namespace {

// A stretch this small softens nothing anyone sees, and without it every unzoomed camera
// snapshot (296 window pixels of a 300-pixel frame) would be warned about.
constexpr double kUnseenStretch = 0.98;

// Half see-through, so that the picture under the edge stays in sight.
const QColor kBackdrop(0, 0, 0, 150);

// How far above the fitted scale a zoom counts as zoomed in: beyond rounding, below any step.
constexpr double kAboveFit = 1e-6;

// The words for a picture at its fit, which only a larger picture helps, and for one zoomed in,
// which zooming out helps too.
const char kAtFitWords[] = "ID_MakeAvatar_LowResolutionFitted";
const char kZoomedInWords[] = "ID_MakeAvatar_LowResolution";

} // namespace

LowResolutionHint::LowResolutionHint(QGraphicsView *view, int finishedWidth)
    : QLabel(view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_finishedWidth(finishedWidth)
{
    setObjectName(QStringLiteral("label_lowResolution"));
    setAlignment(Qt::AlignCenter);
    // The catalogue's words may run long in some languages: wrap, never clip.
    setWordWrap(true);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    setContentsMargins(6, 3, 6, 3);
    // Drawn by paintEvent, not opaque, so the view's visible region, which the crop is taken
    // from, is the same with the hint shown.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    // The viewport, not the view: its place inside the view's frame is known only once the view
    // has laid it out.
    m_viewport->installEventFilter(this);
    showWords(kAtFitWords);
}

// The viewport goes before its sibling the hint, and with it the filter.
LowResolutionHint::~LowResolutionHint() = default;

LowResolutionHint *LowResolutionHint::of(const QGraphicsView *view)
{
    return view->findChild<LowResolutionHint *>(QString(), Qt::FindDirectChildrenOnly);
}

void LowResolutionHint::refresh(const QGraphicsView *view)
{
    if (LowResolutionHint *hint = of(view))
        hint->refresh();
}

void LowResolutionHint::fitted(const QGraphicsView *view, double scale)
{
    if (LowResolutionHint *hint = of(view))
        hint->m_fittedScale = scale;
}

void LowResolutionHint::refresh()
{
    const double across = shownAcross();
    const bool blurred = m_watching && across > 0 && across < leastAcross();
    if (blurred) {
        const bool zoomedIn =
            PictureTurn::scaleOf(m_view->transform()) > m_fittedScale * (1 + kAboveFit);
        showWords(zoomedIn ? kZoomedInWords : kAtFitWords);
    }
    setVisible(blurred);
}

double LowResolutionHint::sharpestScale() const
{
    return m_viewport->width() / leastAcross();
}

// The fewest picture pixels across the window that are not warned about.
double LowResolutionHint::leastAcross() const
{
    return m_finishedWidth * kUnseenStretch;
}

void LowResolutionHint::setWatching(bool watching)
{
    m_watching = watching;
    refresh();
}

bool LowResolutionHint::eventFilter(QObject *watched, QEvent *event)
{
    // The type first, and the viewport as it was when the hint was made: the viewport's last
    // events come while the view around it is already being destroyed.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        watched == m_viewport) {
        place();
        refresh();
    }
    return false;
}

double LowResolutionHint::shownAcross() const
{
    const QGraphicsScene *scene = m_view->scene();
    const double scale = PictureTurn::scaleOf(m_view->transform());
    if (!scene || scale <= 0)
        return 0;
    const QList<QGraphicsItem *> items = scene->items();
    for (const QGraphicsItem *item : items) {
        if (const auto *picture = qgraphicsitem_cast<const QGraphicsPixmapItem *>(item)) {
            // In the picture's own pixels, which the crop is made of, whatever ratio it is
            // tagged with; across the window as the view turns it.
            const int width = PictureTurn::turnedSize(picture->pixmap().size(),
                                                      PictureTurn::quartersOf(m_view))
                                  .width();
            return width > 0 ? std::min(double(width), m_viewport->width() / scale) : 0;
        }
    }
    return 0;
}

void LowResolutionHint::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * ratio).toSize();
    if (m_drawn.size() != device || m_drawn.devicePixelRatio() != ratio) {
        m_drawn = QPixmap(device);
        m_drawn.setDevicePixelRatio(ratio);
        m_drawn.fill(kBackdrop);
        QPainter painter(&m_drawn);
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(contentsRect(), int(alignment()) | Qt::TextWordWrap, text());
    }
    QPainter(this).drawPixmap(0, 0, m_drawn);
}

void LowResolutionHint::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    m_drawn = QPixmap();
}

void LowResolutionHint::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_drawn = QPixmap();
    if (event->type() == QEvent::LanguageChange) {
        const char *words = m_words;
        m_words = nullptr;
        showWords(words);
    }
}

void LowResolutionHint::showWords(const char *id)
{
    if (id == m_words)
        return;
    m_words = id;
    setText(ModuleCatalogue::text(id));
    m_drawn = QPixmap();
    // Other words may take another number of lines.
    place();
}

void LowResolutionHint::place()
{
    const QRect window = m_view->viewport()->geometry();
    const int height = heightForWidth(window.width());
    setGeometry(window.left(), window.bottom() + 1 - height, window.width(), height);
    raise();
}
