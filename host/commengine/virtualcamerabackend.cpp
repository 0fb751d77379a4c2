#include "virtualcamerabackend.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <chrono>
#include <set>
#include <vector>

namespace {

constexpr std::chrono::microseconds kFrameInterval(33333); // about 30 frames a second
constexpr int kFramesPerSweep = 90;                        // the moving bar crosses in 3 s
constexpr int kBallStep = 4;                               // pixels per frame

// The process-wide list of virtual devices and the backends that list them.
struct Registry
{
    std::mutex devicesMutex;
    std::map<QString, QString> devices;
    // Recursive: a slot reached while announcing a change may create or destroy a camera on the
    // same thread.
    std::recursive_mutex liveMutex;
    std::set<VirtualCameraBackend *> live;
};

Registry &registry()
{
    static Registry r;
    return r;
}

bool lookUpName(const QString &deviceId, QString *name)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.devicesMutex);
    const auto it = r.devices.find(deviceId);
    if (it == r.devices.end())
        return false;
    *name = it->second;
    return true;
}

// Colour bars over a tinted gradient, a bar sweeping across and a ball bouncing, and the
// device's name in a box in the middle: enough to see that the picture is live, which camera it
// comes from, and that its size is right.
QImage renderTestPicture(const QString &deviceId, const QString &name, const QSize &size, int frame,
                         bool mirrored)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width();
    const int h = size.height();
    QPainter painter(&image);

    static const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                                  Qt::magenta, Qt::red,    Qt::blue};
    constexpr int barCount = int(sizeof(bars) / sizeof(bars[0]));
    const int barsHeight = h * 2 / 3;
    for (int i = 0; i < barCount; ++i) {
        const int x0 = w * i / barCount;
        const int x1 = w * (i + 1) / barCount;
        painter.fillRect(x0, 0, x1 - x0, barsHeight, bars[i]);
    }
    // Each device gets its own tint, so switching cameras visibly changes the picture.
    // Spread neighbouring hashes ("cam1", "cam2") far apart on the colour wheel.
    const int hue = int((qHash(deviceId) * 2654435761u) % 360u);
    QLinearGradient gradient(0, 0, w, 0);
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, QColor::fromHsv(hue, 200, 255));
    painter.fillRect(0, barsHeight, w, h - barsHeight, gradient);

    const int phase = frame % kFramesPerSweep;
    const int sweepX = w * phase / kFramesPerSweep;
    painter.fillRect(sweepX, 0, qMax(2, w / 40), h, QColor(0, 0, 0, 160));

    painter.setRenderHint(QPainter::Antialiasing);
    const int radius = qMax(2, qMin(w, h) / 12);
    const int travel = qMax(1, h - 2 * radius);
    const int bounce = frame * kBallStep % (2 * travel);
    const int ballY = radius + (bounce < travel ? bounce : 2 * travel - bounce);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(w - sweepX - 1, ballY), radius, radius);

    QFont font = painter.font();
    font.setPixelSize(qMax(8, qMin(w, h) / 12));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString text = metrics.elidedText(name, Qt::ElideRight, qMax(1, w - 16));
    QRect box = metrics.boundingRect(text).adjusted(-8, -4, 8, 4);
    box.moveCenter(QPoint(w / 2, h / 2));
    painter.setBrush(QColor(0, 0, 0, 180));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.end();

    return mirrored ? image.mirrored(true, false) : image;
}

} // namespace

VirtualCameraBackend::VirtualCameraBackend(QObject *parent)
    : CameraBackend(parent)
{
    Registry &r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.liveMutex);
    r.live.insert(this);
}

VirtualCameraBackend::~VirtualCameraBackend()
{
    {
        Registry &r = registry();
        std::lock_guard<std::recursive_mutex> lock(r.liveMutex);
        r.live.erase(this);
    }
    stop();
}

std::map<QString, QString> VirtualCameraBackend::devices() const
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.devicesMutex);
    return r.devices;
}

void VirtualCameraBackend::setDevices(const std::map<QString, QString> &devices)
{
    Registry &r = registry();
    {
        std::lock_guard<std::mutex> lock(r.devicesMutex);
        if (r.devices == devices)
            return;
        r.devices = devices;
    }
    std::lock_guard<std::recursive_mutex> lock(r.liveMutex);
    // A receiver may create or destroy backends while we announce, so walk a copy and skip the
    // ones that went away meanwhile.
    const std::vector<VirtualCameraBackend *> backends(r.live.begin(), r.live.end());
    for (VirtualCameraBackend *backend : backends) {
        if (r.live.count(backend))
            emit backend->devicesChanged();
    }
}

void VirtualCameraBackend::start(FrameSink sink)
{
    if (m_worker.joinable())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = false;
    m_worker = std::thread(&VirtualCameraBackend::run, this, std::move(sink));
}

void VirtualCameraBackend::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The sink hands frames on to the camera's own thread and never calls back into us, so the
    // worker always ends promptly.
    if (m_worker.joinable())
        m_worker.join();
}

void VirtualCameraBackend::setDevice(const QString &deviceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceId = deviceId;
}

bool VirtualCameraBackend::hasFailed() const
{
    // A virtual camera cannot fail; an unlisted one simply shows nothing.
    return false;
}

void VirtualCameraBackend::run(FrameSink sink)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        const QString deviceId = m_deviceId;
        const auto [size, mirrored] = frameSettings();
        const int frame = m_frameNumber++;
        // No lock while drawing: setting the device or the size must not wait for a frame.
        lock.unlock();
        QString name;
        // A device that is not listed (unplugged, or never there) gives no picture.
        if (!size.isEmpty() && lookUpName(deviceId, &name))
            sink(renderTestPicture(deviceId, name, size, frame, mirrored));
        lock.lock();
        next += kFrameInterval;
        // After a stall (a slow receiver), carry on from now instead of bursting to catch up.
        const Clock::time_point now = Clock::now();
        if (next < now)
            next = now;
        m_wake.wait_until(lock, next, [this] { return m_stopping; });
    }
}
