#include "pictureopener.h"

#include "pictureformats.h"
#include "pictureoffer.h"
#include "warningbox.h"

#include <zibsettings.h>
#include <zibutils.h>

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryFile>

namespace {

// The busy cursor for as long as it lives: the window cannot answer while the file is decoded.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

PictureOpener::PictureOpener(QWidget *parent)
    : m_parent(parent)
{}

PictureOpener::~PictureOpener() = default;

QPixmap PictureOpener::open(QWidget *parent)
{
    return PictureOpener(parent).choose();
}

QPixmap PictureOpener::choose()
{
    const QString path = QFileDialog::getOpenFileName(
        m_parent, qtTrId("ID_OpenImage"), ZibSettings::instance(QString())->getUploadFilesPath(),
        PictureFormats::dialogFilter());
    if (path.isEmpty())
        return QPixmap();
    return openFile(path);
}

QPixmap PictureOpener::take(const PictureOffer &offer)
{
    if (offer.isEmpty())
        return QPixmap();
    if (!offer.filePath().isEmpty())
        return openFile(offer.filePath());
    // The loader reads files: the data goes through a private one, so that it meets the same
    // limits and refusals as a file. An unwritable one is read as nothing, and refused.
    QTemporaryFile file;
    const QByteArray bytes = offer.fileBytes();
    const bool written = file.open() && file.write(bytes) == bytes.size() && file.flush();
    return loadOrWarn(written ? file.fileName() : QString());
}

QPixmap PictureOpener::openFile(const QString &path)
{
    // Remembered before reading: the next dialog opens beside this file even if it is refused.
    ZibSettings::instance(QString())->setUploadFilesPath(path);
    return loadOrWarn(path);
}

QPixmap PictureOpener::loadOrWarn(const QString &path)
{
    QWidget *parent = m_parent;
    QPixmap picture;
    {
        const BusyCursor busy;
        // The decode holds the GUI thread, so nothing would repaint the window where the
        // dialog was until the picture is read: painted now, and flushed with the dialog's
        // going.
        if (parent)
            parent->window()->repaint();
        picture = load(path);
    }
    if (picture.isNull())
        WarningBox::show(parent, qtTrId("ID_InvalidImage"));
    return picture;
}

QPixmap PictureOpener::load(const QString &path) const
{
    return ZibUtils::loadFromPath(path);
}
