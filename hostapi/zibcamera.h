#pragma once

#include "zibcamerabase.h"

#include <QImage>

#include <atomic>
#include <map>
#include <mutex>

class CameraBackend;

/**
 * The host's camera. Lists the cameras present (identifier to name, ascending identifiers): the
 * real ones that GStreamer's device monitor finds (webcams, with hot-plug), the pipeline devices
 * and the virtual devices a host sets. Captures from the current one and delivers frames of the
 * set size (640 x 480 until set; the middle of the picture at the frame's aspect ratio, device
 * pixel ratio 1) through imageReady, about 30 a second, emitted on the thread the camera lives
 * on. Frames are made on worker threads; when the camera's thread falls behind, older frames
 * are dropped, so at most one waits and a receiver always gets the newest. Capturing from a
 * device that is not listed, or with none set, delivers nothing until that device is listed.
 * Destroying a capturing camera stops it first.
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

    /**
     * True between startCapture and stopCapture (or destruction), unless the device failed
     * (it cannot be opened or started, refuses every picture format, was unplugged, or its
     * description does not parse); a failure is written to the log.
     */
    bool isCapturing() const;
    /** How many cameras of this process are capturing now (isCapturing). */
    static int capturingCount();

    /**
     * Sets the process-wide list of virtual cameras (identifier to name) that every camera
     * lists; when the list changed, every live camera emits deviceListChanged on the calling
     * thread. Safe from any thread. None is listed until this is called.
     */
    static void setVirtualDevices(const std::map<QString, QString> &devices);
    /**
     * Sets the process-wide list of pipeline devices: name (its identifier too) to a GStreamer
     * source description such as "videotestsrc is-live=true pattern=ball" or
     * "rtspsrc location=rtsp://... ! decodebin". They are captured exactly as a webcam is. When
     * the list changed, every live camera emits deviceListChanged on the calling thread. Safe
     * from any thread. None is listed until this is called.
     */
    static void setPipelineDevices(const std::map<QString, QString> &devices);

signals:
    /** Cameras were added or removed. */
    void deviceListChanged();

private:
    // Called on a worker thread with each new frame.
    void offerFrame(const QImage &frame);
    void deliverFrame();

    CameraBackend *m_realBackend = nullptr;
    CameraBackend *m_virtualBackend = nullptr;
    QString m_currentDevice;
    // Read by capturingCount from any thread.
    std::atomic_bool m_capturing{false};

    // The newest frame not yet delivered, and whether a delivery is on its way to this thread.
    std::mutex m_frameMutex;
    QImage m_pendingFrame;
    bool m_deliveryQueued = false;
};
