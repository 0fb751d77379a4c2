#pragma once

#include <QScrollArea>

class CoverGrid;

/** Keeps the cover grid as wide as the visible area, so that it only ever scrolls vertically. */
class GridScrollArea : public QScrollArea
{
public:
    explicit GridScrollArea(CoverGrid *grid);

protected:
    bool viewportEvent(QEvent *event) override;

private:
    CoverGrid *m_grid;
};
