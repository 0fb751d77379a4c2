#include "covergrid.h"

#include "coverlibrarylook.h"
#include "coverthumbnail.h"
#include "thumbnaildecoder.h"

#include <QApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace CoverLibraryLook;

CoverGrid::CoverGrid(ThumbnailDecoder *decoder, QWidget *parent)
    : QWidget(parent)
    , m_decoder(decoder)
{
    connect(m_decoder, &ThumbnailDecoder::decoded, this, &CoverGrid::showThumbnails);
    // Cells are made and reused as the grid scrolls, so the window's focus chain can't hold them
    // in picture order: Tab stops at the grid, which hands the focus on to a picture in sight.
    setFocusPolicy(Qt::TabFocus);
}

CoverGrid::~CoverGrid() = default;

void CoverGrid::setPictures(const QVector<CoverEntry> &pictures, double aspect)
{
    // A cell stays where its picture keeps its place (more pictures of the package arrived), so
    // that it keeps the focus and shows no gap; any other goes back to the spares, since its
    // index may now stand for another picture.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (it.key() < pictures.size() &&
            pictures.at(it.key()).path == m_pictures.at(it.key()).path) {
            ++it;
        } else {
            retire(it.value());
            it = m_cells.erase(it);
        }
    }
    m_pictures = pictures;
    m_aspect = aspect;
    relayout(width());
}

void CoverGrid::relayout(int width)
{
    const int inner = std::max(1, width - kGridRightPadding);
    m_columns = std::max(1, (inner + kCellGap) / (kMinCellWidth + kCellGap));
    m_cellWidth = std::max(1, (inner - kCellGap * (m_columns - 1)) / m_columns);
    m_cellHeight = std::max(1, int(std::lround(m_cellWidth / m_aspect)));
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        it.value()->setGeometry(cellRect(it.key()));
    const int rowCount = (m_pictures.size() + m_columns - 1) / m_columns;
    const int height = rowCount > 0 ? rowCount * m_cellHeight + (rowCount - 1) * kCellGap : 0;
    resize(width, height + kGridBottomPadding);
    updateCells();
}

void CoverGrid::setSelected(int index)
{
    m_selected = index;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        it.value()->setSelected(it.key() == m_selected);
}

CoverThumbnail *CoverGrid::cell(int index) const
{
    return m_cells.value(index);
}

void CoverGrid::moveEvent(QMoveEvent *event)
{
    // The scroll area scrolls by moving the grid inside its viewport.
    QWidget::moveEvent(event);
    updateCells();
}

QRect CoverGrid::cellRect(int index) const
{
    const int row = index / m_columns;
    const int column = index % m_columns;
    return QRect(column * (m_cellWidth + kCellGap), row * (m_cellHeight + kCellGap), m_cellWidth,
                 m_cellHeight);
}

QPair<int, int> CoverGrid::rows(int top, int bottom) const
{
    const int pitch = m_cellHeight + kCellGap;
    const int lastRow = (m_pictures.size() - 1) / m_columns;
    return {std::clamp(top / pitch, 0, std::max(0, lastRow)),
            std::clamp(bottom / pitch, 0, std::max(0, lastRow))};
}

void CoverGrid::updateCells()
{
    if (m_pictures.isEmpty())
        return;
    // In sight: the band of the grid that the viewport shows; a grid on its own shows it all.
    const QWidget *viewport = parentWidget();
    const int top = viewport ? std::max(0, -y()) : 0;
    const int bottom = viewport ? top + viewport->height() : height();
    const QPair<int, int> shown = rows(top, bottom);
    const int first = shown.first * m_columns;
    const int last = std::min<int>(m_pictures.size() - 1, (shown.second + 1) * m_columns - 1);

    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (it.key() < first || it.key() > last) {
            retire(it.value());
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }

    QStringList wanted;
    for (int index = first; index <= last; ++index) {
        const CoverEntry &picture = m_pictures.at(index);
        CoverThumbnail *cell = m_cells.value(index);
        if (!cell) {
            if (m_spare.isEmpty()) {
                cell = new CoverThumbnail(this);
                connect(cell, &QAbstractButton::clicked, this, [this, cell] {
                    const int index = m_cells.key(cell, -1);
                    if (index >= 0)
                        emit picked(index);
                });
            } else {
                cell = m_spare.takeLast();
            }
            const QString name = QFileInfo(picture.path).completeBaseName();
            cell->setObjectName(QStringLiteral("cover_%1").arg(index));
            cell->setToolTip(name);
            cell->setAccessibleName(name);
            cell->setGeometry(cellRect(index));
            cell->setSelected(index == m_selected);
            m_cells.insert(index, cell);
            cell->show();
        }
        const QImage image =
            picture.thumbnail.isNull() ? m_decoder->thumbnail(picture.path) : picture.thumbnail;
        cell->setImage(image);
        if (image.isNull())
            wanted.append(picture.path);
    }

    // Then a screen ahead each way, below first: lists are mostly read downwards.
    const int screenRows = std::max(1, (bottom - top) / (m_cellHeight + kCellGap) + 1);
    const auto want = [this, &wanted](int fromRow, int toRow) {
        const int from = std::max(0, fromRow) * m_columns;
        const int to = std::min<int>(m_pictures.size(), (toRow + 1) * m_columns);
        for (int index = from; index < to; ++index) {
            if (m_pictures.at(index).thumbnail.isNull())
                wanted.append(m_pictures.at(index).path);
        }
    };
    want(shown.second + 1, shown.second + screenRows);
    want(shown.first - screenRows, shown.first - 1);
    m_decoder->want(wanted);
}

void CoverGrid::retire(CoverThumbnail *cell)
{
    if (cell->hasFocus())
        setFocus(Qt::OtherFocusReason); // the focus stays in the grid, not on a reused cell
    // Nameless while spare: the names of the cells in sight are what finds a picture's cell.
    cell->hide();
    cell->setObjectName(QString());
    cell->setToolTip(QString());
    cell->setAccessibleName(QString());
    cell->setImage(QImage());
    m_spare.append(cell);
}

void CoverGrid::showThumbnails(const QStringList &paths)
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const CoverEntry &picture = m_pictures.at(it.key());
        if (picture.thumbnail.isNull() && paths.contains(picture.path))
            it.value()->setImage(m_decoder->thumbnail(picture.path));
    }
}

bool CoverGrid::focusNextPrevChild(bool next)
{
    // Only the cells in sight exist, so the tab order over the pictures is kept here, by index.
    if (QApplication::focusWidget() == this && !m_cells.isEmpty()) {
        // The focus fell back here when its cell scrolled away: on to the pictures in sight.
        focusPicture(firstInSight(), Qt::TabFocusReason);
        return true;
    }
    auto *focused = dynamic_cast<CoverThumbnail *>(QApplication::focusWidget());
    const int index = focused ? m_cells.key(focused, -1) : -1;
    const int target = index + (next ? 1 : -1);
    if (index < 0 || target < 0 || target >= m_pictures.size()) {
        // Out of the grid: to the first widget of the focus chain that is not one of ours.
        QWidget *other = this;
        do {
            other = next ? other->nextInFocusChain() : other->previousInFocusChain();
        } while (other != this && (isAncestorOf(other) || !(other->focusPolicy() & Qt::TabFocus) ||
                                   !other->isVisibleTo(window()) || !other->isEnabled()));
        if (other == this)
            return false;
        other->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    focusPicture(target, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void CoverGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_cells.isEmpty())
        return;
    if (event->reason() == Qt::TabFocusReason)
        focusPicture(firstInSight(), Qt::TabFocusReason);
    else if (event->reason() == Qt::BacktabFocusReason)
        focusPicture(lastInSight(), Qt::BacktabFocusReason);
}

int CoverGrid::firstInSight() const
{
    const QList<int> shown = m_cells.keys();
    return *std::min_element(shown.begin(), shown.end());
}

int CoverGrid::lastInSight() const
{
    const QList<int> shown = m_cells.keys();
    return *std::max_element(shown.begin(), shown.end());
}

void CoverGrid::focusPicture(int index, Qt::FocusReason reason)
{
    const QRect rect = cellRect(index);
    if (auto *area = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget()
                                                                : nullptr)) {
        QScrollBar *bar = area->verticalScrollBar();
        const int shown = area->viewport()->height();
        if (rect.top() < bar->value())
            bar->setValue(rect.top());
        else if (rect.bottom() >= bar->value() + shown)
            bar->setValue(rect.bottom() + 1 - shown);
    }
    updateCells();
    if (CoverThumbnail *cell = m_cells.value(index))
        cell->setFocus(reason);
}
