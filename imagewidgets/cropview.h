#pragma once

#include "avatarkit_export.h"
#include "avatartype.h"

class CustomGraphicsPixmapItem;
class QGraphicsView;
class QObject;

/** How both panels turn a plain graphics view into a crop view. */
class AVATARKIT_EXPORT CropView
{
public:
    /**
     * Gives @p view a scene (owned by @p sceneParent) holding one picture item that shades
     * outside the window of @p type, and the crop view's behaviour: no scroll bars, hand-drag
     * scrolling, zoom under the mouse, resizes about the middle and whole-viewport repaints.
     * Returns the item, owned by the scene.
     */
    static CustomGraphicsPixmapItem *setUp(QGraphicsView *view, AvatarType type,
                                           QObject *sceneParent);
};
