/*
 * Keeps two maps, real devices fed by the GStreamer device monitor and pipeline devices set by the
 * host, and answers queries from both as one list. A start thread sleeps until a short delay ends
 * or the first query arrives, then initialises GStreamer, starts the monitor and fills the real
 * map; from then on the monitor's bus handler edits it. Changes reach the backends as refresh
 * calls run on their own threads. m_mutex guards the maps and flags, m_backendsMutex the set of
 * backends. The first is released before the second is taken, because slots run under the second
 * may query the registry again.
 */
#include "gstcameraregistry.h"

#include "gstcamerabackend.h"

#include <QMetaObject>
#include <QtDebug>

#include <gst/gst.h>

#include <chrono>
#include <vector>

namespace {

// Long enough for a short-lived process to be gone, far shorter than anyone takes to reach for
// the camera after a panel appears.
constexpr auto kStartDelay = std::chrono::milliseconds(250);

// Takes ownership of the text and frees it; null gives an empty string.
QString takeString(gchar *text)
{
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// An identifier that stays the same across runs: the provider's stable name for the device
// where it has one, else the device node, else the display name.
QString stableId(GstDevice *device)
{
    QString id;
    if (GstStructure *properties = gst_device_get_properties(device)) {
        // The first key present wins, so the order of the keys decides the identifier.
        for (const char *key : {"node.name", "object.path", "api.v4l2.path", "device.path"}) {
            if (const gchar *value = gst_structure_get_string(properties, key)) {
                // The text belongs to the structure, so it is copied before the structure is
                // freed.
                id = QString::fromUtf8(value);
                break;
            }
        }
        gst_structure_free(properties);
    }
    return id.isEmpty() ? takeString(gst_device_get_display_name(device)) : id;
}

} // namespace

struct GstCameraRegistry::Callbacks
{
    // A sync handler runs on whichever thread posts the message, so no main loop is needed, but
    // everything it touches must be locked.
    static GstBusSyncReply onMonitorMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *registry = static_cast<GstCameraRegistry *>(data);
        GstDevice *device = nullptr;
        bool changed = false;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_DEVICE_ADDED:
            gst_message_parse_device_added(message, &device);
            changed = registry->addRealDevice(device);
            break;
        case GST_MESSAGE_DEVICE_REMOVED:
            gst_message_parse_device_removed(message, &device);
            changed = registry->removeRealDevice(device);
            break;
        case GST_MESSAGE_DEVICE_CHANGED: {
            // Same device, new properties (a new node, another name): replace it.
            GstDevice *before = nullptr;
            // Both devices come back as references of ours: the old one is dropped here, the new
            // one after the switch.
            gst_message_parse_device_changed(message, &device, &before);
            changed = registry->removeRealDevice(before);
            // The add stands left of the || so that it runs even when the removal already set
            // changed.
            changed = registry->addRealDevice(device) || changed;
            gst_object_unref(before);
            break;
        }
        default:
            break;
        }
        if (device)
            gst_object_unref(device);
        // Only once the first list is known: before that nobody has been told of any device.
        if (changed && registry->isReady())
            registry->notifyQueued(true);
        // A handler that drops a message owns it.
        gst_message_unref(message);
        // Dropping keeps the message out of the bus queue, which is not read here.
        return GST_BUS_DROP;
    }
};

GstCameraRegistry &GstCameraRegistry::instance()
{
    static GstCameraRegistry registry;
    return registry;
}

GstCameraRegistry::GstCameraRegistry()
{
    // Started last: the thread uses every member.
    m_initialiser = std::thread(&GstCameraRegistry::startWhenWanted, this);
}

GstCameraRegistry::~GstCameraRegistry()
{
    {
        // Set under the mutex, so the start thread cannot miss it between testing its condition
        // and going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quitting = true;
    }
    m_readyChanged.notify_all();
    // The start thread writes m_monitor without a lock, so it must have ended before m_monitor is
    // read below.
    if (m_initialiser.joinable())
        m_initialiser.join();
    if (m_monitor) {
        gst_device_monitor_stop(m_monitor);
        GstBus *bus = gst_device_monitor_get_bus(m_monitor);
        // The handler holds a bare pointer to this registry, so it comes off the bus before the
        // members go.
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_monitor);
    }
    for (auto &entry : m_realDevices)
        gst_object_unref(entry.second.device);
}

void GstCameraRegistry::startWhenWanted()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A timeout and a request both lead on to the work; only quitting ends the thread here.
        m_readyChanged.wait_for(lock, kStartDelay, [this] { return m_wanted || m_quitting; });
        if (m_quitting)
            return;
    }
    // Runs with the lock released, as it takes the same non-recursive mutex itself and may be
    // slow.
    initialise();
}

void GstCameraRegistry::want() const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_wanted || m_ready)
            return;
        m_wanted = true;
    }
    m_readyChanged.notify_all();
}

void GstCameraRegistry::initialise()
{
    bool available = false;
    GError *error = nullptr;
    // Unlike gst_init, this reports a failure instead of ending the process.
    if (gst_init_check(nullptr, nullptr, &error)) {
        GstDeviceMonitor *monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
        GstBus *bus = gst_device_monitor_get_bus(monitor);
        // Set before the monitor starts, so no device message slips by unhandled. A device seen
        // both here and in the list below is added once, since addRealDevice ignores an object it
        // already holds.
        gst_bus_set_sync_handler(bus, &Callbacks::onMonitorMessage, this, nullptr);
        gst_object_unref(bus);
        // False when no provider could start (no video plugins): then there is simply no device.
        if (gst_device_monitor_start(monitor)) {
            GList *present = gst_device_monitor_get_devices(monitor);
            for (GList *item = present; item; item = item->next)
                addRealDevice(GST_DEVICE(item->data));
            g_list_free_full(present, gst_object_unref);
        }
        m_monitor = monitor;
        available = true;
    } else {
        qWarning("Cameras: GStreamer is not available: %s",
                 error ? error->message : "initialisation failed");
        g_clear_error(&error);
    }
    bool anyDevice;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ready = true;
        m_available = available;
        // Read under the same lock that sets m_ready: a device the handler added earlier is
        // counted here, and one added later finds the registry ready and is announced by the
        // handler.
        anyDevice = !m_realDevices.empty();
    }
    m_readyChanged.notify_all();
    // Sent even without any real device, because backends must still learn that GStreamer is
    // ready.
    notifyQueued(anyDevice);
}

bool GstCameraRegistry::addRealDevice(GstDevice *device)
{
    if (!device)
        return false;
    const QString id = stableId(device);
    const QString name = takeString(gst_device_get_display_name(device));
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_realDevices.find(id);
    if (it != m_realDevices.end()) {
        // The same object again is no change; another object under the same identifier replaces
        // the old entry.
        if (it->second.device == device)
            return false;
        gst_object_unref(it->second.device);
        m_realDevices.erase(it);
    }
    m_realDevices[id] = RealDevice{name, GST_DEVICE(gst_object_ref(device))};
    return true;
}

bool GstCameraRegistry::removeRealDevice(GstDevice *device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_realDevices.begin(); it != m_realDevices.end(); ++it) {
        // Compared by object, not identifier, because the properties that make up the identifier
        // may have changed. Null matches no entry.
        if (it->second.device == device) {
            gst_object_unref(it->second.device);
            m_realDevices.erase(it);
            return true;
        }
    }
    return false;
}

std::map<QString, QString> GstCameraRegistry::devices() const
{
    // Called before locking, because want takes the same non-recursive mutex.
    want();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::map<QString, QString> all;
    // emplace leaves an existing key alone, so the real devices must go in first to win a shared
    // identifier.
    for (const auto &entry : m_realDevices)
        all.emplace(entry.first, entry.second.name);
    // A pipeline device is named by its identifier.
    for (const auto &entry : m_pipelineDevices)
        all.emplace(entry.first, entry.first);
    return all;
}

bool GstCameraRegistry::lookUp(const QString &deviceId, Source *source) const
{
    want();
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto real = m_realDevices.find(deviceId);
    if (real != m_realDevices.end()) {
        // The object's address is part of the signature: device "cam" at 0x5f10 gives "device cam
        // 5f10", and a new object at another address gives a different one.
        source->signature =
            QStringLiteral("device %1 %2").arg(deviceId).arg(quintptr(real->second.device), 0, 16);
        source->description.clear();
        // The reference is taken under the lock, so a removal on another thread cannot free the
        // device first.
        source->device = GST_DEVICE(gst_object_ref(real->second.device));
        return true;
    }
    const auto pipeline = m_pipelineDevices.find(deviceId);
    if (pipeline != m_pipelineDevices.end()) {
        source->signature = QStringLiteral("pipeline ") + pipeline->second;
        source->description = pipeline->second;
        source->device = nullptr;
        return true;
    }
    return false;
}

bool GstCameraRegistry::isReady() const
{
    want();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ready;
}

bool GstCameraRegistry::isAvailable() const
{
    want();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_available;
}

bool GstCameraRegistry::waitUntilReady(int timeoutMs) const
{
    want();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Gives the value of m_ready when the wait ends, so a timeout returns false. True does not
    // mean that GStreamer is available.
    return m_readyChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [this] { return m_ready; });
}

void GstCameraRegistry::setPipelineDevices(const std::map<QString, QString> &devices)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pipelineDevices == devices)
            return;
        m_pipelineDevices = devices;
    }
    // As with the virtual devices, every camera hears of it before this returns, on this thread;
    // each then starts or ends its capture on its own thread.
    std::lock_guard<std::recursive_mutex> lock(m_backendsMutex);
    // A slot may add or remove backends, which would upset a walk over the set itself; the count
    // below skips those removed meanwhile.
    const std::vector<GstCameraBackend *> backends(m_backends.begin(), m_backends.end());
    for (GstCameraBackend *backend : backends) {
        if (!m_backends.count(backend))
            continue;
        emit backend->devicesChanged();
        // Runs at once if the backend lives on this thread, otherwise it is queued there. It
        // passes false because devicesChanged was just emitted.
        QMetaObject::invokeMethod(backend, [backend] { backend->refresh(false); });
    }
}

void GstCameraRegistry::notifyQueued(bool listChanged)
{
    std::lock_guard<std::recursive_mutex> lock(m_backendsMutex);
    for (GstCameraBackend *backend : m_backends) {
        // Always queued, so no refresh runs inside the bus handler or changes the set during this
        // loop. Qt discards the call if the backend is destroyed first.
        QMetaObject::invokeMethod(
            backend, [backend, listChanged] { backend->refresh(listChanged); },
            Qt::QueuedConnection);
    }
}

void GstCameraRegistry::addBackend(GstCameraBackend *backend)
{
    std::lock_guard<std::recursive_mutex> lock(m_backendsMutex);
    m_backends.insert(backend);
}

void GstCameraRegistry::removeBackend(GstCameraBackend *backend)
{
    // Waits while another thread is announcing, so once this returns no new call is posted to the
    // backend.
    std::lock_guard<std::recursive_mutex> lock(m_backendsMutex);
    m_backends.erase(backend);
}
