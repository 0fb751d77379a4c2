#include "packagestrip.h"

#include "coverlibrarylook.h"
#include "packagechip.h"

#include <algorithm>

using namespace CoverLibraryLook;

namespace {
constexpr int kAvatarMakerWidth = 290; // the library page's width in the avatar maker
}

PackageStrip::PackageStrip()
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PackageStrip::setChips(const QVector<PackageChip *> &chips)
{
    m_chips = chips;
    // A child made under a strip that is already shown stays hidden until it is shown itself;
    // under a hidden strip this only lets it appear with the strip.
    for (PackageChip *chip : chips)
        chip->show();
    updateGeometry();
    place(width());
}

bool PackageStrip::hasHeightForWidth() const
{
    return true;
}

int PackageStrip::heightForWidth(int width) const
{
    return place(width, false);
}

QSize PackageStrip::sizeHint() const
{
    return QSize(kMinCellWidth, heightForWidth(kAvatarMakerWidth));
}

void PackageStrip::resizeEvent(QResizeEvent *)
{
    place(width());
}

int PackageStrip::place(int width, bool move) const
{
    int x = 0;
    int y = 0;
    for (PackageChip *chip : m_chips) {
        const QSize size(std::min(chip->sizeHint().width(), std::max(1, width)), kChipHeight);
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        if (move)
            chip->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + kChipGap;
    }
    return m_chips.isEmpty() ? 0 : y + kChipHeight;
}
