#pragma once

#include <QComboBox>

class QCustomComboBox : public QComboBox
{
    Q_OBJECT

public:
    // The form builds the box with its parent alone and relies on it being built with true: the
    // flag's default is that true.
    explicit QCustomComboBox(QWidget *parent, bool flag = true);

    void setPopupOffset(const QPoint &offset);

    void showPopup() override;
    void hidePopup() override;

    virtual void setPopupWidth(int width);
    virtual void setPopupHeight(int height);
    virtual void calcPopupSize();
};
