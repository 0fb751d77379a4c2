#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <mutex>

/**
 * Where a camera's pictures come from. ZibCamera reaches its devices only through this, so a
 * backend for real webcams can take the place of (or sit beside) the virtual one.
 */
class CameraBackend : public QObject
{
    Q_OBJECT

public:
    /** Receives each frame, on a thread of the backend; it must not call back into the backend. */
    using FrameSink = std::function<void(const QImage &)>;

    explicit CameraBackend(QObject *parent = nullptr);
    ~CameraBackend() override;

    /** The devices that can be captured from now: identifier to name. Safe from any thread. */
    virtual std::map<QString, QString> devices() const = 0;
    /**
     * Starts capturing from the device given to setDevice and hands each frame to @p sink from a
     * thread of the backend. Does nothing while capturing already.
     */
    virtual void start(FrameSink sink) = 0;
    /** Stops capturing. Once this returns, the sink is never called again. */
    virtual void stop() = 0;
    /** Captures from @p deviceId from now on, also while running; an unknown one gives nothing. */
    virtual void setDevice(const QString &deviceId) = 0;
    /** The size in pixels of the frames from now on; an empty size gives no frames. */
    void setFrameSize(const QSize &size);
    /** Whether frames are flipped left to right, as a mirror shows the user. */
    void setMirrored(bool mirrored);
    /** True when the device being captured failed, so no frames come until something changes. */
    virtual bool hasFailed() const = 0;

signals:
    /** Devices were added or removed; may be emitted on any thread. */
    void devicesChanged();

protected:
    /** How each frame is to be made; read by a backend's thread for every frame. */
    struct FrameSettings
    {
        QSize size;
        bool mirrored;
    };
    FrameSettings frameSettings() const;

private:
    mutable std::mutex m_settingsMutex;
    // What a webcam commonly offers, until the camera sets its own size.
    FrameSettings m_settings{QSize(640, 480), false};
};
