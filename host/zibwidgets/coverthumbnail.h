#pragma once

#include <QAbstractButton>
#include <QImage>

/**
 * One cell of the cover library grid: the thumbnail filling a rounded cell (a plain tile until
 * it is decoded), a green frame and check mark when selected. The grid reuses cells for other
 * pictures as it scrolls. Internal to the widget kit.
 */
class CoverThumbnail : public QAbstractButton
{
    Q_OBJECT
    /**
     * Whether the cell has its picture and has painted it since it got it: what a user sees,
     * where a set picture may still wait for the next paint.
     */
    Q_PROPERTY(bool pictureShown READ pictureShown)

public:
    explicit CoverThumbnail(QWidget *parent);

    /** The picture shown, in device pixels; a null image shows the plain tile. */
    void setImage(const QImage &image);

    /** Marks the cell as the picked cover; repaints only when the mark changes. */
    void setSelected(bool selected);
    bool isSelected() const;

    bool pictureShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QImage m_image;
    bool m_selected = false;
    bool m_pictureShown = false;
};
