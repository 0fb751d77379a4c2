/*
 * Reports a marked crop view's zoom to assistive technology as its value. Qt asks the installed
 * factory for an interface, and the factory answers only for views carrying the mark property;
 * text() then gives the percentage on request, and zoomChanged() announces it on change.
 */
#include "cropviewaccessible.h"

#include "pictureturn.h"

#include <QGraphicsView>
#include <QLocale>

namespace {

const char *const kCropViewProperty = "avatarkitCropView";

QString zoomText(const QGraphicsView *view)
{
    const QLocale locale;
    // A scale of 0.254 gives 25, followed by the locale's percent sign.
    return locale.toString(qRound(PictureTurn::scaleOf(view->transform()) * 100)) + locale.percent();
}

QAccessibleInterface *cropViewFactory(const QString &key, QObject *object)
{
    if (key == QLatin1String("QGraphicsView") && object && object->isWidgetType() &&
        object->property(kCropViewProperty).toBool())
        return new CropViewAccessible(static_cast<QGraphicsView *>(object));
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

CropViewAccessible::CropViewAccessible(QGraphicsView *view)
    : QAccessibleWidget(view, QAccessible::Graphic)
{}

CropViewAccessible::~CropViewAccessible() = default;

QString CropViewAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return zoomText(view());
    return QAccessibleWidget::text(t);
}

void CropViewAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(cropViewFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

void CropViewAccessible::markView(QGraphicsView *view)
{
    // Must be set before anything queries the view: Qt caches the interface it first makes for an
    // object.
    view->setProperty(kCropViewProperty, true);
}

void CropViewAccessible::zoomChanged(QGraphicsView *view)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(view, zoomText(view));
    QAccessible::updateAccessibility(&event);
}

QGraphicsView *CropViewAccessible::view() const
{
    return static_cast<QGraphicsView *>(widget());
}
