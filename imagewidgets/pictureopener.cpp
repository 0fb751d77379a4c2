#include "pictureopener.h"

#include "pictureformats.h"

#include <thememessagebox.h>
#include <zibsettings.h>
#include <zibutils.h>

#include <QApplication>
#include <QFileDialog>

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
    QWidget *parent = m_parent;
    ZibSettings *settings = ZibSettings::instance(QString());
    const QString path =
        QFileDialog::getOpenFileName(parent, qtTrId("ID_OpenImage"), settings->getUploadFilesPath(),
                                     PictureFormats::dialogFilter());
    if (path.isEmpty())
        return QPixmap();
    // Remembered before reading: the next dialog opens beside this file even if it is refused.
    settings->setUploadFilesPath(path);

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
    if (picture.isNull()) {
        ThemeMessageBox<1>::warning(parent, ZibUtils::getMessageBoxTitle(QMessageBox::Warning),
                                    qtTrId("ID_InvalidImage"), ZibMessageBox::Ok,
                                    ZibMessageBox::NoButton);
    }
    return picture;
}

QPixmap PictureOpener::load(const QString &path) const
{
    return ZibUtils::loadFromPath(path);
}
