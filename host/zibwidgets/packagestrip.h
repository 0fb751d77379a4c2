#pragma once

#include <QRect>
#include <QVector>
#include <QWidget>

class PackageChip;

/**
 * The package names above the cover grid, wrapped onto as many rows as the width needs. Chips
 * come and change one at a time while packages download: each costs the chips it moves, not
 * the whole strip.
 */
class PackageStrip : public QWidget
{
public:
    PackageStrip();

    /**
     * Places @p chip, a child of this strip, at @p index among the chips, and shows it with the
     * strip, whenever it was made.
     */
    void insertChip(int index, PackageChip *chip);
    /** Takes the chip at @p index out of the strip's order; the caller deletes it. */
    PackageChip *takeChip(int index);
    /** The chip at @p index has a new text: it and the chips after it move to fit. */
    void chipChanged(int index);
    int count() const;
    PackageChip *chip(int index) const;
    /** Where @p chip is in the strip's order; -1 when it is not one of its chips. */
    int indexOf(PackageChip *chip) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the chips from @p from on at the strip's width, after where the one before ends.
    void placeFrom(int from);
    // The height that the chips take at @p width.
    int heightFor(int width) const;

    QVector<PackageChip *> m_chips;
    QVector<int> m_widths;   // each chip's own width, its size hint's
    QVector<QRect> m_places; // where each chip is at m_placedWidth
    int m_placedWidth = -1;
    int m_height = 0; // what the chips take at m_placedWidth
};
