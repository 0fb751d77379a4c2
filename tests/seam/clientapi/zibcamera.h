#pragma once

#include "zibcamerabase.h"

#include <map>

class QSize;

class ZibCamera : public ZibCameraBase
{
    Q_OBJECT

public:
    ZibCamera(Channel channel, bool flag, QObject *parent);

    std::map<QString, QString> getDeviceList();
    QString getCurrentDevice();
    void setCurrentDevice(const QString &deviceId, bool first, bool second);

    // Start, stop and frame size, in that order; their names are the library's own.
    virtual void startCapture(int mode);
    virtual void stopCapture();
    virtual void setFrameSize(const QSize &size);

signals:
    void deviceListChanged();
};
