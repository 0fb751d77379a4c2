#include "packagestrip.h"

#include "coverlibrarylook.h"
#include "packagechip.h"

#include <QResizeEvent>

#include <algorithm>

using namespace CoverLibraryLook;

namespace {

constexpr int kAvatarMakerWidth = 290; // the library page's width in the avatar maker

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
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PackageStrip::insertChip(int index, PackageChip *chip)
{
    m_chips.insert(index, chip);
    m_widths.insert(index, chip->sizeHint().width());
    m_places.insert(index, QRect());
    // A child made under a strip that is already shown stays hidden until it is shown itself;
    // under a hidden strip this only lets it appear with the strip.
    chip->show();
    placeFrom(index);
}

PackageChip *PackageStrip::takeChip(int index)
{
    PackageChip *chip = m_chips.takeAt(index);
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

bool PackageStrip::hasHeightForWidth() const
{
    return true;
}

int PackageStrip::heightForWidth(int width) const
{
    return width == m_placedWidth ? m_height : heightFor(width);
}

QSize PackageStrip::sizeHint() const
{
    return QSize(kMinCellWidth, heightForWidth(kAvatarMakerWidth));
}

void PackageStrip::resizeEvent(QResizeEvent *event)
{
    // Only a new width moves chips: the strip grows in height with every row it gains.
    if (event->size().width() != m_placedWidth)
        placeFrom(0);
}

void PackageStrip::placeFrom(int from)
{
    const bool sameWidth = m_placedWidth == width();
    if (!sameWidth) {
        m_placedWidth = width();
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
    if (height != m_height) {
        m_height = height;
        updateGeometry();
    }
}

int PackageStrip::heightFor(int width) const
{
    QRect last;
    for (int i = 0; i < m_widths.size(); ++i)
        last = nextPlace(i > 0 ? &last : nullptr, m_widths.at(i), width);
    return m_widths.isEmpty() ? 0 : last.bottom() + 1;
}
