#pragma once

#include "avatarkit_export.h"

#include <QLabel>

/**
 * A label that always stretches its picture over its whole rectangle with smooth scaling.
 *
 * Previews are drawn at device-pixel size; this label shows them at its logical size, so they
 * stay sharp on high-density screens. The aspect ratio is not kept, and the label's text, frame,
 * margins and alignment are never painted. With a null picture nothing is painted.
 */
class AVATARKIT_EXPORT ImagePreviewLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ImagePreviewLabel(QWidget *parent = nullptr);
    ~ImagePreviewLabel() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
