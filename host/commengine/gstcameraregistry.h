#pragma once

#include <QString>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

typedef struct _GstDevice GstDevice;
typedef struct _GstDeviceMonitor GstDeviceMonitor;
class GstCameraBackend;

/**
 * What GStreamer cameras exist in this process: the real video sources that GStreamer's device
 * monitor reports, with hot-plug, and the pipeline devices a host made from source descriptions.
 * One per process. GStreamer is initialised and the monitor started on a thread of its own, so
 * that neither a first plug-in scan nor a slow device probe holds up the caller; until that is
 * done only the pipeline devices are listed, and none can be captured from. That work starts a
 * moment after the registry is made, or at once when the devices are first asked for: a
 * process that ends before then (a command line rendering a picture) never pays for it.
 */
class GstCameraRegistry
{
public:
    /** Where to capture a listed device from. */
    struct Source
    {
        /** Names this source exactly: a device that changed gets a new one. */
        QString signature;
        /** For a pipeline device, the source description; empty for a real device. */
        QString description;
        /** For a real device, a reference the caller must drop; null for a pipeline device. */
        GstDevice *device = nullptr;
    };

    static GstCameraRegistry &instance();

    /** Real and pipeline devices, identifier to name; a real device wins a shared identifier. */
    std::map<QString, QString> devices() const;
    /** Fills @p source for a listed device and says whether it is listed. */
    bool lookUp(const QString &deviceId, Source *source) const;
    /** True once GStreamer was initialised (or found missing) and the monitor started. */
    bool isReady() const;
    /** True once GStreamer was initialised; false before, and for good where it cannot be. */
    bool isAvailable() const;
    /** Waits at most @p timeoutMs for isReady. */
    bool waitUntilReady(int timeoutMs) const;

    /** Replaces the pipeline devices (name to description); tells every backend if they changed. */
    void setPipelineDevices(const std::map<QString, QString> &devices);

    /** Backends register for news of the lists; they are told on their own thread. */
    void addBackend(GstCameraBackend *backend);
    void removeBackend(GstCameraBackend *backend);

private:
    struct RealDevice
    {
        QString name;
        GstDevice *device = nullptr;
    };

    GstCameraRegistry();
    ~GstCameraRegistry();
    GstCameraRegistry(const GstCameraRegistry &) = delete;
    GstCameraRegistry &operator=(const GstCameraRegistry &) = delete;

    // Waits out the moment before the work starts; returns at once when it is not wanted any more.
    void startWhenWanted();
    void initialise();
    // The devices are asked for: the work starts now if it has not yet.
    void want() const;
    // Both return whether the list changed.
    bool addRealDevice(GstDevice *device);
    bool removeRealDevice(GstDevice *device);
    // Tells every backend on its own thread; @p listChanged: the list it shows changed.
    void notifyQueued(bool listChanged);
    // The GStreamer callbacks, defined where the GStreamer types are known.
    struct Callbacks;
    friend struct Callbacks;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_readyChanged;
    std::map<QString, RealDevice> m_realDevices;
    std::map<QString, QString> m_pipelineDevices;
    bool m_ready = false;
    bool m_available = false;
    mutable bool m_wanted = false; // the devices were asked for before the work started
    bool m_quitting = false;       // the registry is going: work not started never starts
    GstDeviceMonitor *m_monitor = nullptr;
    std::thread m_initialiser;

    // Recursive: a backend told of a change on this thread may create or destroy cameras.
    std::recursive_mutex m_backendsMutex;
    std::set<GstCameraBackend *> m_backends;
};
