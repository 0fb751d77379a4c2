#include <gstcameraregistry.h>
#include <pixelhelpers.h>
#include <zibcamera.h>

#include <QSignalSpy>
#include <QTest>

#include <gst/gst.h>

// A webcam the way GStreamer's device monitor reports one, from a device provider of this test:
// it is plugged in and out on request, and captures colour bars. Everything above the provider
// (the monitor, the device list, the element the device makes, the pipeline) is the real path.
namespace {

const char *const kProviderName = "avatarkitfakewebcams";
const QString kPath = QStringLiteral("/dev/video-fake0");
const QString kName = QStringLiteral("Fake webcam");

struct FakeWebcam
{
    GstDevice parent;
};
struct FakeWebcamClass
{
    GstDeviceClass parent;
};
G_DEFINE_TYPE(FakeWebcam, fake_webcam, GST_TYPE_DEVICE)

GstElement *fakeWebcamCreateElement(GstDevice *, const gchar *name)
{
    GstElement *bin = gst_parse_bin_from_description(
        "videotestsrc is-live=true pattern=smpte ! video/x-raw,width=640,height=480", TRUE,
        nullptr);
    if (bin && name)
        gst_object_set_name(GST_OBJECT(bin), name);
    return bin;
}

void fake_webcam_class_init(FakeWebcamClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = fakeWebcamCreateElement;
}

void fake_webcam_init(FakeWebcam *) {}

GstDevice *newFakeWebcam()
{
    GstStructure *properties =
        gst_structure_new("fake-webcam", "device.path", G_TYPE_STRING, "/dev/video-fake0", nullptr);
    GstCaps *caps = gst_caps_new_empty_simple("video/x-raw");
    auto *device = GST_DEVICE(g_object_new(fake_webcam_get_type(), "display-name", "Fake webcam",
                                           "device-class", "Video/Source", "caps", caps,
                                           "properties", properties, nullptr));
    gst_caps_unref(caps);
    gst_structure_free(properties);
    return device;
}

struct FakeProvider
{
    GstDeviceProvider parent;
};
struct FakeProviderClass
{
    GstDeviceProviderClass parent;
};
G_DEFINE_TYPE(FakeProvider, fake_provider, GST_TYPE_DEVICE_PROVIDER)

// Plugged in from the start; the test unplugs it and plugs it in again.
gboolean fakeProviderStart(GstDeviceProvider *provider)
{
    gst_device_provider_device_add(provider, newFakeWebcam());
    return TRUE;
}

void fakeProviderStop(GstDeviceProvider *) {}

void fake_provider_class_init(FakeProviderClass *klass)
{
    GstDeviceProviderClass *provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->start = fakeProviderStart;
    provider->stop = fakeProviderStop;
    gst_device_provider_class_set_static_metadata(provider, "Fake webcams", "Video/Source",
                                                  "Webcams for the tests", "AvatarKit");
}

void fake_provider_init(FakeProvider *) {}

GstDeviceProvider *fakeProvider()
{
    GstDeviceProviderFactory *factory = gst_device_provider_factory_find(kProviderName);
    GstDeviceProvider *provider = gst_device_provider_factory_get(factory);
    gst_object_unref(factory);
    return provider;
}

} // namespace

class TestGstWebcam : public QObject
{
    Q_OBJECT

private slots:
    void pluggedWebcamIsListedCapturedAndLost();
};

void TestGstWebcam::pluggedWebcamIsListedCapturedAndLost()
{
    ZibCamera camera(LocalPreviewChannel, false);
    QSignalSpy listChanged(&camera, &ZibCamera::deviceListChanged);
    QVERIFY(GstCameraRegistry::instance().waitUntilReady(60000));
    // Found when the monitor started: announced on this thread, listed by its device node.
    QTRY_COMPARE_WITH_TIMEOUT(listChanged.count(), 1, 10000);
    const std::map<QString, QString> listed = {{kPath, kName}};
    QCOMPARE(camera.getDeviceList(), listed);

    camera.setFrameSize(QSize(300, 300));
    camera.setCurrentDevice(kPath, false, false);
    std::vector<QImage> frames;
    connect(&camera, &ZibCameraBase::imageReady, this,
            [&frames](const QImage &frame) { frames.push_back(frame); });
    camera.startCapture(0);
    QTRY_VERIFY_WITH_TIMEOUT(!frames.empty(), 10000);
    // The middle 480 x 480 of the bars: yellow at the left edge, red at the right.
    QVERIFY(PixelHelpers::near(frames.back().pixelColor(20, 50), QColor(255, 255, 0), 40));
    QVERIFY(PixelHelpers::near(frames.back().pixelColor(280, 50), QColor(255, 0, 0), 40));

    // Unplugged while capturing: the list empties on this thread, the capture ends.
    GstDeviceProvider *provider = fakeProvider();
    GList *devices = gst_device_provider_get_devices(provider);
    QCOMPARE(g_list_length(devices), 1u);
    QTest::ignoreMessage(QtWarningMsg, "Camera \"/dev/video-fake0\": the device is gone");
    gst_device_provider_device_remove(provider, GST_DEVICE(devices->data));
    g_list_free_full(devices, gst_object_unref);
    QTRY_COMPARE_WITH_TIMEOUT(listChanged.count(), 2, 10000);
    QVERIFY(camera.getDeviceList().empty());
    QTRY_VERIFY(!camera.isCapturing());
    QCoreApplication::processEvents();
    const size_t atRemoval = frames.size();
    QTest::qWait(300);
    QCOMPARE(frames.size(), atRemoval);

    // Plugged in again: listed, and the capture that is still wanted resumes.
    gst_device_provider_device_add(provider, newFakeWebcam());
    QTRY_COMPARE_WITH_TIMEOUT(listChanged.count(), 3, 10000);
    QCOMPARE(camera.getDeviceList(), listed);
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() > atRemoval, 10000);
    QVERIFY(camera.isCapturing());
    camera.stopCapture();
    gst_object_unref(provider);
}

int main(int argc, char *argv[])
{
    // The provider must exist before the cameras' device monitor looks for providers.
    gst_init(nullptr, nullptr);
    gst_device_provider_register(nullptr, kProviderName, GST_RANK_PRIMARY,
                                 fake_provider_get_type());
    QGuiApplication app(argc, argv);
    TestGstWebcam test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gstwebcam.moc"
