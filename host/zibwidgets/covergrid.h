#pragma once

#include "coverpackageloader.h"

#include <QHash>
#include <QVector>
#include <QWidget>

class CoverThumbnail;
class ThumbnailDecoder;

/**
 * The cover library's pictures in as many columns as the width allows (cells at least 130
 * pixels wide, 12 apart), each cell of the package's picture shape. The grid is as tall as all
 * its rows, but only the rows in sight of its viewport have cell widgets, named "cover_<index>"
 * and reused as it scrolls; thumbnails are asked of the decoder for those rows and a screen
 * beyond each side. Internal to the widget kit.
 */
class CoverGrid : public QWidget
{
    Q_OBJECT

public:
    /** Thumbnails come from, and are asked of, @p decoder, which outlives the grid's use. */
    explicit CoverGrid(ThumbnailDecoder *decoder, QWidget *parent = nullptr);
    ~CoverGrid() override;

    /**
     * Shows @p pictures in cells of width ÷ height @p aspect. A picture's own thumbnail, when it
     * has one, is shown instead of asking the decoder.
     */
    void setPictures(const QVector<CoverEntry> &pictures, double aspect);
    /** Lays the cells out for @p width and takes the height they need. */
    void relayout(int width);
    /** Frames the picture at @p index as the pick; -1 frames none. */
    void setSelected(int index);

    /** The cell showing the picture at @p index; null while it is out of sight. */
    CoverThumbnail *cell(int index) const;

signals:
    /** The cell of the picture at @p index was clicked. */
    void picked(int index);

protected:
    void moveEvent(QMoveEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QRect cellRect(int index) const;
    /** The first and last row that the viewport's band from @p top to @p bottom touches. */
    QPair<int, int> rows(int top, int bottom) const;
    void updateCells();
    /** Hides @p cell and keeps it for another picture. */
    void retire(CoverThumbnail *cell);
    void showThumbnails(const QStringList &paths);
    // The first and last picture with a cell; only while there are cells.
    int firstInSight() const;
    int lastInSight() const;
    void focusPicture(int index, Qt::FocusReason reason);

    ThumbnailDecoder *m_decoder;
    QVector<CoverEntry> m_pictures;
    double m_aspect = 1.0;
    int m_columns = 1;
    int m_cellWidth = 1;
    int m_cellHeight = 1;
    int m_selected = -1;
    QHash<int, CoverThumbnail *> m_cells; // by picture index
    QVector<CoverThumbnail *> m_spare;
};
