#include "jpegxlframeextent.h"

#include "bitreader.h"

#include <QIODevice>
#include <QtEndian>

#include <jxl/decode.h>

#include <memory>

namespace {

// The headers and the table of contents of a frame of any size fit in far less.
constexpr qint64 kMostHeadBytes = 1024 * 1024;
constexpr int kMostBoxes = 4096;

// A field coded as one of four forms, chosen by its first two bits: a constant, or a number of
// bits read and an offset added.
struct Form
{
    int bits;
    quint32 offset;
};

class Fields
{
public:
    explicit Fields(const QByteArray &bytes)
        : reader(bytes, 0, BitReader::Order::LeastSignificantFirst)
    {
    }

    quint32 bits(int count) { return reader.bits(count); }
    bool flag() { return reader.bits(1) != 0; }
    quint32 choice(Form a, Form b, Form c, Form d)
    {
        const Form forms[] = {a, b, c, d};
        const Form form = forms[reader.bits(2)];
        return form.offset + (form.bits > 0 ? reader.bits(form.bits) : 0);
    }
    quint32 enumeration() { return choice({0, 0}, {0, 1}, {4, 2}, {6, 18}); }
    quint64 number64()
    {
        switch (reader.bits(2)) {
        case 0:
            return 0;
        case 1:
            return 1 + reader.bits(4);
        case 2:
            return 17 + reader.bits(8);
        default: {
            quint64 value = reader.bits(12);
            for (int shift = 12; reader.ok() && flag(); shift += 8) {
                if (shift == 60) {
                    value |= quint64(reader.bits(4)) << 60;
                    break;
                }
                value |= quint64(reader.bits(8)) << shift;
            }
            return value;
        }
        }
    }
    void chromaticities(int count)
    {
        for (int i = 0; i < 2 * count; ++i)
            choice({19, 0}, {19, 524288}, {20, 1048576}, {21, 2097152});
    }
    void halfFloats(int count) { reader.skip(16 * qint64(count)); }
    void name() { reader.skip(8 * qint64(choice({0, 0}, {4, 0}, {5, 16}, {10, 48}))); }
    void bitDepth()
    {
        if (flag()) { // floating point samples
            choice({0, 32}, {0, 16}, {0, 24}, {6, 1});
            bits(4);
        } else {
            choice({0, 8}, {0, 10}, {0, 12}, {6, 1});
        }
    }
    // Width then height, or none where it is malformed.
    bool size(quint64 *width, quint64 *height)
    {
        const Form d0{9, 1}, d1{13, 1}, d2{18, 1}, d3{30, 1};
        const bool small = flag();
        *height = small ? (bits(5) + 1) * 8 : choice(d0, d1, d2, d3);
        const quint32 ratio = bits(3);
        static const quint64 ratios[][2] = {{1, 1}, {12, 10}, {4, 3}, {3, 2}, {16, 9}, {5, 4}, {2, 1}};
        if (ratio > 0)
            *width = *height * ratios[ratio - 1][0] / ratios[ratio - 1][1];
        else
            *width = small ? (bits(5) + 1) * 8 : choice(d0, d1, d2, d3);
        return reader.ok();
    }

    BitReader reader;
};

constexpr Form kVal0{0, 0}, kVal1{0, 1}, kVal2{0, 2};

struct Image
{
    quint64 width = 0;
    quint64 height = 0;
    quint32 extraChannels = 0;
    bool xyb = true;
    bool embeddedProfile = false;
};

// The image's metadata, as far as a frame's layout depends on it; false where it holds what is
// not read here.
bool readImageMetadata(Fields &f, Image *image)
{
    if (f.flag()) // all default
        return true;
    const bool extraFields = f.flag();
    if (extraFields) {
        f.bits(3); // orientation
        quint64 width = 0, height = 0;
        if (f.flag() && !f.size(&width, &height)) // intrinsic size
            return false;
        if (f.flag() || f.flag()) // a preview frame, an animation
            return false;
    }
    f.bitDepth();
    f.flag(); // 16-bit buffers suffice
    image->extraChannels = f.choice(kVal0, kVal1, {4, 2}, {12, 1});
    for (quint32 i = 0; i < image->extraChannels && f.reader.ok(); ++i) {
        if (f.flag()) // all default: alpha
            continue;
        const quint32 type = f.enumeration();
        f.bitDepth();
        f.choice(kVal0, {0, 3}, {0, 4}, {3, 1}); // dimension shift
        f.name();
        if (type == 0) // alpha: associated
            f.flag();
        else if (type == 2) // spot colour
            f.halfFloats(4);
        else if (type == 5) // filter array channel
            f.choice(kVal1, {2, 0}, {4, 3}, {8, 19});
    }
    image->xyb = f.flag();
    if (!f.flag()) { // colour encoding not all default
        // An embedded profile follows all the metadata, entropy coded; only the space is
        // described here.
        image->embeddedProfile = f.flag();
        const quint32 space = f.enumeration();
        if (!image->embeddedProfile) {
            if (space != 0 && space != 1) // only RGB and grey
                return false;
            if (f.enumeration() == 2) // custom white point
                f.chromaticities(1);
            if (space == 0 && f.enumeration() == 2) // custom primaries
                f.chromaticities(3);
            if (f.flag())
                f.bits(24); // gamma
            else
                f.enumeration(); // transfer function
            f.enumeration(); // rendering intent
        }
    }
    if (extraFields && !f.flag()) // tone mapping not all default
        f.halfFloats(2), f.flag(), f.halfFloats(1);
    return f.number64() == 0; // no extensions
}

// The image's metadata, then the colour transforms' own parameters.
bool readMetadata(Fields &f, Image *image)
{
    if (!readImageMetadata(f, image))
        return false;
    if (!f.flag()) {
        if (image->xyb && !f.flag()) // opsin inverse matrix not all default
            f.halfFloats(9 + 3 + 4);
        const quint32 weights = f.bits(3);
        f.halfFloats((weights & 1 ? 15 : 0) + (weights & 2 ? 55 : 0) + (weights & 4 ? 210 : 0));
    }
    return f.reader.ok();
}

// Where the codestream's headers and embedded profile end, in bytes, as libjxl reads them: the
// profile's entropy code is not read here. -1 where libjxl does not get that far in @p head: short
// of the event it keeps what it was given, and its count of what is left means nothing.
qint64 headersEnd(const QByteArray &head)
{
    // Only the headers: no frame, so no pixel buffers.
    const std::unique_ptr<JxlDecoder, void (*)(JxlDecoder *)> decoder(JxlDecoderCreate(nullptr),
                                                                      JxlDecoderDestroy);
    if (!decoder ||
        JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_COLOR_ENCODING) != JXL_DEC_SUCCESS)
        return -1;
    const auto *bytes = reinterpret_cast<const uint8_t *>(head.constData());
    if (JxlDecoderSetInput(decoder.get(), bytes, size_t(head.size())) != JXL_DEC_SUCCESS)
        return -1;
    JxlDecoderCloseInput(decoder.get());
    if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_COLOR_ENCODING)
        return -1;
    return head.size() - qint64(JxlDecoderReleaseInput(decoder.get()));
}

quint64 divideUp(quint64 a, quint64 b)
{
    return (a + b - 1) / b;
}

} // namespace

qint64 JpegXlFrameExtent::firstFrameEnd(const QByteArray &head)
{
    if (head.size() < 2 || quint8(head[0]) != 0xff || quint8(head[1]) != 0x0a)
        return -1;
    Fields f(head);
    f.bits(16);
    Image image;
    if (!f.size(&image.width, &image.height) || !readMetadata(f, &image))
        return -1;
    f.reader.skipToByte();
    if (image.embeddedProfile) {
        // The frame starts on the byte after the profile. libjxl's answer must lie past what was
        // read here, and within the bytes given.
        const qint64 end = headersEnd(head);
        if (end * 8 < f.reader.position() || end > head.size())
            return -1;
        f.reader.skip(end * 8 - f.reader.position());
    }

    // The frame header: a plain frame the size of the image, the last one, or not read here.
    quint64 groupDim = 256;
    quint32 upsampling = 1;
    if (!f.flag()) {
        if (f.bits(2) != 0) // not a regular frame
            return -1;
        const quint32 encoding = f.bits(1); // 0: discrete cosines, 1: modular
        const quint64 flags = f.number64();
        constexpr quint64 kUsesDcFrame = 32;
        if (flags & kUsesDcFrame)
            return -1;
        if (!image.xyb && f.flag()) // YCbCr: chroma subsampling
            f.bits(6);
        const Form ups[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}};
        upsampling = f.choice(ups[0], ups[1], ups[2], ups[3]);
        for (quint32 i = 0; i < image.extraChannels && f.reader.ok(); ++i)
            f.choice(ups[0], ups[1], ups[2], ups[3]);
        if (encoding == 1)
            groupDim = quint64(128) << f.bits(2);
        else if (image.xyb)
            f.bits(6); // quantisation matrix scales
        if (f.choice(kVal1, kVal2, {0, 3}, {3, 4}) != 1) // several passes
            return -1;
        if (f.flag()) // a size or origin of its own
            return -1;
        // Blending: only replacing, for the colour and every extra channel.
        for (quint32 i = 0; i <= image.extraChannels && f.reader.ok(); ++i)
            if (f.choice(kVal0, kVal1, kVal2, {2, 3}) != 0)
                return -1;
        if (!f.flag()) // not the last frame
            return -1;
        f.name();
        // Loop filters: any custom weights are not read here.
        if (!f.flag()) {
            if (f.flag() && f.flag()) // Gabor-like smoothing with its own weights
                return -1;
            // Edge-preserving filter iterations; a modular frame's filter has a field more.
            if (f.bits(2) > 0 && (encoding == 1 || f.flag() || f.flag() || f.flag()))
                return -1;
            if (f.number64() != 0)
                return -1;
        }
        if (f.number64() != 0) // extensions
            return -1;
    }
    if (!f.reader.ok())
        return -1;

    // The table of contents: one entry a section, in order unless permuted.
    const quint64 width = divideUp(image.width, upsampling);
    const quint64 height = divideUp(image.height, upsampling);
    const quint64 groups = divideUp(width, groupDim) * divideUp(height, groupDim);
    const quint64 dcGroups = divideUp(width, groupDim * 8) * divideUp(height, groupDim * 8);
    const quint64 entries = groups == 1 ? 1 : 1 + dcGroups + 1 + groups;
    if (f.flag() || entries > quint64(head.size()) * 8) // permuted, or past what was read
        return -1;
    f.reader.skipToByte();
    quint64 total = 0;
    for (quint64 i = 0; i < entries && f.reader.ok(); ++i)
        total += f.choice({10, 0}, {14, 1024}, {22, 17408}, {30, 4211712});
    f.reader.skipToByte();
    if (!f.reader.ok())
        return -1;
    return f.reader.position() / 8 + qint64(total);
}

bool JpegXlFrameExtent::isCut(QIODevice *device)
{
    const qint64 fileSize = device->size();
    if (!device->seek(0))
        return false;
    QByteArray head = device->read(qMin(fileSize, kMostHeadBytes));
    if (head.startsWith("\xff\x0a")) {
        const qint64 end = firstFrameEnd(head);
        return end > fileSize;
    }
    // A container: the codestream is the payload of its one jxlc box or of its jxlp boxes, in
    // order, the last one marked.
    QByteArray codestream;
    qint64 present = 0;
    qint64 at = 0;
    bool complete = false;
    for (int box = 0; box < kMostBoxes && !complete && at + 8 <= fileSize; ++box) {
        if (!device->seek(at))
            return false;
        const QByteArray header = device->read(16);
        if (header.size() < 8)
            return false;
        quint64 size = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4, 4);
        qint64 headerSize = 8;
        if (size == 1) {
            if (header.size() < 16)
                return false;
            size = qFromBigEndian<quint64>(header.constData() + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = quint64(fileSize - at); // up to the end of the file
        }
        if (size < quint64(headerSize))
            return false;
        const bool jxlc = type == "jxlc";
        const bool jxlp = type == "jxlp";
        if (size > quint64(fileSize - at)) // runs past the end
            return jxlc || jxlp;
        if (jxlc || jxlp) {
            qint64 payloadAt = at + headerSize;
            qint64 payload = qint64(size) - headerSize;
            if (jxlp) {
                if (payload < 4 || !device->seek(payloadAt))
                    return false;
                const QByteArray index = device->read(4);
                if (index.size() < 4)
                    return false;
                complete = (quint8(index[0]) & 0x80) != 0;
                payloadAt += 4;
                payload -= 4;
            } else {
                complete = true;
            }
            present += payload;
            if (codestream.size() < kMostHeadBytes && device->seek(payloadAt))
                codestream += device->read(qMin(payload, kMostHeadBytes - codestream.size()));
        }
        at += qint64(size);
    }
    if (!complete)
        return false;
    const qint64 end = firstFrameEnd(codestream);
    return end > present;
}
