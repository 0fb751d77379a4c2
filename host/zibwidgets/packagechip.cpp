/*
 * Draws a pill-shaped, checkable button with a package's name. The width follows the text up to a
 * limit, beyond which painting shortens the name. Colours are chosen at paint time from the
 * checked, hover and focus state.
 */
#include "packagechip.h"

#include "coverlibrarylook.h"

#include <globalstyle.h>

#include <QEvent>
#include <QPainter>

#include <algorithm>

using namespace CoverLibraryLook;

PackageChip::PackageChip(const QString &name, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(name);
    setCheckable(true);
    // Checking one chip unchecks its siblings under the same parent, so callers only set the new
    // one.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    GlobalStyle::getInstance()->applyCurrentFontSize(this, 12, QFont::Normal);
    setToolTip(name);
}

QSize PackageChip::sizeHint() const
{
    // The 2 extra pixels give the text some slack. A 60 pixel name makes a chip 62 + 24 = 86 wide,
    // a 200 pixel name one of 160 + 24 = 184.
    const int textWidth = fontMetrics().horizontalAdvance(text()) + 2;
    return QSize(std::min(textWidth, kMaxChipText) + 2 * kChipPadding, kChipHeight);
}

void PackageChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor(0xF2, 0xF3, 0xF5);
    QColor ink = QColor(0x66, 0x66, 0x66);
    // Checked wins over hover and focus.
    if (isChecked()) {
        fill = accent();
        ink = Qt::white;
    } else if (underMouse() || hasFocus()) {
        fill = QColor(0xE8, 0xE9, 0xEC);
        ink = QColor(0x33, 0x33, 0x33);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setPen(ink);
    const QRect textRect = rect().adjusted(kChipPadding, 0, -kChipPadding, 0);
    painter.drawText(textRect, Qt::AlignCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

bool PackageChip::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}
