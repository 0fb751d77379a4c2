#pragma once

#include "opaquebackdrop.h"

#include <QLabel>

/**
 * A label that always stretches its picture over its whole rectangle with smooth scaling.
 *
 * Previews are drawn at device-pixel size; this label shows them at its logical size, so they
 * stay sharp on high-density screens. The aspect ratio is not kept, and the label's text, frame,
 * margins and alignment are never painted. With a null picture nothing is painted.
 */
class ImagePreviewLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ImagePreviewLabel(QWidget *parent = nullptr);
    ~ImagePreviewLabel() override;

    /**
     * The flat colour that the widgets beneath show under the whole label; the label then paints
     * it under its picture itself (where the picture is transparent, and all over without a
     * picture) and leaves them out of its repaints. An invalid colour, the default, shows them.
     */
    void setBackdrop(const QColor &colour);
    QColor backdrop() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    OpaqueBackdrop m_backdrop;
};
