#include "imagepreviewlabel.h"

#include <QPainter>

ImagePreviewLabel::ImagePreviewLabel(QWidget *parent)
    : QLabel(parent)
{}

ImagePreviewLabel::~ImagePreviewLabel() = default;

void ImagePreviewLabel::setBackdrop(const QColor &colour)
{
    m_backdrop.set(this, colour);
}

QColor ImagePreviewLabel::backdrop() const
{
    return m_backdrop.colour();
}

bool ImagePreviewLabel::event(QEvent *event)
{
    const bool handled = QLabel::event(event);
    m_backdrop.keep(this, event);
    return handled;
}

void ImagePreviewLabel::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    m_backdrop.fill(painter, this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the label's rectangle decides the drawn size, whatever the picture's own device pixel
    // ratio: the rectangle-to-rectangle overload ignores it.
    const QPixmap picture = pixmap(Qt::ReturnByValue);
    if (!picture.isNull())
        painter.drawPixmap(rect(), picture);
}
