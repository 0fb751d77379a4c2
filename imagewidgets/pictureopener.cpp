#include "pictureopener.h"

#include "fullpicture.h"
#include "pictureformats.h"
#include "pictureoffer.h"
#include "reducedpicture.h"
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

// Runs @p read under the busy cursor. The decode holds the GUI thread, so nothing would repaint
// the window where the dialog was until the picture is read: painted first, and flushed with the
// dialog's going.
template<typename Read>
auto whileBusy(QWidget *parent, const Read &read)
{
    const BusyCursor busy;
    if (parent)
        parent->window()->repaint();
    return read();
}

} // namespace

PictureOpener::PictureOpener(QWidget *parent)
    : m_parent(parent)
{}

PictureOpener::~PictureOpener() = default;

QPixmap PictureOpener::open(QWidget *parent)
{
    return PictureOpener(parent).choose();
}

QString PictureOpener::askForFile() const
{
    return QFileDialog::getOpenFileName(m_parent, qtTrId("ID_OpenImage"),
                                        ZibSettings::instance(QString())->getUploadFilesPath(),
                                        PictureFormats::dialogFilter());
}

QPixmap PictureOpener::choose()
{
    const QString path = askForFile();
    if (path.isEmpty())
        return QPixmap();
    return openFile(path);
}

PictureOpener::Chosen PictureOpener::openFirst(QWidget *parent, const QSize &need)
{
    return PictureOpener(parent).chooseFirst(need);
}

PictureOpener::Chosen PictureOpener::chooseFirst(const QSize &need)
{
    const QString path = askForFile();
    if (path.isEmpty())
        return {};
    const int divisor = ReducedPicture::divisorOf(path, need);
    if (divisor < 2)
        return {openFile(path), nullptr};
    // Remembered before reading, as choose() remembers it.
    ZibSettings::instance(QString())->setUploadFilesPath(path);
    QImage first = whileBusy(m_parent, [&] { return ReducedPicture::read(path, divisor); });
    // Started once the reduced decode is done: the host's loader spreads the first touch of its
    // picture's memory over every core, which beside the reduced decode would hold it up by as
    // long again on a machine of two. It runs while the first picture is shown.
    Chosen chosen;
    chosen.full = std::make_unique<FullPicture>(path);
    if (!first.isNull()) {
        chosen.picture = QPixmap::fromImage(std::move(first));
        return chosen;
    }
    // The reduced decode failed where the header promised it: the full load decides.
    chosen.picture = whileBusy(m_parent, [&] { return chosen.full->take(); });
    chosen.full.reset();
    if (chosen.picture.isNull())
        warnRefused(m_parent);
    return chosen;
}

void PictureOpener::warnRefused(QWidget *parent)
{
    WarningBox::show(parent, qtTrId("ID_InvalidImage"));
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
    const QPixmap picture = whileBusy(m_parent, [&] { return load(path); });
    if (picture.isNull())
        warnRefused(m_parent);
    return picture;
}

QPixmap PictureOpener::load(const QString &path) const
{
    return ZibUtils::loadFromPath(path);
}
