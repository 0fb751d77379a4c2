#pragma once

#include "camerabackend.h"
#include "gstcameraregistry.h"

#include <atomic>
#include <memory>
#include <mutex>

/**
 * Cameras captured through GStreamer: the real video sources of the device monitor and the
 * pipeline devices of GstCameraRegistry, both through the same pipeline, which decodes, cuts the
 * middle of the picture and scales and converts it in one pass to the set frame size
 * (source ! decodebin ! aspectratiocrop ! videoconvertscale ! appsink); a new frame size while
 * capturing builds the pipeline anew. A source whose caps change mid-stream is cut and scaled
 * anew by the same pipeline. State changes towards playing run on a GStreamer thread, so starting never
 * waits for a device; stopping sets the pipeline to NULL, which releases the device before
 * stop returns. A device that fails (cannot be opened, refuses every format, is unplugged, a
 * description that does not parse) gives a warning in the log and no frames; it is not tried
 * again until the capture is restarted, another device is chosen or the device is plugged in
 * anew.
 */
class GstCameraBackend : public CameraBackend
{
    Q_OBJECT

public:
    explicit GstCameraBackend(QObject *parent = nullptr);
    ~GstCameraBackend() override;

    std::map<QString, QString> devices() const override;
    void start(FrameSink sink) override;
    void stop() override;
    void setDevice(const QString &deviceId) override;
    bool hasFailed() const override;

    /**
     * The registry's lists changed, or GStreamer became ready; called on this object's thread.
     * @p announce: the list of devices changed, so devicesChanged is emitted.
     */
    void refresh(bool announce);

private:
    struct Run;
    struct Callbacks;
    friend struct Callbacks;

    // Starts, restarts or ends the pipeline to match what is wanted and what is listed.
    void update();
    void launch(const GstCameraRegistry::Source &source);
    void teardown();
    // Builds the pipeline of run @p generation anew, for a frame size set since.
    void rebuild(quint64 generation);
    // Ends the current run as failed, with @p reason in the log.
    void fail(quint64 generation, const QString &reason);

    FrameSink m_sink;
    bool m_wanted = false;
    QString m_deviceId;
    std::shared_ptr<Run> m_run;
    quint64 m_generation = 0;
    // The source the last failure happened on, so the same failure is not retried in a loop.
    QString m_failedSignature;
    std::atomic_bool m_failed{false};
};
