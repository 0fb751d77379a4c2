#pragma once

#include <zibwidgets_export.h>

#include <QVector>
#include <QWidget>

class CoverThumbnail;

/**
 * Places the cover library's thumbnails in as many columns as the width allows (cells at least
 * 130 pixels wide, 12 apart), each cell of the package's picture shape. Internal to the widget
 * kit; exported for its tests.
 */
class ZIBWIDGETS_EXPORT CoverGrid : public QWidget
{
public:
    /** Lays out @p cells, children of this grid, with cells of width ÷ height @p aspect. */
    void setCells(const QVector<CoverThumbnail *> &cells, double aspect);
    /** Lays the cells out for @p width and takes the height they need. */
    void relayout(int width);

private:
    QVector<CoverThumbnail *> m_cells;
    double m_aspect = 1.0;
};
