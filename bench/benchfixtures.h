#pragma once

#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <tuple>

class QTemporaryDir;

/**
 * The picture files the benchmarks open, written on first use into a temporary folder that
 * lives until clear(): photos of 3, 12 and 48 megapixels in 4:3, as baseline or progressive
 * JPEG with EXIF orientation 1 or 6, or as HEIC or AVIF (upright) written by libheif's encoders,
 * and files whose header lies about their size.
 */
class BenchFixtures
{
public:
    enum Encoding { Baseline, Progressive, Heic, Avif };

    /** The name of @p encoding in rows and file names: "baseline", "progressive", ... */
    static const char *encodingName(Encoding encoding);

    /** The 4:3 size, in pixels, of a photo of @p megapixels (3, 12 or 48). */
    static QSize photoSize(int megapixels);
    /**
     * A photo of @p megapixels as a camera or phone writes it; orientation 6 (JPEG only) turns it
     * upright. An empty path, with the reason in @p why, where nothing here writes the encoding.
     */
    static QString photo(int megapixels, Encoding encoding, int orientation,
                         QString *why = nullptr);
    /** A 1 KB file of @p format ("png" or "jpeg") whose header declares @p size. */
    static QString liar(const QByteArray &format, const QSize &size);
    /** A complete PNG of @p size black pixels: small, since black compresses to nothing. */
    static QString blackPng(const QSize &size);
    /**
     * A real photo's JPEG of @p stored pixels whose frame header is changed to declare
     * @p declared, with @p padding bytes of comments before its scan: a bomb that looks like a
     * photo to every check but the count of its coded data.
     */
    static QString inflatedPhoto(const QSize &stored, Encoding encoding, const QSize &declared,
                                 int padding);
    /** Removes the folder and forgets the files. */
    static void clear();

private:
    static QString path(const QString &name);
    static std::unique_ptr<QTemporaryDir> s_dir;
    static std::map<std::tuple<int, int, int>, QString> s_photos;
};
