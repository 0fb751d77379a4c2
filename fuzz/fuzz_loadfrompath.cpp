// Feeds arbitrary bytes to the host's picture loader through a file, as a user's file would come.
// The loader must return (a picture or a null pixmap) for every input: no crash, no hang.

#include "fuzzenvironment.h"

#include <zibutils.h>

#include <QDir>
#include <QFile>
#include <QPixmap>

#include <cstddef>
#include <cstdint>

namespace {

QString g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    g_folder = FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the file's name: the loader must tell the format from the content
    // alone, whatever the name suggests, and Qt reads a device pixel ratio from "@2x".
    static const char *const names[] = {"input",     "input.png",  "input.jpg",  "input.gif",
                                        "input.bmp", "input.webp", "input.heic", "input.avif",
                                        "input.tif", "input.jxl",  "input.ico",  "input.svg",
                                        "input.ppm", "input.eps",  "input@2x.png"};
    constexpr size_t nameCount = sizeof(names) / sizeof(names[0]);
    const char *name = size > 0 ? names[data[0] % nameCount] : names[0];
    const QString path = QDir(g_folder).filePath(QString::fromLatin1(name));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    const QPixmap pixmap = ZibUtils::loadFromPath(path);
    // Whatever comes back obeys the loader's limits and is in its own pixels.
    FUZZ_REQUIRE(pixmap.isNull() || (pixmap.width() <= 32768 && pixmap.height() <= 32768 &&
                                     qint64(pixmap.width()) * pixmap.height() <= 100 * 1000 * 1000 &&
                                     pixmap.devicePixelRatio() == 1.0));
    QFile::remove(path);
    return 0;
}
