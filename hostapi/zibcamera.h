#pragma once

#include "zibcamerabase.h"

#include <atomic>
#include <map>

class CameraBackend;

/**
 * The host's camera. Lists the cameras present (identifier to name, ascending identifiers),
 * captures from the current one and delivers frames of the set size (640 x 480 until set)
 * through imageReady, emitted on a worker thread about 30 times a second. Capturing from a device
 * that is not listed, or with none set, delivers nothing until that device is listed. Destroying
 * a capturing camera stops it first.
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
     * Switches to the device @p deviceId, also while capturing. @p persist: remember it as the
     * preferred camera, the current device of cameras made later in this process; @p notify:
     * emit currentDeivceChanged when the device changed (never when it was current already).
     */
    void setCurrentDevice(const QString &deviceId, bool persist, bool notify);
    /** The current device's identifier; may be empty or no longer listed. */
    QString getCurrentDevice() const;

    void startCapture(int mode) override;
    void stopCapture() override;
    void setFrameSize(const QSize &size) override;

    /** True between startCapture and stopCapture (or destruction). */
    bool isCapturing() const;

    /**
     * Sets the process-wide list of virtual cameras (identifier to name) that every camera
     * lists; when the list changed, every live camera emits deviceListChanged on the calling
     * thread. Safe from any thread. None is listed until this is called.
     */
    static void setVirtualDevices(const std::map<QString, QString> &devices);

signals:
    /** Cameras were added or removed. */
    void deviceListChanged();

private:
    CameraBackend *m_backend = nullptr;
    Channel m_channel;
    QString m_currentDevice;
    // Written by stopCapture, which a frame receiver may call on the worker thread.
    std::atomic_bool m_capturing{false};
};
