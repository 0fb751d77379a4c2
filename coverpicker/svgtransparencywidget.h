#pragma once

#include <QString>
#include <QWidget>

/**
 * A see-through overlay that shows one SVG stretched over its whole rectangle and lets every
 * mouse event through to what lies under it.
 */
class SvgTransparencyWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SvgTransparencyWidget(QWidget *parent = nullptr);
    ~SvgTransparencyWidget() override;

    /** The resource path of the SVG to show; takes effect on the next repaint. */
    void setSvgPath(const QString &path);
    QString svgPath() const { return m_svgPath; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_svgPath;
};
