#include "zibcamera.h"

#include "gstcamerabackend.h"
#include "gstcameraregistry.h"
#include "virtualcamerabackend.h"

#include <set>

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

// Every camera of the process, so that one can ask how many capture.
struct LiveCameras
{
    std::mutex mutex;
    std::set<const ZibCamera *> cameras;
};

LiveCameras &liveCameras()
{
    static LiveCameras live;
    return live;
}

} // namespace

ZibCamera::ZibCamera(Channel channel, bool mirrored, QObject *parent)
    : ZibCameraBase(parent)
    , m_realBackend(new GstCameraBackend(this))
    , m_virtualBackend(new VirtualCameraBackend(this))
{
    // Every camera serves the local preview; the channel says nothing more here.
    Q_UNUSED(channel)
    {
        PreferredDevice &preferred = preferredDevice();
        std::lock_guard<std::mutex> lock(preferred.mutex);
        m_currentDevice = preferred.deviceId;
    }
    for (CameraBackend *backend : {m_realBackend, m_virtualBackend}) {
        backend->setDevice(m_currentDevice);
        backend->setMirrored(mirrored);
        // Direct: the list may change on another thread, and our receivers pick their own
        // delivery.
        connect(backend, &CameraBackend::devicesChanged, this, &ZibCamera::deviceListChanged,
                Qt::DirectConnection);
    }
    LiveCameras &live = liveCameras();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.cameras.insert(this);
}

ZibCamera::~ZibCamera()
{
    {
        LiveCameras &live = liveCameras();
        std::lock_guard<std::mutex> lock(live.mutex);
        live.cameras.erase(this);
    }
    // The workers hand their frames to this object, so they must be gone before it is.
    stopCapture();
    delete m_virtualBackend;
    delete m_realBackend;
}

std::map<QString, QString> ZibCamera::getDeviceList() const
{
    // A real or pipeline device hides a virtual one of the same identifier.
    std::map<QString, QString> devices = m_realBackend->devices();
    const std::map<QString, QString> virtualDevices = m_virtualBackend->devices();
    devices.insert(virtualDevices.begin(), virtualDevices.end());
    return devices;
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
    // Each backend captures the device only if it lists it.
    m_realBackend->setDevice(deviceId);
    m_virtualBackend->setDevice(deviceId);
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
    if (m_capturing)
        return;
    m_capturing = true;
    const auto sink = [this](const QImage &frame) { offerFrame(frame); };
    m_realBackend->start(sink);
    m_virtualBackend->start(sink);
}

void ZibCamera::stopCapture()
{
    m_realBackend->stop();
    m_virtualBackend->stop();
    m_capturing = false;
    // A frame made before the workers stopped may wait for delivery: it is not delivered.
    std::lock_guard<std::mutex> lock(m_frameMutex);
    m_pendingFrame = QImage();
}

void ZibCamera::offerFrame(const QImage &frame)
{
    // A null frame carries nothing to show; the mailbox holds pictures only.
    if (frame.isNull())
        return;
    bool queue = false;
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        // Replaces a frame still waiting: the receiver gets the newest, never a backlog.
        m_pendingFrame = frame;
        queue = !m_deliveryQueued;
        m_deliveryQueued = true;
    }
    if (queue)
        QMetaObject::invokeMethod(this, &ZibCamera::deliverFrame, Qt::QueuedConnection);
}

void ZibCamera::deliverFrame()
{
    QImage frame;
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_deliveryQueued = false;
        if (m_pendingFrame.isNull())
            return;
        frame = std::move(m_pendingFrame);
        m_pendingFrame = QImage();
    }
    emit imageReady(frame);
}

bool ZibCamera::isCapturing() const
{
    return m_capturing && !m_realBackend->hasFailed() && !m_virtualBackend->hasFailed();
}

int ZibCamera::capturingCount()
{
    LiveCameras &live = liveCameras();
    std::lock_guard<std::mutex> lock(live.mutex);
    int count = 0;
    for (const ZibCamera *camera : live.cameras)
        count += camera->isCapturing() ? 1 : 0;
    return count;
}

void ZibCamera::setFrameSize(const QSize &size)
{
    m_realBackend->setFrameSize(size);
    m_virtualBackend->setFrameSize(size);
}

void ZibCamera::setVirtualDevices(const std::map<QString, QString> &devices)
{
    VirtualCameraBackend::setDevices(devices);
}

void ZibCamera::setPipelineDevices(const std::map<QString, QString> &devices)
{
    GstCameraRegistry::instance().setPipelineDevices(devices);
}
