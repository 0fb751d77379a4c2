// Feeds arbitrary bytes to the host's picture loader through a file, as a user's file would come.
// The loader must return (a picture or a null pixmap) for every input: no crash, no hang.

#include <zibutils.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir *g_dir = nullptr;

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
    // Decoders warn about every broken input; printing them would only slow the run down.
}

} // namespace

// Fontconfig keeps caches for the life of the process, which LeakSanitizer takes for leaks.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QPixmap needs an application. It stays alive until the process ends: tearing it down from a
    // static destructor after libFuzzer's exit leaves screen objects behind as false leaks.
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app)
    qInstallMessageHandler(quietMessages);
    static QTemporaryDir dir;
    g_dir = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the file's name: the loader must tell the format from the content
    // alone, whatever the name suggests, and Qt reads a device pixel ratio from "@2x".
    static const char *const suffixes[] = {"input",     "input.png",  "input.jpg",   "input.gif",
                                           "input.bmp", "input.webp", "input.heic",  "input.avif",
                                           "input.tif", "input.jxl",  "input.ico",   "input.svg",
                                           "input.ppm", "input.eps",  "input@2x.png"};
    constexpr size_t suffixCount = sizeof(suffixes) / sizeof(suffixes[0]);
    const char *name = size > 0 ? suffixes[data[0] % suffixCount] : suffixes[0];
    const QString path = g_dir->filePath(QString::fromLatin1(name));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    const QPixmap pixmap = ZibUtils::loadFromPath(path);
    // Whatever comes back obeys the loader's limits and is in its own pixels.
    if (!pixmap.isNull() && (pixmap.width() > 32768 || pixmap.height() > 32768 ||
                             qint64(pixmap.width()) * pixmap.height() > 100 * 1000 * 1000 ||
                             pixmap.devicePixelRatio() != 1.0))
        __builtin_trap();
    QFile::remove(path);
    return 0;
}
