#pragma once

#include <zibwidgets_export.h>

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

/**
 * One picture of the cover library grid: the thumbnail filling a rounded cell, a green frame
 * and check mark when selected. Internal to the widget kit; exported for its tests.
 */
class ZIBWIDGETS_EXPORT CoverThumbnail : public QAbstractButton
{
public:
    CoverThumbnail(const QImage &image, QWidget *parent);

    /** Marks the cell as the picked cover; repaints only when the mark changes. */
    void setSelected(bool selected);
    bool isSelected() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QPixmap m_pixmap;
    bool m_selected = false;
};
