#include "cropview.h"

#include "customgraphicspixmapitem.h"

#include <QGraphicsScene>
#include <QGraphicsView>

CustomGraphicsPixmapItem *CropView::setUp(QGraphicsView *view, AvatarType type,
                                          QObject *sceneParent)
{
    auto *scene = new QGraphicsScene(sceneParent);
    auto *item = new CustomGraphicsPixmapItem;
    item->setTransformationMode(Qt::SmoothTransformation);
    item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    item->setAvatarType(type);
    item->setGraphicsView(view);
    scene->addItem(item);

    view->setScene(scene);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    view->setAlignment(Qt::AlignCenter);
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // A view that changes size keeps its middle under the window, not its top-left corner.
    view->setResizeAnchor(QGraphicsView::AnchorViewCenter);
    // The shade outside the crop window is laid in viewport coordinates; a scroll that blits the
    // viewport would drag it along with the picture.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    return item;
}
