#include "covergrid.h"

#include "coverlibrarylook.h"
#include "coverthumbnail.h"

#include <algorithm>
#include <cmath>

using namespace CoverLibraryLook;

void CoverGrid::setCells(const QVector<CoverThumbnail *> &cells, double aspect)
{
    m_cells = cells;
    m_aspect = aspect;
    relayout(width());
}

void CoverGrid::relayout(int width)
{
    const int inner = std::max(1, width - kGridRightPadding);
    const int columns = std::max(1, (inner + kCellGap) / (kMinCellWidth + kCellGap));
    const int cellWidth = std::max(1, (inner - kCellGap * (columns - 1)) / columns);
    const int cellHeight = std::max(1, int(std::lround(cellWidth / m_aspect)));
    for (int i = 0; i < m_cells.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        m_cells[i]->setGeometry(column * (cellWidth + kCellGap), row * (cellHeight + kCellGap),
                                cellWidth, cellHeight);
    }
    const int rows = (m_cells.size() + columns - 1) / columns;
    const int height = rows > 0 ? rows * cellHeight + (rows - 1) * kCellGap : 0;
    resize(width, height + kGridBottomPadding);
}
