#pragma once

#include <QWidget>

/** The frame around the local page's crop view: a dashed grey border while the page is empty. */
class DashedBorderWidget : public QWidget
{
public:
    explicit DashedBorderWidget(QWidget *parent = nullptr);
    ~DashedBorderWidget() override;

    /** Whether the white ground and the dashed border are drawn; repaints. */
    void setShowBorder(bool show);
    bool showsBorder() const { return m_showBorder; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showBorder = true;
};
