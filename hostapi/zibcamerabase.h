#pragma once

#include <commengine_export.h>

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

/** Which video channel a camera object serves; 0 is the local preview channel. */
enum Channel : int { LocalPreviewChannel = 0 };

/** What every camera of the host can do. */
class COMMENGINE_EXPORT ZibCameraBase : public QObject
{
    Q_OBJECT

public:
    explicit ZibCameraBase(QObject *parent = nullptr);
    ~ZibCameraBase() override;

    /** Starts delivering frames through imageReady; @p mode 0 is the normal capture. */
    virtual void startCapture(int mode) = 0;
    /**
     * Ends the frames: once this returns, imageReady is not emitted again until the next
     * startCapture. Frames emitted before it returned may still wait in the event queue of a
     * receiver on another thread (a queued connection delivers them even after a disconnect),
     * so a receiver that must see none drops what arrives once it stopped wanting frames.
     */
    virtual void stopCapture() = 0;
    /** The size in pixels of the frames delivered from now on. */
    virtual void setFrameSize(const QSize &size) = 0;

signals:
    /** The current device changed to @p deviceId. */
    void currentDeivceChanged(const QString &deviceId);
    /** One frame, possibly null; may be emitted from a worker thread. */
    void imageReady(const QImage &image);
};
