#include "packagestrip.h"

#include "coverlibrarylook.h"
#include "packagechip.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

using namespace CoverLibraryLook;

namespace {

constexpr int kAvatarMakerWidth = 290; // the library page's width in the avatar maker
constexpr int kRowStep = kChipHeight + kChipGap;
// Two rows: more would take the grid's room, in the cover picker's fixed panel all of it.
constexpr int kShownHeight = 2 * kChipHeight + kChipGap;
constexpr int kBarWidth = 6;
constexpr int kBarSpace = kBarWidth + 4; // the bar and its gap to the chips
constexpr int kWheelNotch = 120;         // a mouse wheel's step, in eighths of a degree

// Where a chip @p chipWidth wide goes at @p width, after the chip at @p previous (none when
// null).
QRect nextPlace(const QRect *previous, int chipWidth, int width)
{
    const QSize size(std::min(chipWidth, std::max(1, width)), kChipHeight);
    if (!previous)
        return QRect(QPoint(0, 0), size);
    const int x = previous->right() + 1 + kChipGap;
    if (x + size.width() > width)
        return QRect(QPoint(0, previous->bottom() + 1 + kChipGap), size);
    return QRect(QPoint(x, previous->top()), size);
}

} // namespace

PackageStrip::PackageStrip()
    : m_rows(new QWidget(this))
    , m_bar(new QScrollBar(Qt::Vertical, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The bar is for the mouse: the keyboard scrolls by moving among the chips.
    m_bar->setFocusPolicy(Qt::NoFocus);
    m_bar->setSingleStep(kRowStep);
    m_bar->setStyleSheet(scrollBarStyle(kChipHeight / 2));
    m_bar->hide();
    m_bar->installEventFilter(this);
    connect(m_bar, &QScrollBar::valueChanged, m_rows, [this](int value) { m_rows->move(0, -value); });
}

PackageChip *PackageStrip::insertChip(int index, const QString &name)
{
    auto *chip = new PackageChip(name, m_rows);
    chip->installEventFilter(this);
    m_chips.insert(index, chip);
    m_widths.insert(index, chip->sizeHint().width());
    m_places.insert(index, QRect());
    // A child made under rows that are already shown stays hidden until it is shown itself;
    // under a hidden strip this only lets it appear with the strip.
    chip->show();
    placeFrom(index);
    return chip;
}

PackageChip *PackageStrip::takeChip(int index)
{
    PackageChip *chip = m_chips.takeAt(index);
    chip->removeEventFilter(this);
    m_widths.remove(index);
    m_places.remove(index);
    placeFrom(index);
    return chip;
}

void PackageStrip::chipChanged(int index)
{
    m_widths[index] = m_chips.at(index)->sizeHint().width();
    placeFrom(index);
}

int PackageStrip::count() const
{
    return m_chips.size();
}

PackageChip *PackageStrip::chip(int index) const
{
    return m_chips.at(index);
}

int PackageStrip::indexOf(PackageChip *chip) const
{
    return m_chips.indexOf(chip);
}

void PackageStrip::scrollToChip(int index)
{
    scrollToPlace(m_places.at(index));
}

bool PackageStrip::hasHeightForWidth() const
{
    return true;
}

int PackageStrip::heightForWidth(int width) const
{
    return std::min(boundedHeight(width), kShownHeight);
}

QSize PackageStrip::sizeHint() const
{
    return QSize(kMinCellWidth, heightForWidth(kAvatarMakerWidth));
}

void PackageStrip::resizeEvent(QResizeEvent *)
{
    // Only a new width moves chips; a new height only changes how far the rows scroll.
    if (chipsWidth(width()) != m_placedWidth)
        placeFrom(0);
    else
        updateScrolling();
}

void PackageStrip::wheelEvent(QWheelEvent *event)
{
    if (!m_bar->isVisible()) {
        event->ignore();
        return;
    }
    // A row a notch, whatever the desktop's lines per notch: the strip shows only two. A
    // touchpad's small deltas add up to rows.
    const QPoint angle = event->angleDelta();
    m_wheelRest += angle.y() != 0 ? angle.y() : angle.x();
    const int rows = m_wheelRest / kWheelNotch;
    m_wheelRest -= rows * kWheelNotch;
    m_bar->setValue(m_bar->value() - rows * kRowStep);
    event->accept();
}

bool PackageStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bar && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    // Tab, the arrow keys or a host's shortcut: the chip that takes the focus is put in sight.
    if (event->type() == QEvent::FocusIn && watched != m_bar)
        scrollToPlace(static_cast<QWidget *>(watched)->geometry());
    return QWidget::eventFilter(watched, event);
}

void PackageStrip::placeFrom(int from)
{
    const int placeWidth = chipsWidth(width());
    const bool sameWidth = m_placedWidth == placeWidth;
    if (!sameWidth) {
        m_placedWidth = placeWidth;
        from = 0;
    }
    for (int i = from; i < m_chips.size(); ++i) {
        const QRect place =
            nextPlace(i > 0 ? &m_places.at(i - 1) : nullptr, m_widths.at(i), m_placedWidth);
        // Where a chip stays, so do the ones after it.
        if (sameWidth && i > from && place == m_places.at(i))
            break;
        m_places[i] = place;
        m_chips.at(i)->setGeometry(place);
    }
    const int height = m_places.isEmpty() ? 0 : m_places.last().bottom() + 1;
    const bool shownChanged = std::min(height, kShownHeight) != std::min(m_height, kShownHeight);
    m_height = height;
    updateScrolling();
    // Past two rows the strip keeps its height: more chips cost no layout of the window.
    if (shownChanged)
        updateGeometry();
}

int PackageStrip::boundedHeight(int width) const
{
    QRect last;
    for (int i = 0; i < m_widths.size() && last.top() < kShownHeight; ++i)
        last = nextPlace(i > 0 ? &last : nullptr, m_widths.at(i), width);
    return m_widths.isEmpty() ? 0 : last.bottom() + 1;
}

int PackageStrip::chipsWidth(int width) const
{
    return boundedHeight(width) > kShownHeight ? std::max(1, width - kBarSpace) : width;
}

void PackageStrip::updateScrolling()
{
    const bool scrolls = m_height > kShownHeight;
    m_bar->setRange(0, scrolls ? std::max(0, m_height - height()) : 0);
    m_bar->setPageStep(std::max(1, height()));
    m_bar->setGeometry(width() - kBarWidth, 0, kBarWidth, height());
    m_bar->setVisible(scrolls);
    m_rows->setGeometry(0, -m_bar->value(), m_placedWidth, m_height);
}

void PackageStrip::scrollToPlace(const QRect &place)
{
    if (place.top() < m_bar->value())
        m_bar->setValue(place.top());
    else if (place.bottom() + 1 > m_bar->value() + height())
        m_bar->setValue(place.bottom() + 1 - height());
}
