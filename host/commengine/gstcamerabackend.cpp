#include "gstcamerabackend.h"

#include "framefitter.h"
#include "gstcameraregistry.h"

#include <QMetaObject>
#include <QtDebug>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <numeric>

namespace {

// QImage::Format_RGB32 is a 32-bit 0xffRRGGBB word, so its byte order follows the machine's.
// The scaler hands on YUV frames as full-resolution planes: it scales and lifts the subsampled
// colour in one pass, as it would when converting to RGB, and the planes then convert to RGB at
// the frame's size along a quick path of their own. Scaling straight into RGB took a slower
// general path for planar sources (those that JPEG decodes to), and costs RGB sources as much.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char kFrameCaps[] = "video/x-raw,format=BGRx";
constexpr const char kScaledCaps[] = "video/x-raw,format={Y444,BGRx}";
#else
constexpr const char kFrameCaps[] = "video/x-raw,format=xRGB";
constexpr const char kScaledCaps[] = "video/x-raw,format={Y444,xRGB}";
#endif
// Formats that both the crop and the scaler handle, webcams' own first.
constexpr const char kCutFormats[] = "YUY2,UYVY,YVYU,I420,YV12,NV12,NV21,Y42B,Y444,BGRx,xRGB,"
                                     "RGBx,xBGR,BGRA,ARGB,RGBA,ABGR,RGB,BGR,GRAY8";
constexpr const char kDecodeName[] = "avatarkit_decode";
constexpr const char kCropName[] = "avatarkit_crop";
constexpr const char kSizeName[] = "avatarkit_size";
constexpr const char kSinkName[] = "avatarkit_frames";

// What the scaler makes for frames of @p size: that size exactly, or, for an empty size (which
// gives no frames), whatever the source sends.
GstCaps *scaledCaps(const QSize &size)
{
    GstCaps *caps = gst_caps_from_string(kScaledCaps);
    if (!size.isEmpty())
        gst_caps_set_simple(caps, "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT,
                            size.height(), nullptr);
    return caps;
}

// Sets the pipeline's crop and scale up for frames of @p size: the crop keeps the largest centred
// part of the picture with the frame's aspect ratio (0/1, for an empty size, keeps all of it).
void cutFor(GstElement *crop, GstElement *sizeFilter, const QSize &size)
{
    int num = 0;
    int denom = 1;
    if (!size.isEmpty()) {
        const int common = std::gcd(size.width(), size.height());
        num = size.width() / common;
        denom = size.height() / common;
    }
    g_object_set(crop, "aspect-ratio", num, denom, nullptr);
    GstCaps *caps = scaledCaps(size);
    g_object_set(sizeFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

// Ends the mapping of a frame that an image showed; the mapping held the buffer.
void unmapFrame(void *frame)
{
    auto *mapped = static_cast<GstVideoFrame *>(frame);
    gst_video_frame_unmap(mapped);
    delete mapped;
}

} // namespace

// One pipeline from launch to teardown. Shared with the GStreamer thread that brings it to
// playing, which may run after the backend gave the pipeline up.
struct GstCameraBackend::Run
{
    ~Run()
    {
        if (caps)
            gst_caps_unref(caps);
        if (pipeline)
            gst_object_unref(pipeline);
    }

    GstCameraBackend *owner = nullptr;
    quint64 generation = 0;
    QString deviceId;
    QString signature;
    FrameSink sink;
    GstElement *pipeline = nullptr;
    // The frame size the pipeline was built for.
    QSize pipelineSize;
    std::atomic_bool rebuildAsked{false};
    // Held while the pipeline is brought to playing, and to cancel that: the backend must not set
    // it to NULL in the middle, or the late start would leave it playing behind its back.
    std::mutex startMutex;
    std::atomic_bool cancelled{false};
    // The streaming thread's last caps and what they say, so a frame costs no caps parsing.
    GstCaps *caps = nullptr;
    GstVideoInfo info;
};

struct GstCameraBackend::Callbacks
{
    static void startPlaying(GstElement *pipeline, gpointer data)
    {
        const std::shared_ptr<Run> &run = *static_cast<std::shared_ptr<Run> *>(data);
        std::lock_guard<std::mutex> lock(run->startMutex);
        if (run->cancelled)
            return;
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            postFailure(*run, QStringLiteral("the device could not be started"));
    }

    static void dropRun(gpointer data) { delete static_cast<std::shared_ptr<Run> *>(data); }

    static void postFailure(Run &run, const QString &reason)
    {
        GstCameraBackend *owner = run.owner;
        const quint64 generation = run.generation;
        QMetaObject::invokeMethod(
            owner, [owner, generation, reason] { owner->fail(generation, reason); },
            Qt::QueuedConnection);
    }

    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        Run &run = *static_cast<Run *>(data);
        // A handler that drops a message owns it.
        const auto drop = [message] {
            gst_message_unref(message);
            return GST_BUS_DROP;
        };
        if (run.cancelled)
            return drop();
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError *error = nullptr;
            gchar *debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            QString reason = QString::fromUtf8(error ? error->message : "unknown error");
            if (debug)
                reason += QStringLiteral(" (%1)").arg(QString::fromUtf8(debug));
            g_clear_error(&error);
            g_free(debug);
            postFailure(run, reason);
            break;
        }
        case GST_MESSAGE_EOS:
            postFailure(run, QStringLiteral("the picture ended"));
            break;
        default:
            break;
        }
        return drop();
    }

    static GstFlowReturn onNewSample(GstAppSink *appSink, gpointer data)
    {
        Run &run = *static_cast<Run *>(data);
        GstSample *sample = gst_app_sink_pull_sample(appSink);
        if (!sample)
            return GST_FLOW_OK;
        GstCaps *caps = gst_sample_get_caps(sample);
        if (caps && caps != run.caps) {
            if (!gst_video_info_from_caps(&run.info, caps)) {
                gst_sample_unref(sample);
                return GST_FLOW_OK;
            }
            gst_caps_replace(&run.caps, caps);
        }
        const auto [size, mirrored] = run.owner->frameSettings();
        if (size != run.pipelineSize) {
            // The frame size changed while capturing: the pipeline is built anew for it. Its
            // frames until then are cut for the old size, so they are not handed on.
            if (!run.rebuildAsked.exchange(true)) {
                GstCameraBackend *owner = run.owner;
                const quint64 generation = run.generation;
                QMetaObject::invokeMethod(
                    owner, [owner, generation] { owner->rebuild(generation); },
                    Qt::QueuedConnection);
            }
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        QImage frame;
        auto *mapped = new GstVideoFrame;
        if (run.caps && !size.isEmpty() &&
            gst_video_frame_map(mapped, &run.info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            const auto *pixels = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(mapped, 0));
            const int width = GST_VIDEO_FRAME_WIDTH(mapped);
            const int height = GST_VIDEO_FRAME_HEIGHT(mapped);
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(mapped, 0);
            if (!mirrored && QSize(width, height) == size) {
                // The pipeline made the frame as it is to be shown: the image is its buffer,
                // mapped (and held) for as long as the image lives, read-only, so the receiver's
                // own copy is the frame's only one.
                frame = QImage(pixels, width, height, stride, QImage::Format_RGB32, &unmapFrame,
                               mapped);
                mapped = nullptr;
            } else {
                // Mirrored, or a frame the pipeline could not make in the size: fitting the
                // mapped buffer makes the copy.
                frame = FrameFitter::fit(
                    QImage(pixels, width, height, stride, QImage::Format_RGB32), size, mirrored);
                gst_video_frame_unmap(mapped);
            }
        }
        delete mapped;
        gst_sample_unref(sample);
        if (!frame.isNull() && !run.cancelled)
            run.sink(frame);
        return GST_FLOW_OK;
    }
};

GstCameraBackend::GstCameraBackend(QObject *parent)
    : CameraBackend(parent)
{
    GstCameraRegistry::instance().addBackend(this);
}

GstCameraBackend::~GstCameraBackend()
{
    GstCameraRegistry::instance().removeBackend(this);
    stop();
}

std::map<QString, QString> GstCameraBackend::devices() const
{
    return GstCameraRegistry::instance().devices();
}

void GstCameraBackend::start(FrameSink sink)
{
    if (m_wanted)
        return;
    m_wanted = true;
    m_sink = std::move(sink);
    m_failed = false;
    m_failedSignature.clear();
    update();
}

void GstCameraBackend::stop()
{
    m_wanted = false;
    teardown();
    m_sink = nullptr;
}

void GstCameraBackend::setDevice(const QString &deviceId)
{
    if (deviceId == m_deviceId)
        return;
    // The old device's capture ends here, so that it does not count as lost below.
    teardown();
    m_deviceId = deviceId;
    m_failed = false;
    m_failedSignature.clear();
    update();
}

bool GstCameraBackend::hasFailed() const
{
    return m_failed;
}

void GstCameraBackend::refresh(bool announce)
{
    if (announce)
        emit devicesChanged();
    update();
}

void GstCameraBackend::update()
{
    if (!m_wanted) {
        teardown();
        return;
    }
    GstCameraRegistry &registry = GstCameraRegistry::instance();
    GstCameraRegistry::Source source;
    if (!registry.lookUp(m_deviceId, &source)) {
        // Not a device of ours (none set, a virtual one) or gone: nothing to capture until it is
        // listed. Losing the device being captured is a failure; it is tried again once it is
        // plugged in anew.
        if (m_run) {
            const QString deviceId = m_run->deviceId;
            teardown();
            qWarning("Camera \"%s\": the device is gone", qPrintable(deviceId));
            m_failed = true;
        }
        m_failedSignature.clear();
        return;
    }
    if (!registry.isReady() || (m_run && m_run->signature == source.signature) ||
        (!m_run && m_failed && m_failedSignature == source.signature)) {
        if (source.device)
            gst_object_unref(source.device);
        return;
    }
    teardown();
    if (!registry.isAvailable()) {
        // Only pipeline devices are listed then: real ones need the monitor.
        qWarning("Camera \"%s\": GStreamer is not available", qPrintable(m_deviceId));
        m_failedSignature = source.signature;
        m_failed = true;
        return;
    }
    m_failed = false;
    launch(source);
}

void GstCameraBackend::launch(const GstCameraRegistry::Source &source)
{
    GstDevice *device = source.device;
    auto run = std::make_shared<Run>();
    run->owner = this;
    run->generation = ++m_generation;
    run->deviceId = m_deviceId;
    run->signature = source.signature;
    run->sink = m_sink;
    m_run = run;

    // decodebin passes raw video through and decodes what is not (webcams that send JPEG, network
    // streams); the rest is the same for every source. The frame is cut, then scaled with its
    // subsampled colour brought to full resolution in the same pass, and only then converted to
    // RGB: only a fraction of the picture is converted. Not a plain scaler first: it would scale
    // the subsampled colour of YUV sources at their halved resolution and lose the colour's
    // detail that a conversion at full size keeps. The first converter passes
    // the formats that webcams send through untouched and converts any other into one of them:
    // the crop claims to take every format but refuses those it cannot cut. The scaler's linear
    // filter at its narrowest comes closest to Qt's smooth (area-averaging) scaling, and costs
    // the fewest taps: at the default width it blurs a frame shrunk by 1.6 visibly more. The
    // subsampled colour is scaled with the rest rather than first brought to full size for
    // its siting: as near to Qt's scaling of the converted picture, at a fraction of the work.
    const QString tail =
        QStringLiteral("decodebin name=%1 ! videoconvert ! video/x-raw,format={%2} ! "
                       "aspectratiocrop name=%3 ! "
                       "videoconvertscale method=bilinear2 sharpness=1.5 chroma-mode=none ! "
                       "capsfilter name=%4 ! videoconvert ! appsink name=%5")
            .arg(QLatin1String(kDecodeName), QLatin1String(kCutFormats), QLatin1String(kCropName),
                 QLatin1String(kSizeName), QLatin1String(kSinkName));
    const QString launchLine = device ? tail : source.description + QStringLiteral(" ! ") + tail;
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(launchLine.toUtf8().constData(), &error);
    run->pipeline = pipeline;
    if (error || !GST_IS_PIPELINE(pipeline)) {
        const QString reason =
            error ? QString::fromUtf8(error->message) : QStringLiteral("not a pipeline");
        g_clear_error(&error);
        if (device)
            gst_object_unref(device);
        fail(run->generation,
             QStringLiteral("cannot build \"%1\": %2").arg(source.description, reason));
        return;
    }
    if (device) {
        GstElement *element = gst_device_create_element(device, nullptr);
        gst_object_unref(device);
        GstElement *decode = gst_bin_get_by_name(GST_BIN(pipeline), kDecodeName);
        const bool linked =
            element && gst_bin_add(GST_BIN(pipeline), element) && gst_element_link(element, decode);
        gst_object_unref(decode);
        if (!linked) {
            fail(run->generation, QStringLiteral("the device cannot be opened"));
            return;
        }
    }

    run->pipelineSize = frameSettings().size;
    GstElement *crop = gst_bin_get_by_name(GST_BIN(pipeline), kCropName);
    GstElement *sizeFilter = gst_bin_get_by_name(GST_BIN(pipeline), kSizeName);
    cutFor(crop, sizeFilter, run->pipelineSize);
    gst_object_unref(crop);
    gst_object_unref(sizeFilter);

    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), kSinkName);
    GstCaps *caps = gst_caps_from_string(kFrameCaps);
    // One buffer at most waits in the sink: a slow receiver gets the newest picture, not a queue.
    g_object_set(sink, "caps", caps, "max-buffers", 1, "drop", TRUE, "enable-last-sample", FALSE,
                 nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = &Callbacks::onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, run.get(), nullptr);
    gst_object_unref(sink);

    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &Callbacks::onBusMessage, run.get(), nullptr);
    gst_object_unref(bus);

    gst_element_call_async(pipeline, &Callbacks::startPlaying, new std::shared_ptr<Run>(run),
                           &Callbacks::dropRun);
}

void GstCameraBackend::teardown()
{
    if (!m_run)
        return;
    const std::shared_ptr<Run> run = std::move(m_run);
    {
        // Waits for a start that is under way, so the pipeline is not left playing.
        std::lock_guard<std::mutex> lock(run->startMutex);
        run->cancelled = true;
    }
    if (run->pipeline) {
        // Synchronous: the streaming threads are joined and the device is closed on return.
        gst_element_set_state(run->pipeline, GST_STATE_NULL);
        if (GstBus *bus = gst_element_get_bus(run->pipeline)) {
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
        }
    }
}

void GstCameraBackend::rebuild(quint64 generation)
{
    if (!m_run || m_run->generation != generation)
        return;
    teardown();
    update();
}

void GstCameraBackend::fail(quint64 generation, const QString &reason)
{
    if (!m_run || m_run->generation != generation)
        return;
    qWarning("Camera \"%s\": %s", qPrintable(m_run->deviceId), qPrintable(reason));
    m_failedSignature = m_run->signature;
    m_failed = true;
    teardown();
}
