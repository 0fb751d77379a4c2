#pragma once

#include <QRect>
#include <QVector>
#include <QWidget>

class PackageChip;
class QScrollBar;

/**
 * The package names above the cover grid, wrapped onto rows at the strip's width. At most two
 * rows show, however many packages there are; the rest scroll into sight by the wheel, the
 * strip's scroll bar or the keyboard, and the chip that takes the focus is scrolled into view.
 * Chips come and change one at a time while packages download: each costs the chips it moves,
 * not the whole strip, and only the chips in sight are painted.
 */
class PackageStrip : public QWidget
{
public:
    PackageStrip();

    /** Makes a chip named @p name at @p index among the chips, shown with the strip. */
    PackageChip *insertChip(int index, const QString &name);
    /** Takes the chip at @p index out of the strip's order; the caller deletes it. */
    PackageChip *takeChip(int index);
    /** The chip at @p index has a new text: it and the chips after it move to fit. */
    void chipChanged(int index);
    int count() const;
    PackageChip *chip(int index) const;
    /** Where @p chip is in the strip's order; -1 when it is not one of its chips. */
    int indexOf(PackageChip *chip) const;
    /** Scrolls the rows so that the chip at @p index is in sight. */
    void scrollToChip(int index);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Places the chips from @p from on, after where the one before ends, at the width the
    // chips have beside the scroll bar when they need it.
    void placeFrom(int from);
    // The height the chips take at @p width, counted no further than one row past the rows
    // that show.
    int boundedHeight(int width) const;
    // The chips' width in a strip @p width wide.
    int chipsWidth(int width) const;
    // The scroll bar's range and place for the chips' height and the strip's size.
    void updateScrolling();
    void scrollToPlace(const QRect &place);

    QWidget *m_rows;    // the chips' parent, as tall as all their rows; moves as they scroll
    QScrollBar *m_bar;  // shown while the rows do not all fit
    QVector<PackageChip *> m_chips;
    QVector<int> m_widths;   // each chip's own width, its size hint's
    QVector<QRect> m_places; // where each chip is in m_rows at m_placedWidth
    int m_placedWidth = -1;
    int m_height = 0;        // what the chips take at m_placedWidth
    int m_wheelRest = 0;     // a touchpad's deltas that do not make a row yet
};
