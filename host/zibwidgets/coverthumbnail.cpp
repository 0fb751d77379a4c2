/*
 * Draws one picture cell as a button. The setters only store state and ask for a repaint when it
 * changes; painting then builds the whole look from the image, the selection, the hover and the
 * focus. The flag for a shown picture is cleared by a new image and set again only once that image
 * has been drawn, so a plain tile leaves it false.
 */
#include "coverthumbnail.h"

#include "coverlibrarylook.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace CoverLibraryLook;

CoverThumbnail::CoverThumbnail(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::ClickFocus); // Tab reaches it through its grid
    // Makes Qt send the hover events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
}

void CoverThumbnail::setImage(const QImage &image)
{
    // The grid sets the image again on each scroll update; equal keys mean the same image data, so
    // the cell neither repaints nor loses its shown state.
    if (image.cacheKey() != m_image.cacheKey()) {
        m_image = image;
        m_pictureShown = false;
        update();
    }
}

void CoverThumbnail::setSelected(bool selected)
{
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

bool CoverThumbnail::isSelected() const
{
    return m_selected;
}

bool CoverThumbnail::pictureShown() const
{
    return m_pictureShown;
}

void CoverThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF cell = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(cell, kCellRadius, kCellRadius);
    painter.setClipPath(shape);

    if (m_image.isNull()) {
        painter.fillRect(cell, track());
    } else {
        // Fill the cell, cutting the picture's overhang equally on both sides.
        const QSizeF picture = m_image.size();
        // The larger ratio leaves no gap: a 400x200 picture in a 130x100 cell gives max(0.325,
        // 0.5) = 0.5, so 260x200 of it is drawn, starting 70 pixels in from the left.
        const double scale =
            std::max(cell.width() / picture.width(), cell.height() / picture.height());
        const QSizeF shown(cell.width() / scale, cell.height() / scale);
        const QRectF source(
            QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
            shown);
        painter.drawImage(cell, m_image, source);
        m_pictureShown = true;
    }

    // Keyboard focus looks the same as hovering.
    const bool hovered = underMouse() || hasFocus();
    if (hovered && !m_selected)
        painter.fillRect(cell, QColor(0, 0, 0, 24));
    painter.setClipping(false);

    if (m_selected) {
        painter.setPen(QPen(accent(), 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the frame's outer edge meets the cell's edge.
        painter.drawRoundedRect(cell.adjusted(1, 1, -1, -1), kCellRadius - 1, kCellRadius - 1);
        const QRectF badge(cell.right() - 22, cell.top() + 6, 16, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent());
        painter.drawEllipse(badge);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {badge.topLeft() + QPointF(4.2, 8.2),
                                badge.topLeft() + QPointF(7.0, 11.0),
                                badge.topLeft() + QPointF(11.8, 5.6)};
        painter.drawPolyline(tick, 3);
    } else {
        painter.setPen(QPen(QColor(0, 0, 0, hovered ? 48 : 28), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), kCellRadius, kCellRadius);
    }
}

bool CoverThumbnail::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}
