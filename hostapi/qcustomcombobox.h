#pragma once

#include <zibwidgets_export.h>

#include <QComboBox>
#include <QPoint>

/** A combo box that places and sizes its own popup list. */
class ZIBWIDGETS_EXPORT QCustomComboBox : public QComboBox
{
    Q_OBJECT

public:
    /** @p customPopup true: the popup gets the width, height and offset set here. */
    explicit QCustomComboBox(QWidget *parent = nullptr, bool customPopup = true);
    ~QCustomComboBox() override;

    /** Offset of the popup from the box's bottom-left corner, in logical pixels. */
    void setPopupOffset(const QPoint &offset);

    void showPopup() override;
    void hidePopup() override;

    /** Popup width in logical pixels; 0 follows the box. */
    virtual void setPopupWidth(int width);
    /** Popup height in logical pixels; 0 fits the visible items. */
    virtual void setPopupHeight(int height);
    /** The size the popup gets when it opens. */
    virtual QSize calcPopupSize();

private:
    bool m_customPopup = true;
    QPoint m_popupOffset;
    int m_popupWidth = 0;
    int m_popupHeight = 0;
};
