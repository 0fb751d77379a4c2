#pragma once

#include "camerabackend.h"

#include <condition_variable>
#include <mutex>
#include <thread>

/**
 * Test cameras that exist only in this process. Their list is process-wide; each one delivers a
 * moving test picture with its name drawn in, about 30 times a second, from a worker thread.
 */
class VirtualCameraBackend : public CameraBackend
{
    Q_OBJECT

public:
    explicit VirtualCameraBackend(QObject *parent = nullptr);
    ~VirtualCameraBackend() override;

    std::map<QString, QString> devices() const override;
    void start(FrameSink sink) override;
    void stop() override;
    void setDevice(const QString &deviceId) override;
    bool hasFailed() const override;

    /** Replaces the process-wide list; if it changed, every live backend emits devicesChanged. */
    static void setDevices(const std::map<QString, QString> &devices);

private:
    void run(FrameSink sink);

    // Guards the fields below, which the worker reads for every frame.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_worker;
    bool m_stopping = false;
    QString m_deviceId;
    // Runs on across captures, so every frame of a camera's life differs from the one before.
    int m_frameNumber = 0;
};
