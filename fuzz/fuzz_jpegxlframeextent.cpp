// Feeds arbitrary bytes to the JPEG XL frame check, as a whole file and as the first bytes of a
// codestream, the way the loader meets a file before libjxl sees it.
//
// Checked on every input: a frame end that is told lies past the headers that told it, and bytes
// after the input never change it; a bare codestream is called cut exactly when its frame ends
// past its bytes; a container whose codestream boxes are whole and hold the input's codestream
// is called cut just as that codestream is.

#include "fuzzenvironment.h"

#include <jpegxlframeextent.h>

#include <QBuffer>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

namespace {

bool isCut(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    if (!buffer.open(QIODevice::ReadOnly))
        FuzzEnvironment::fail("a buffer opens", __FILE__, __LINE__);
    return JpegXlFrameExtent::isCut(&buffer);
}

QByteArray box(const char *type, const QByteArray &payload)
{
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), size.data());
    return size + type + payload;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const qint64 end = JpegXlFrameExtent::firstFrameEnd(input);
    FUZZ_REQUIRE(end == -1 || end > 2);
    FUZZ_REQUIRE(JpegXlFrameExtent::firstFrameEnd(input + QByteArray(64, '\xff')) == end ||
                 end == -1);
    const bool cut = isCut(input);
    if (input.startsWith("\xff\x0a")) {
        FUZZ_REQUIRE(cut == (end > input.size()));
        const QByteArray container = box("JXL ", QByteArray::fromHex("0d0a870a")) +
                                     box("ftyp", QByteArray("jxl \0\0\0\0jxl ", 12)) +
                                     box("jxlc", input);
        FUZZ_REQUIRE(isCut(container) == cut);
    }
    return 0;
}
