#pragma once

#include <QAccessibleWidget>

class QGraphicsView;

/**
 * What a screen reader hears of a crop view: the generic widget's name, description and
 * focus, with the picture's zoom as its value, in percent of the picture's own size.
 */
class CropViewAccessible : public QAccessibleWidget
{
public:
    explicit CropViewAccessible(QGraphicsView *view);
    ~CropViewAccessible() override;

    QString text(QAccessible::Text t) const override;

    /**
     * Makes every crop view marked by markView() answer with this class; once per process,
     * and only for marked views, so that other graphics views of the host keep theirs.
     */
    static void install();
    static void markView(QGraphicsView *view);

    /** Tells a running screen reader that the zoom of @p view changed. */
    static void zoomChanged(QGraphicsView *view);

private:
    QGraphicsView *view() const;
};
