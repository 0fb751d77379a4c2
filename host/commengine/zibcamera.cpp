#include "zibcamera.h"

#include "virtualcamerabackend.h"

#include <mutex>

namespace {

// The camera the user picked last, for cameras made later in this process.
struct PreferredDevice
{
    std::mutex mutex;
    QString deviceId;
};

PreferredDevice &preferredDevice()
{
    static PreferredDevice preferred;
    return preferred;
}

} // namespace

ZibCamera::ZibCamera(Channel channel, bool mirrored, QObject *parent)
    : ZibCameraBase(parent)
    , m_backend(new VirtualCameraBackend(this))
    , m_channel(channel)
{
    {
        PreferredDevice &preferred = preferredDevice();
        std::lock_guard<std::mutex> lock(preferred.mutex);
        m_currentDevice = preferred.deviceId;
    }
    m_backend->setDevice(m_currentDevice);
    m_backend->setMirrored(mirrored);
    // Direct: the list may change on another thread, and our receivers pick their own delivery.
    connect(m_backend, &CameraBackend::devicesChanged, this, &ZibCamera::deviceListChanged,
            Qt::DirectConnection);
}

ZibCamera::~ZibCamera()
{
    // The worker emits through this object, so it must be gone before this object is.
    stopCapture();
    delete m_backend;
}

std::map<QString, QString> ZibCamera::getDeviceList() const
{
    return m_backend->devices();
}

void ZibCamera::setCurrentDevice(const QString &deviceId, bool persist, bool notify)
{
    if (persist) {
        PreferredDevice &preferred = preferredDevice();
        std::lock_guard<std::mutex> lock(preferred.mutex);
        preferred.deviceId = deviceId;
    }
    if (deviceId == m_currentDevice)
        return;
    m_currentDevice = deviceId;
    m_backend->setDevice(deviceId);
    if (notify)
        emit currentDeivceChanged(deviceId);
}

QString ZibCamera::getCurrentDevice() const
{
    return m_currentDevice;
}

void ZibCamera::startCapture(int mode)
{
    // Only the normal capture exists; other modes capture the same way.
    Q_UNUSED(mode)
    m_backend->start([this](const QImage &frame) { emit imageReady(frame); });
    m_capturing = true;
}

void ZibCamera::stopCapture()
{
    m_backend->stop();
    m_capturing = false;
}

bool ZibCamera::isCapturing() const
{
    return m_capturing;
}

void ZibCamera::setFrameSize(const QSize &size)
{
    m_backend->setFrameSize(size);
}

void ZibCamera::setVirtualDevices(const std::map<QString, QString> &devices)
{
    VirtualCameraBackend::setDevices(devices);
}
