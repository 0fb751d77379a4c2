#include "pictureopener.h"

#include <thememessagebox.h>
#include <zibsettings.h>
#include <zibutils.h>

#include <QFileDialog>

namespace {

// Offered whenever the catalogue's filter text names no file patterns of its own: a filter
// without patterns would hide every file.
const char *const kPicturePatterns = "*.png *.jpg *.jpeg *.gif *.bmp *.webp";

QString pictureFilter()
{
    const QString filter = qtTrId("ID_OpenImage_FilterJpgGifPng");
    if (filter.contains(QLatin1Char('(')) && filter.contains(QLatin1Char('*')))
        return filter;
    return QStringLiteral("%1 (%2)").arg(filter, QLatin1String(kPicturePatterns));
}

} // namespace

QPixmap PictureOpener::open(QWidget *parent)
{
    ZibSettings *settings = ZibSettings::instance(QString());
    const QString path = QFileDialog::getOpenFileName(
        parent, qtTrId("ID_OpenImage"), settings->getUploadFilesPath(), pictureFilter());
    if (path.isEmpty())
        return QPixmap();
    // Remembered before reading: the next dialog opens beside this file even if it is refused.
    settings->setUploadFilesPath(path);

    const QPixmap picture = ZibUtils::loadFromPath(path);
    if (picture.isNull()) {
        ThemeMessageBox<1>::warning(parent, ZibUtils::getMessageBoxTitle(QMessageBox::Warning),
                                    qtTrId("ID_InvalidImage"), ZibMessageBox::Ok,
                                    ZibMessageBox::NoButton);
    }
    return picture;
}
