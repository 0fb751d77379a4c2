#pragma once

#include "opaquebackdrop.h"
#include "shademask.h"

#include <QLabel>
#include <QVector>

/**
 * The live camera image, drawn unscaled from the top left corner under a translucent shade that
 * leaves a clear window of the avatar's shape: a rounded square for square avatars, a circle for
 * circular avatars and square covers, none (all shaded) for any other type.
 */
class CameraLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CameraLabel(QWidget *parent = nullptr);
    ~CameraLabel() override;

    /** Chooses the window's shape (an AvatarType value); takes effect on the next repaint. */
    void setAvatarType(int avatarType);

    /**
     * The flat colour that the widgets beneath show under the whole label; the label then paints
     * it into its rounded corners itself and leaves them out of its repaints, once per frame. An
     * invalid colour, the default, shows them.
     */
    void setBackdrop(const QColor &colour);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPainterPath roundedClip() const;
    void paintOnBackdrop(QPainter &painter, const QPixmap &frame);
    void paintShade(QPainter &painter);
    void updateCorners(qreal ratio);

    OpaqueBackdrop m_backdrop;
    // The device pixels that the rounded clip leaves out, row by row, for the label's size at a
    // device pixel ratio; empty where the clip covers some pixels only in part.
    QVector<QRect> m_corners;
    QSize m_cornersSize;
    qreal m_cornersRatio = 0;
    int m_avatarType = 1;
    // The shade is rebuilt only when the label's rectangle changes, not for every frame.
    ShadeMask m_shade;
};
