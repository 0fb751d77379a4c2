/*
 * Paints and sizes the rows of the camera combo box's popup from each item's display text; the
 * device key kept in Qt::UserRole is not drawn.
 */
#include "cameraitem.h"

#include <QPainter>

namespace {

constexpr int kTextIndent = 2;

} // namespace

CameraItem::CameraItem(QObject *parent)
    : QStyledItemDelegate(parent)
{}

CameraItem::~CameraItem() = default;

void CameraItem::paint(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const
{
    // The view paints its other rows with this painter too, so the font and pen set below must not
    // outlast the call.
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(QColor(QStringLiteral("#666")));
    // Filled before the text, which the band would otherwise cover.
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, QColor(QStringLiteral("#ECECEC")));
    painter->drawText(option.rect.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize CameraItem::sizeHint(const QStyleOptionViewItem & /*option*/,
                           const QModelIndex & /*index*/) const
{
    // The width repeats kCameraPopupWidth in makeavatarwidget.cpp; change both together.
    return QSize(221, 24);
}
