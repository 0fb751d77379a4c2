#include "pictureopener.h"

#include "pictureformats.h"

#include <thememessagebox.h>
#include <zibsettings.h>
#include <zibutils.h>

#include <QFileDialog>

QPixmap PictureOpener::open(QWidget *parent)
{
    ZibSettings *settings = ZibSettings::instance(QString());
    const QString path =
        QFileDialog::getOpenFileName(parent, qtTrId("ID_OpenImage"), settings->getUploadFilesPath(),
                                     PictureFormats::dialogFilter());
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
