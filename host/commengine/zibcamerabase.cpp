#include "zibcamerabase.h"

ZibCameraBase::ZibCameraBase(QObject *parent)
    : QObject(parent)
{
    // Frames cross threads in queued connections, which need the type registered.
    qRegisterMetaType<QImage>("QImage");
}

ZibCameraBase::~ZibCameraBase() = default;
