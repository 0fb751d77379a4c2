#pragma once

#include <QStyledItemDelegate>

/**
 * Draws one camera of the camera list: its name in small grey text, on a light grey band while
 * the mouse is over it. No selection highlight, focus frame or icon.
 */
class CameraItem : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CameraItem(QObject *parent = nullptr);
    ~CameraItem() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    /** 221 × 24 logical pixels for every item, the width of the list. */
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
