#pragma once

#include "zibcamerabase.h"

#include <map>

class CameraBackend;

/**
 * The host's camera. Lists the cameras present (identifier to name, ascending identifiers),
 * captures from the current one and delivers frames of the set size.
 */
class COMMENGINE_EXPORT ZibCamera : public ZibCameraBase
{
    Q_OBJECT

public:
    ZibCamera(Channel channel, bool mirrored, QObject *parent = nullptr);
    ~ZibCamera() override;

    /** The cameras present now; empty when there is none. */
    std::map<QString, QString> getDeviceList() const;
    /**
     * Switches to the device @p deviceId. @p persist: remember it as the preferred camera;
     * @p notify: emit currentDeivceChanged.
     */
    void setCurrentDevice(const QString &deviceId, bool persist, bool notify);
    /** The current device's identifier; may be empty or no longer listed. */
    QString getCurrentDevice() const;

    void startCapture(int mode) override;
    void stopCapture() override;
    void setFrameSize(const QSize &size) override;

    /**
     * Sets the process-wide list of virtual cameras (identifier to name) that every camera
     * lists; every live camera emits deviceListChanged.
     */
    static void setVirtualDevices(const std::map<QString, QString> &devices);

signals:
    /** Cameras were added or removed. */
    void deviceListChanged();

private:
    CameraBackend *m_backend = nullptr;
};
