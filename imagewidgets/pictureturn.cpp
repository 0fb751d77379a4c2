#include "pictureturn.h"

#include "modulecatalogue.h"
#include "turnbutton.h"

#include <QEvent>
#include <QGraphicsView>

#include <cmath>

namespace {

// From the viewport's corner: clear of the rounded corner it is cut with.
constexpr int kButtonMargin = 6;

// Any number of quarter turns, negative ones counter-clockwise, as 0 to 3 clockwise.
int clockwise(int quarters)
{
    return ((quarters % 4) + 4) % 4;
}

} // namespace

PictureTurn::PictureTurn(QGraphicsView *view)
    : QObject(view)
    , m_view(view)
{
    m_button = new TurnButton(view);
    m_button->setObjectName(QStringLiteral("turnButton"));
    m_button->setToolTip(ModuleCatalogue::text("ID_CropView_RotateRight"));
    m_button->setAccessibleName(ModuleCatalogue::text("ID_CropView_RotateRight"));
    m_button->hide();
    connect(m_button, &QAbstractButton::clicked, this, [this] { emit turnRequested(1); });
    // The viewport's own moves and resizes: the view's come before it lays the viewport out.
    m_viewport = view->viewport();
    m_viewport->installEventFilter(this);
}

PictureTurn::~PictureTurn() = default;

PictureTurn *PictureTurn::of(const QGraphicsView *view)
{
    return view ? view->findChild<PictureTurn *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

int PictureTurn::quartersOf(const QGraphicsView *view)
{
    const PictureTurn *turn = of(view);
    return turn ? turn->quarters() : 0;
}

void PictureTurn::setQuarters(int quarters)
{
    m_quarters = clockwise(quarters);
    m_aimed = false;
}

void PictureTurn::setOffered(bool offered)
{
    m_offered = offered;
    m_button->setVisible(offered);
    if (offered)
        place();
}

QAbstractButton *PictureTurn::button() const
{
    return m_button;
}

void PictureTurn::paintButtonOver(const QGraphicsView *view, QPainter &painter)
{
    if (PictureTurn *turn = of(view))
        turn->m_button->paintOver(painter, *view->viewport());
}

PictureTurn::Aim PictureTurn::aimFor(const Aim &shown, const QPoint &scroll, double scale) const
{
    return m_aimed && scroll == m_scroll && scale == m_scale ? m_aim : shown;
}

void PictureTurn::aimed(const Aim &aim, const QPoint &scroll, double scale)
{
    m_aim = aim;
    m_scroll = scroll;
    m_scale = scale;
    m_aimed = true;
}

QTransform PictureTurn::rotation(int quarters)
{
    // Exact, unlike QTransform::rotate() through sines for angles it does not special-case.
    switch (clockwise(quarters)) {
    case 1:
        return QTransform(0, 1, -1, 0, 0, 0);
    case 2:
        return QTransform(-1, 0, 0, -1, 0, 0);
    case 3:
        return QTransform(0, -1, 1, 0, 0, 0);
    default:
        return QTransform();
    }
}

double PictureTurn::scaleOf(const QTransform &transform)
{
    return std::hypot(transform.m11(), transform.m12());
}

QSize PictureTurn::turnedSize(const QSize &size, int quarters)
{
    return quarters % 2 ? size.transposed() : size;
}

QSizeF PictureTurn::turnedSize(const QSizeF &size, int quarters)
{
    return quarters % 2 ? size.transposed() : size;
}

QImage PictureTurn::turned(const QImage &picture, int quarters)
{
    if (picture.isNull() || clockwise(quarters) == 0)
        return picture;
    // A quarter turn moves whole pixels: no filtering, nothing blurred.
    return picture.transformed(rotation(quarters), Qt::FastTransformation);
}

QPixmap PictureTurn::turned(const QPixmap &picture, int quarters)
{
    if (picture.isNull() || clockwise(quarters) == 0)
        return picture;
    return QPixmap::fromImage(turned(picture.toImage(), quarters));
}

bool PictureTurn::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the viewport's last events come while the view is being destroyed.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        watched == m_viewport && m_offered)
        place();
    return false;
}

void PictureTurn::place()
{
    if (!m_view || !m_viewport)
        return;
    // Top right of the viewport, over the shade outside the crop window; the view's bottom
    // edge holds the low-resolution hint.
    const QRect viewport = m_viewport->geometry();
    m_button->move(viewport.right() + 1 - kButtonMargin - m_button->width(),
                   viewport.top() + kButtonMargin);
    m_button->raise();
}
