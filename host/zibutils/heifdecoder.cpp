#include "heifdecoder.h"

#include "bitreader.h"

#include <QByteArray>
#include <QColorSpace>
#include <QHash>
#include <QIODevice>
#include <QScopeGuard>
#include <QVector>

#include <libheif/heif.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <dav1d/dav1d.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// The container's description of the pictures is small; one that is not is no photo.
constexpr qint64 kMostMetaBytes = 4 * 1024 * 1024;
// Boxes at the top level and inside one: a photo has a handful, a grid item per tile.
constexpr int kMostBoxes = 4096;

// A box of a file's bytes: its type and where its body starts and ends.
using Box = std::tuple<QByteArray, qint64, qint64>;

// Big-endian unsigned fields of @p bytes; -1 past the end.
qint64 bigEndian(const QByteArray &bytes, qint64 at, int width)
{
    if (at < 0 || width < 0 || at + width > bytes.size())
        return -1;
    qint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | quint8(bytes.at(int(at + i)));
    return value;
}

// The boxes laid one after another in [@p from, @p to) of @p bytes; false where one runs past
// @p to or is malformed.
bool childBoxes(const QByteArray &bytes, qint64 from, qint64 to, QVector<Box> *boxes)
{
    for (qint64 at = from; at < to;) {
        const qint64 size = bigEndian(bytes, at, 4);
        if (size < 8 || at + size > to || boxes->size() >= kMostBoxes)
            return false;
        boxes->append({bytes.mid(int(at + 4), 4), at + 8, at + size});
        at += size;
    }
    return true;
}

Box findBox(const QVector<Box> &boxes, const char *type)
{
    for (const Box &box : boxes)
        if (std::get<0>(box) == type)
            return box;
    return {{}, -1, -1};
}

// The meta box of the file in @p device, read whole; walks the top-level boxes by their headers,
// so that the picture data before it is not read. Empty where the file is broken, cut off (a box
// running past its end) or has no meta box.
QByteArray metaBox(QIODevice *device)
{
    const qint64 fileSize = device->size();
    QByteArray meta;
    int boxes = 0;
    for (qint64 at = 0; at < fileSize; ++boxes) {
        if (boxes >= kMostBoxes || !device->seek(at))
            return {};
        const QByteArray header = device->read(16);
        qint64 size = bigEndian(header, 0, 4);
        qint64 headerSize = 8;
        if (size == 1) {
            size = bigEndian(header, 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        if (size < headerSize || size > fileSize - at)
            return {};
        if (header.mid(4, 4) == "meta") {
            if (!meta.isEmpty() || size > kMostMetaBytes || !device->seek(at))
                return {};
            meta = device->read(size);
            if (meta.size() != size)
                return {};
        }
        at += size;
    }
    return meta;
}

// The bytes of an HEVC NAL unit without its start-code emulation prevention: each 00 00 03
// stands for 00 00.
QByteArray unescapedNalUnit(const QByteArray &nal)
{
    QByteArray raw;
    raw.reserve(nal.size());
    int zeros = 0;
    for (const char c : nal) {
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        raw.append(c);
    }
    return raw;
}

// The size an HEVC sequence parameter set codes, within its conformance window: the picture
// its decoder puts out. Invalid where the set is cut short.
QSize hevcCodedSize(const QByteArray &nal)
{
    const QByteArray raw = unescapedNalUnit(nal);
    BitReader sps(raw, 2); // past the NAL unit's header
    sps.skip(4);           // video parameter set
    const int subLayers = int(sps.bits(3));
    sps.skip(1);
    // The profile, tier and level: 96 bits, then those of each sub-layer present.
    sps.skip(96);
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profilePresent[i] = sps.bits(1);
        levelPresent[i] = sps.bits(1);
    }
    if (subLayers > 0)
        sps.skip(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i)
        sps.skip((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0));
    sps.expGolomb(); // the set's id
    const quint32 chroma = sps.expGolomb();
    const bool separatePlanes = chroma == 3 && sps.bits(1);
    const qint64 width = sps.expGolomb(), height = sps.expGolomb();
    // The window's offsets count chroma samples.
    const int unitX = (chroma == 1 || chroma == 2) && !separatePlanes ? 2 : 1;
    const int unitY = chroma == 1 && !separatePlanes ? 2 : 1;
    qint64 left = 0, right = 0, top = 0, bottom = 0;
    if (sps.bits(1)) {
        left = sps.expGolomb();
        right = sps.expGolomb();
        top = sps.expGolomb();
        bottom = sps.expGolomb();
    }
    const qint64 shownWidth = width - unitX * (left + right);
    const qint64 shownHeight = height - unitY * (top + bottom);
    if (!sps.ok() || chroma > 3 || shownWidth <= 0 || shownHeight <= 0 || width > INT_MAX ||
        height > INT_MAX)
        return {};
    return QSize(int(shownWidth), int(shownHeight));
}

// The size coded by the sequence parameter set in the body of an hvcC property; invalid where
// it holds none that can be read.
QSize hevcConfigurationSize(const QByteArray &meta, qint64 at, qint64 end)
{
    qint64 pos = at + 22;
    const qint64 arrays = bigEndian(meta, pos++, 1);
    for (qint64 a = 0; a < arrays && pos < end; ++a) {
        const qint64 type = bigEndian(meta, pos, 1) & 0x3F;
        const qint64 units = bigEndian(meta, pos + 1, 2);
        pos += 3;
        for (qint64 u = 0; u < units && pos < end; ++u) {
            const qint64 length = bigEndian(meta, pos, 2);
            if (length < 0 || pos + 2 + length > end)
                return {};
            if (type == 33) // a sequence parameter set
                return hevcCodedSize(meta.mid(int(pos + 2), int(length)));
            pos += 2 + length;
        }
    }
    return {};
}

// The size coded in an AV1 stream's sequence header among the OBUs at the start of @p data; an
// invalid size where there is none or it uses timing information this does not follow.
QSize av1CodedSize(const QByteArray &data)
{
    for (qint64 at = 0; at + 2 <= data.size();) {
        BitReader obu(data, at);
        obu.skip(1);
        const quint32 type = obu.bits(4);
        const bool extension = obu.bits(1), hasSize = obu.bits(1);
        if (!hasSize)
            return {};
        qint64 header = 1 + extension, size = 0;
        for (int i = 0; i < 8; ++i) {
            const quint32 byte = BitReader(data, at + header).bits(8);
            size |= qint64(byte & 0x7F) << (7 * i);
            ++header;
            if (!(byte & 0x80))
                break;
        }
        if (type != 1) { // not the sequence header
            at += header + size;
            continue;
        }
        BitReader sequence(data, at + header);
        sequence.skip(3); // profile
        sequence.skip(1); // still picture
        if (sequence.bits(1)) { // reduced still-picture header
            sequence.skip(5);
        } else {
            if (sequence.bits(1)) // timing information
                return {};
            const bool displayDelay = sequence.bits(1);
            const int points = int(sequence.bits(5)) + 1;
            for (int i = 0; i < points; ++i) {
                sequence.skip(12);
                if (sequence.bits(5) > 7)
                    sequence.skip(1);
                if (displayDelay && sequence.bits(1))
                    sequence.skip(4);
            }
        }
        const int widthBits = int(sequence.bits(4)) + 1, heightBits = int(sequence.bits(4)) + 1;
        // Two reads in turn: the order of a call's arguments is not.
        const int width = int(sequence.bits(widthBits)) + 1;
        const int height = int(sequence.bits(heightBits)) + 1;
        const QSize coded(width, height);
        return sequence.ok() ? coded : QSize();
    }
    return {};
}

// Where an item's data lies in the file: its extents, in order. Empty for data elsewhere (in
// the meta box or another item).
struct ItemExtents
{
    QVector<std::pair<qint64, qint64>> extents; // offset and length
};

// The extents of each item's data, by item; false where the location box is malformed or an
// item's data runs past the file's end.
bool itemExtents(const QByteArray &meta, qint64 at, qint64 end, qint64 fileSize,
                 QHash<qint64, ItemExtents> *located)
{
    const int version = int(bigEndian(meta, at, 1));
    const qint64 sizes = bigEndian(meta, at + 4, 2);
    if (version < 0 || version > 2 || sizes < 0)
        return false;
    const int offsetSize = int(sizes >> 12), lengthSize = int(sizes >> 8 & 15);
    const int baseSize = int(sizes >> 4 & 15);
    const int indexSize = version > 0 ? int(sizes & 15) : 0;
    const int idSize = version < 2 ? 2 : 4;
    qint64 pos = at + 6;
    qint64 items = bigEndian(meta, pos, idSize);
    pos += idSize;
    for (; items > 0; --items) {
        const qint64 item = bigEndian(meta, pos, idSize);
        pos += idSize;
        const qint64 method = version > 0 ? bigEndian(meta, pos, 2) & 15 : 0;
        pos += (version > 0 ? 2 : 0) + 2;
        const qint64 base = baseSize ? bigEndian(meta, pos, baseSize) : 0;
        pos += baseSize;
        const qint64 extents = bigEndian(meta, pos, 2);
        pos += 2;
        if (item < 0 || base < 0 || extents < 0 || pos > end)
            return false;
        ItemExtents &data = (*located)[item];
        for (qint64 e = 0; e < extents; ++e) {
            const qint64 offset = base + (offsetSize ? bigEndian(meta, pos + indexSize, offsetSize) : 0);
            const qint64 length =
                lengthSize ? bigEndian(meta, pos + indexSize + offsetSize, lengthSize) : 0;
            pos += indexSize + offsetSize + lengthSize;
            if (pos > end || offset < 0 || length < 0)
                return false;
            // In the file (method 0): a length of 0 reaches to its end.
            if (method == 0 && offset + length > fileSize)
                return false;
            if (method == 0)
                data.extents.append({offset, length > 0 ? length : fileSize - offset});
        }
    }
    return true;
}

// The primary item's id from the meta box's pitm box; -1 where there is none.
qint64 primaryItem(const QByteArray &meta, const QVector<Box> &boxes)
{
    const auto [type, at, end] = findBox(boxes, "pitm");
    if (at < 0)
        return -1;
    return bigEndian(meta, at + 4, bigEndian(meta, at, 1) == 0 ? 2 : 4);
}

// The type of item @p id from its entry in the meta box's iinf box; empty where it has none.
QByteArray itemType(const QByteArray &meta, const QVector<Box> &boxes, qint64 id)
{
    const auto [type, at, end] = findBox(boxes, "iinf");
    if (at < 0)
        return {};
    const qint64 first = at + (bigEndian(meta, at, 1) == 0 ? 6 : 8);
    QVector<Box> entries;
    if (!childBoxes(meta, first, end, &entries))
        return {};
    for (const Box &entry : entries) {
        const auto &[entryType, entryAt, entryEnd] = entry;
        const qint64 version = bigEndian(meta, entryAt, 1);
        if (entryType != "infe" || version < 2)
            continue;
        const int idSize = version == 2 ? 2 : 4;
        if (bigEndian(meta, entryAt + 4, idSize) == id && entryAt + 4 + idSize + 6 <= entryEnd)
            return meta.mid(int(entryAt + 4 + idSize + 2), 4);
    }
    return {};
}

// Whether every picture item of the file in @p device is coded at the size its extent
// property states, and every item's data lies within the file. A decoder allocates for the size
// its stream codes while libheif trusts the extent, so a small file can hide a huge picture
// behind a small extent, or claim a huge one for a small stream. An AV1 stream whose sequence
// header this cannot read is left to the decode's own check of its result.
//
// Where the primary picture is a single AV1 stream shown as coded (no grid, turn, mirror or
// crop), its extents are put in @p plainAv1; otherwise it is left empty.
bool codedAsStated(QIODevice *device, QVector<std::pair<qint64, qint64>> *plainAv1)
{
    const QByteArray meta = metaBox(device);
    QVector<Box> boxes;
    if (meta.size() < 12 || !childBoxes(meta, 12, meta.size(), &boxes))
        return false;
    const auto [ilocType, ilocAt, ilocEnd] = findBox(boxes, "iloc");
    const auto [iprpType, iprpAt, iprpEnd] = findBox(boxes, "iprp");
    QHash<qint64, ItemExtents> extents;
    QVector<Box> iprp;
    if (ilocAt < 0 || iprpAt < 0 ||
        !itemExtents(meta, ilocAt, ilocEnd, device->size(), &extents) ||
        !childBoxes(meta, iprpAt, iprpEnd, &iprp))
        return false;
    const auto [ipcoType, ipcoAt, ipcoEnd] = findBox(iprp, "ipco");
    QVector<Box> properties;
    if (ipcoAt < 0 || !childBoxes(meta, ipcoAt, ipcoEnd, &properties))
        return false;
    // Each item's extent and coding, from every association box.
    struct Item
    {
        QSize stated;
        Box coding;
        bool transformed = false;
    };
    QHash<qint64, Item> items;
    for (const Box &box : iprp) {
        const auto &[type, at, end] = box;
        if (type != "ipma")
            continue;
        const int version = int(bigEndian(meta, at, 1));
        const bool wideIndex = bigEndian(meta, at, 4) & 1;
        qint64 pos = at + 8;
        for (qint64 entries = bigEndian(meta, at + 4, 4); entries > 0; --entries) {
            const qint64 id = bigEndian(meta, pos, version < 1 ? 2 : 4);
            pos += version < 1 ? 2 : 4;
            const qint64 count = bigEndian(meta, pos++, 1);
            if (id < 0 || count < 0 || pos > end)
                return false;
            Item &item = items[id];
            for (qint64 i = 0; i < count; ++i) {
                const qint64 index = wideIndex ? bigEndian(meta, pos, 2) & 0x7FFF
                                               : bigEndian(meta, pos, 1) & 0x7F;
                pos += wideIndex ? 2 : 1;
                if (pos > end || index > properties.size())
                    return false;
                if (index < 1)
                    continue;
                const Box &property = properties.at(int(index - 1));
                const auto &[propertyType, bodyAt, bodyEnd] = property;
                if (propertyType == "ispe")
                    item.stated = QSize(int(bigEndian(meta, bodyAt + 4, 4)),
                                        int(bigEndian(meta, bodyAt + 8, 4)));
                else if (propertyType == "hvcC" || propertyType == "av1C")
                    item.coding = property;
                else if (propertyType == "irot" || propertyType == "imir" ||
                         propertyType == "clap")
                    item.transformed = true;
            }
        }
    }
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const auto &[coding, bodyAt, bodyEnd] = it->coding;
        if (coding.isEmpty())
            continue;
        QSize coded;
        if (coding == "hvcC") {
            coded = hevcConfigurationSize(meta, bodyAt, bodyEnd);
            if (!coded.isValid())
                return false;
        } else {
            // The sequence header in the configuration, or else at the start of the data.
            coded = av1CodedSize(meta.mid(int(bodyAt + 4), int(bodyEnd - bodyAt - 4)));
            const auto data = extents.constFind(it.key());
            if (!coded.isValid() && data != extents.cend() && !data->extents.isEmpty() &&
                device->seek(data->extents.first().first))
                coded = av1CodedSize(device->read(64 * 1024));
            if (!coded.isValid())
                continue;
        }
        // libheif's own writer states a picture turned a quarter by its rotation box at its
        // turned size: the same pixels, no bomb.
        if (coded != it->stated && coded.transposed() != it->stated)
            return false;
    }
    const qint64 primary = primaryItem(meta, boxes);
    const auto item = items.constFind(primary);
    const auto data = extents.constFind(primary);
    if (item != items.cend() && !item->transformed && std::get<0>(item->coding) == "av1C" &&
        data != extents.cend() && itemType(meta, boxes, primary) == "av01")
        *plainAv1 = data->extents;
    return true;
}

int64_t devicePosition(void *device)
{
    return static_cast<QIODevice *>(device)->pos();
}

int readDevice(void *data, size_t size, void *device)
{
    return static_cast<QIODevice *>(device)->read(static_cast<char *>(data), qint64(size)) ==
                   qint64(size)
               ? 0
               : 1;
}

int seekDevice(int64_t position, void *device)
{
    return static_cast<QIODevice *>(device)->seek(position) ? 0 : 1;
}

heif_reader_grow_status deviceHolds(int64_t size, void *device)
{
    return size <= static_cast<QIODevice *>(device)->size() ? heif_reader_grow_status_size_reached
                                                            : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader kDeviceReader = {1, devicePosition, readDevice, seekDevice, deviceHolds};

bool succeeded(const heif_error &error)
{
    return error.code == heif_error_Ok;
}

// The colour space the handle's profile or colour description gives; invalid where it has
// neither, or a description that names no space Qt knows.
QColorSpace colourSpace(const heif_image_handle *handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        QByteArray profile(int(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
        if (profile.isEmpty() ||
            !succeeded(heif_image_handle_get_raw_color_profile(handle, profile.data())))
            return {};
        return QColorSpace::fromIccProfile(profile);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx *nclx = nullptr;
        if (!succeeded(heif_image_handle_get_nclx_color_profile(handle, &nclx)) || !nclx)
            return {};
        const bool srgbCurve =
            nclx->transfer_characteristics == heif_transfer_characteristic_IEC_61966_2_1;
        const heif_color_primaries primaries = nclx->color_primaries;
        heif_nclx_color_profile_free(nclx);
        if (!srgbCurve)
            return {};
        if (primaries == heif_color_primaries_SMPTE_EG_432_1)
            return QColorSpace(QColorSpace::DisplayP3);
        return primaries == heif_color_primaries_ITU_R_BT_709_5 ? QColorSpace(QColorSpace::SRgb)
                                                                : QColorSpace();
    }
    default:
        return {};
    }
}

void releaseImage(void *image)
{
    heif_image_release(static_cast<const heif_image *>(image));
}

// The red and blue weights of a YCbCr matrix, as its code in a colour description names it;
// false for a matrix this does not convert (libheif converts those).
bool lumaWeights(int matrix, double *kr, double *kb)
{
    switch (matrix) {
    case 1: // BT.709
        *kr = 0.2126;
        *kb = 0.0722;
        return true;
    case 2: // unspecified: taken as BT.601, as libheif takes it
    case 5:
    case 6: // BT.601
        *kr = 0.299;
        *kb = 0.114;
        return true;
    case 9: // BT.2020, non-constant luminance
        *kr = 0.2627;
        *kb = 0.0593;
        return true;
    default:
        return false;
    }
}

// Fixed-point steps of a conversion from 8-bit YCbCr (or GBR, for the identity matrix) to RGB.
struct Conversion
{
    static constexpr int kShift = 16;
    bool identity = false;
    int yOffset = 0, yScale = 1 << kShift;
    int rCr = 0, gCb = 0, gCr = 0, bCb = 0;
};

bool conversionFor(int matrix, bool fullRange, Conversion *conversion)
{
    constexpr double one = 1 << Conversion::kShift;
    conversion->identity = matrix == 0;
    conversion->yOffset = fullRange ? 0 : 16;
    conversion->yScale = int(std::lround(one * (fullRange ? 1.0 : 255.0 / 219.0)));
    if (conversion->identity)
        return true;
    double kr = 0, kb = 0;
    if (!lumaWeights(matrix, &kr, &kb))
        return false;
    const double kg = 1 - kr - kb;
    // The chroma weights take the range's scale in: a chroma sample is multiplied once.
    const double chroma = one * (fullRange ? 1.0 : 255.0 / 224.0);
    conversion->rCr = int(std::lround(chroma * 2 * (1 - kr)));
    conversion->gCb = int(std::lround(chroma * -2 * kb * (1 - kb) / kg));
    conversion->gCr = int(std::lround(chroma * -2 * kr * (1 - kr) / kg));
    conversion->bCb = int(std::lround(chroma * 2 * (1 - kb)));
    return true;
}

uchar clampedSample(int fixed)
{
    return uchar(std::clamp((fixed + (1 << (Conversion::kShift - 1))) >> Conversion::kShift, 0,
                            255));
}

const uchar *planeRow(const Dav1dPicture &picture, int plane, int row)
{
    return static_cast<const uchar *>(picture.data[plane]) +
           ptrdiff_t(row) * picture.stride[plane == 0 ? 0 : 1];
}

// Rows [@p first, @p last) of the decoded YCbCr @p picture into @p image, each chroma sample
// serving the 1 << ShiftX by 1 << ShiftY luma samples it covers: the chroma terms are worked out
// once for them.
template <int ShiftX, int ShiftY>
void convertYcbcrRows(const Dav1dPicture &picture, const Conversion &c, int first, int last,
                      QImage *image)
{
    const int width = picture.p.w;
    for (int y = first; y < last; ++y) {
        const uchar *luma = planeRow(picture, 0, y);
        const uchar *cb = planeRow(picture, 1, y >> ShiftY);
        const uchar *cr = planeRow(picture, 2, y >> ShiftY);
        auto *out = reinterpret_cast<QRgb *>(image->scanLine(y));
        for (int x = 0; x < width; x += 1 << ShiftX) {
            const int u = cb[x >> ShiftX] - 128, v = cr[x >> ShiftX] - 128;
            const int r = v * c.rCr, g = u * c.gCb + v * c.gCr, b = u * c.bCb;
            const int span = std::min(1 << ShiftX, width - x);
            for (int i = 0; i < span; ++i) {
                const int l = (luma[x + i] - c.yOffset) * c.yScale;
                out[x + i] = qRgb(clampedSample(l + r), clampedSample(l + g), clampedSample(l + b));
            }
        }
    }
}

// The same for a grey picture, or one whose planes hold green, blue and red.
void convertOtherRows(const Dav1dPicture &picture, const Conversion &c, int first, int last,
                      QImage *image)
{
    const bool grey = picture.p.layout == DAV1D_PIXEL_LAYOUT_I400;
    const auto sample = [&c](uchar stored) { return clampedSample((stored - c.yOffset) * c.yScale); };
    for (int y = first; y < last; ++y) {
        const uchar *g = planeRow(picture, 0, y);
        const uchar *b = grey ? g : planeRow(picture, 1, y);
        const uchar *r = grey ? g : planeRow(picture, 2, y);
        auto *out = reinterpret_cast<QRgb *>(image->scanLine(y));
        for (int x = 0; x < picture.p.w; ++x)
            out[x] = qRgb(sample(r[x]), sample(g[x]), sample(b[x]));
    }
}

void convertRows(const Dav1dPicture &picture, const Conversion &c, int first, int last,
                 QImage *image)
{
    if (c.identity || picture.p.layout == DAV1D_PIXEL_LAYOUT_I400)
        convertOtherRows(picture, c, first, last, image);
    else if (picture.p.layout == DAV1D_PIXEL_LAYOUT_I420)
        convertYcbcrRows<1, 1>(picture, c, first, last, image);
    else if (picture.p.layout == DAV1D_PIXEL_LAYOUT_I422)
        convertYcbcrRows<1, 0>(picture, c, first, last, image);
    else
        convertYcbcrRows<0, 0>(picture, c, first, last, image);
}

int usableCores()
{
#ifdef __linux__
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0)
        return CPU_COUNT(&cores);
#endif
    return int(std::thread::hardware_concurrency());
}

// The AV1 stream of @p extents in @p device decoded by dav1d and converted here, @p expected in
// size: libheif's own path waits for the stream's frame pipeline, copies the planes and converts
// them on one thread, twice the decode's own time. Sets @p converted false, and returns a null
// image, where the stream's format is one this leaves to libheif; a null image with
// @p converted true is a broken stream.
QImage decodeAv1(QIODevice *device, const QVector<std::pair<qint64, qint64>> &extents,
                 const QSize &expected, const heif_image_handle *handle, bool *converted)
{
    *converted = true;
    qint64 total = 0;
    for (const auto &extent : extents)
        total += extent.second;
    Dav1dData data{};
    uint8_t *bytes = total > 0 && total <= device->size() ? dav1d_data_create(&data, size_t(total))
                                                          : nullptr;
    if (!bytes)
        return {};
    for (const auto &[offset, length] : extents) {
        if (!device->seek(offset) || device->read(reinterpret_cast<char *>(bytes), length) != length) {
            dav1d_data_unref(&data);
            return {};
        }
        bytes += length;
    }
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    // One picture: a frame pipeline deeper than one only delays it.
    settings.max_frame_delay = 1;
    settings.all_layers = 0;
    settings.frame_size_limit = unsigned(qint64(expected.width()) * expected.height());
    Dav1dContext *context = nullptr;
    if (dav1d_open(&context, &settings) < 0) {
        dav1d_data_unref(&data);
        return {};
    }
    Dav1dPicture picture{};
    int got = DAV1D_ERR(EAGAIN);
    // Every call either takes data or hands a picture out; all data sent, a call waits for the
    // picture in hand.
    for (int calls = 0; got == DAV1D_ERR(EAGAIN) && calls < 1 << 16; ++calls) {
        if (data.sz > 0) {
            const int sent = dav1d_send_data(context, &data);
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
                break;
        }
        got = dav1d_get_picture(context, &picture);
        if (got == DAV1D_ERR(EAGAIN) && data.sz == 0 && calls > 16)
            break;
    }
    dav1d_data_unref(&data);
    dav1d_close(&context);
    if (got != 0)
        return {};
    const auto release = qScopeGuard([&picture] { dav1d_picture_unref(&picture); });
    if (QSize(picture.p.w, picture.p.h) != expected)
        return {};
    // The container's colour description rules; the stream's where it has none.
    int matrix = picture.seq_hdr->mtrx;
    bool fullRange = picture.seq_hdr->color_range;
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_handle_get_color_profile_type(handle) == heif_color_profile_type_nclx &&
        succeeded(heif_image_handle_get_nclx_color_profile(handle, &nclx)) && nclx) {
        matrix = nclx->matrix_coefficients;
        fullRange = nclx->full_range_flag;
        heif_nclx_color_profile_free(nclx);
    }
    Conversion conversion;
    if (picture.p.bpc != 8 || !conversionFor(matrix, fullRange, &conversion) ||
        (conversion.identity && picture.p.layout != DAV1D_PIXEL_LAYOUT_I444)) {
        *converted = false;
        return {};
    }
    QImage image(expected, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // In bands, on as many threads as the process may run on at once: the conversion touches
    // every pixel, and more threads than that only take turns.
    const int bands = std::clamp(usableCores(), 1, std::max(1, expected.height() / 64));
    std::vector<std::thread> threads;
    const auto band = [&](int i) {
        convertRows(picture, conversion, expected.height() * i / bands,
                    expected.height() * (i + 1) / bands, &image);
    };
    for (int i = 1; i < bands; ++i)
        threads.emplace_back(band, i);
    band(0);
    for (std::thread &thread : threads)
        thread.join();
    return image;
}

} // namespace

struct HeifDecoder::Session
{
    QIODevice *device = nullptr;
    heif_context *context = nullptr;
    heif_image_handle *handle = nullptr;
    // The primary picture's AV1 stream, where it is shown as coded.
    QVector<std::pair<qint64, qint64>> plainAv1;
};

QByteArray HeifDecoder::formatOf(const QByteArray &start)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(start.constData());
    if (start.size() < 12 || start.mid(4, 4) != "ftyp" ||
        heif_check_filetype(bytes, start.size()) == heif_filetype_no)
        return {};
    const QByteArray brand = start.mid(8, 4);
    return brand == "avif" || brand == "avis" ||
                   (brand != "heic" && heif_has_compatible_brand(bytes, start.size(), "avif") > 0)
               ? "avif"
               : "heif";
}

HeifDecoder::HeifDecoder(QIODevice *device) : m_session(new Session)
{
    // libheif counts its users: another one in the process (an image plugin) that ends its use
    // would otherwise unload the codecs while this decoder needs them.
    heif_init(nullptr);
    m_session->device = device;
}

HeifDecoder::~HeifDecoder()
{
    if (m_session->handle)
        heif_image_handle_release(m_session->handle);
    if (m_session->context)
        heif_context_free(m_session->context);
    delete m_session;
    heif_deinit();
}

bool HeifDecoder::readHeader(int mostSide)
{
    Session &s = *m_session;
    if (s.context || !codedAsStated(s.device, &s.plainAv1) || !s.device->seek(0))
        return false;
    s.context = heif_context_alloc();
    if (!s.context)
        return false;
    heif_context_set_maximum_image_size_limit(s.context, mostSide);
    if (!succeeded(heif_context_read_from_reader(s.context, &kDeviceReader, s.device, nullptr)) ||
        !succeeded(heif_context_get_primary_image_handle(s.context, &s.handle)))
        return false;
    return size().isValid() && !size().isEmpty();
}

QSize HeifDecoder::size() const
{
    const heif_image_handle *handle = m_session->handle;
    return handle ? QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle))
                  : QSize();
}

QImage HeifDecoder::decode()
{
    const heif_image_handle *handle = m_session->handle;
    if (!handle)
        return {};
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    if (!alpha && !m_session->plainAv1.isEmpty()) {
        bool converted = false;
        QImage picture = decodeAv1(m_session->device, m_session->plainAv1, size(), handle,
                                   &converted);
        if (converted) {
            const QColorSpace space = colourSpace(handle);
            if (space.isValid())
                picture.setColorSpace(space);
            return picture;
        }
    }
    heif_decoding_options *options = heif_decoding_options_alloc();
    options->convert_hdr_to_8bit = 1;
    heif_image *image = nullptr;
    const bool decoded = succeeded(heif_decode_image(
        handle, &image, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options));
    heif_decoding_options_free(options);
    if (!decoded || !image)
        return {};
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const QSize got(heif_image_get_width(image, heif_channel_interleaved),
                    heif_image_get_height(image, heif_channel_interleaved));
    // A grid or stream that decodes to another size than the container states is a broken file.
    if (!plane || got != size() || stride <= 0) {
        heif_image_release(image);
        return {};
    }
    // The decoded pixels become the picture's: no copy of them is made.
    const QImage::Format format = !alpha ? QImage::Format_RGB888
                                  : heif_image_handle_is_premultiplied_alpha(handle)
                                      ? QImage::Format_RGBA8888_Premultiplied
                                      : QImage::Format_RGBA8888;
    QImage picture(plane, got.width(), got.height(), stride, format, releaseImage, image);
    const QColorSpace space = colourSpace(handle);
    if (space.isValid())
        picture.setColorSpace(space);
    return picture;
}
