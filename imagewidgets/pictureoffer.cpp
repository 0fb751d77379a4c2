#include "pictureoffer.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace {

bool isImageType(const QString &format)
{
    return format.startsWith(QLatin1String("image/"));
}

// A local regular file named by @p url; empty for anything else. A relative address ("file:a.png")
// names no file of its sender's: it would be looked for in this process's working folder.
QString regularFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    if (!QDir::isAbsolutePath(path))
        return {};
    return QFileInfo(path).isFile() ? path : QString();
}

// A copied address arrives as text in one of two spellings: a "file:" link or a plain path.
QString regularFile(const QString &text)
{
    const QString address = text.trimmed();
    if (address.isEmpty() || address.contains(QLatin1Char('\n')))
        return {};
    if (address.startsWith(QLatin1String("file:")))
        return regularFile(QUrl(address));
    return regularFile(QUrl::fromLocalFile(address));
}

QString offeredFile(const QMimeData *mime)
{
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        for (const QUrl &url : urls) {
            const QString path = regularFile(url);
            if (!path.isEmpty())
                return path;
        }
    }
    return mime->hasText() ? regularFile(mime->text()) : QString();
}

bool offersData(const QMimeData *mime)
{
    if (mime->hasImage())
        return true;
    const QStringList formats = mime->formats();
    return std::any_of(formats.cbegin(), formats.cend(), isImageType);
}

} // namespace

bool PictureOffer::isOffered(const QMimeData *mime)
{
    return mime && (!offeredFile(mime).isEmpty() || offersData(mime));
}

PictureOffer PictureOffer::from(const QMimeData *mime)
{
    PictureOffer offer;
    if (!mime)
        return offer;
    offer.m_filePath = offeredFile(mime);
    if (!offer.m_filePath.isEmpty())
        return offer;
    // Encoded bytes first: they reach the loader as they are, as a file's would.
    const QStringList formats = mime->formats();
    for (const QString &format : formats) {
        if (!isImageType(format))
            continue;
        offer.m_bytes = mime->data(format);
        if (!offer.m_bytes.isEmpty())
            return offer;
    }
    if (mime->hasImage())
        offer.m_image = qvariant_cast<QImage>(mime->imageData());
    return offer;
}

bool PictureOffer::isEmpty() const
{
    return m_filePath.isEmpty() && m_bytes.isEmpty() && m_image.isNull();
}

QByteArray PictureOffer::fileBytes() const
{
    if (!m_bytes.isEmpty() || m_image.isNull())
        return m_bytes;
    // A picture handed over already decoded; PNG keeps every pixel and its transparency, and
    // at the lowest compression it is written fast.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_image.save(&buffer, "PNG", 100))
        return {};
    return bytes;
}
