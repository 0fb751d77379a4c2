#pragma once

#include <QVector>
#include <QWidget>

class PackageChip;

/** The package names above the cover grid, wrapped onto as many rows as the width needs. */
class PackageStrip : public QWidget
{
public:
    PackageStrip();

    /**
     * Places @p chips, which are children of this strip, in their order, and shows them with
     * the strip, whenever they were made.
     */
    void setChips(const QVector<PackageChip *> &chips);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The height the chips take at @p width; moves them there when @p move is set.
    int place(int width, bool move = true) const;

    QVector<PackageChip *> m_chips;
};
