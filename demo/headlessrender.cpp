#include "headlessrender.h"

#include <cropgeometry.h>
#include <cropview.h>
#include <customgraphicspixmapitem.h>
#include <finishedpicture.h>
#include <zibutils.h>

#include <QDir>
#include <QGraphicsView>
#include <QSaveFile>
#include <QTextStream>

namespace {

// The avatar maker's crop view: 298 × 298 (298 × 169 for the 16:9 cover) with a 1-pixel border
// on the left and on the right, which belongs to the region a crop takes.
constexpr QSize kSquareView(298, 298);
constexpr QSize kWideView(298, 169);
constexpr int kViewBorders = 2;
const char *const kViewStyle = "QGraphicsView { border: none; border-left: 1px solid #C5C8D0;"
                               " border-right: 1px solid #C5C8D0; }";

} // namespace

QPixmap HeadlessRender::finishedPicture(AvatarType type, const QPixmap &picture)
{
    if (picture.isNull())
        return {};
    const bool wide = type == WideCover;
    QObject sceneOwner; // outlives the view, which leaves its scene when it goes
    QGraphicsView view;
    CustomGraphicsPixmapItem *item = CropView::setUp(&view, type, &sceneOwner);
    item->setPixmap(picture);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    // The panel's form gives its view these borders.
    view.setStyleSheet(QLatin1String(kViewStyle));
    view.setFixedSize(wide ? kWideView : kSquareView);
    view.setSceneRect(0, 0, picture.width(), picture.height());
    view.show();
    // The fit of a new picture: the window covered, the picture's middle under it.
    CropView::fit(&view, item, QSizeF(view.width() - kViewBorders, view.height() - kViewBorders));

    const QPixmap crop = CropGeometry::crop(&view, picture);
    return FinishedPicture::render(crop, wide ? FinishedPicture::wideSize()
                                              : FinishedPicture::squareSize());
}

int HeadlessRender::run(AvatarType type, const QString &input, const QString &output,
                        const QByteArray &format, QTextStream &errors)
{
    const QPixmap finished = finishedPicture(type, ZibUtils::loadFromPath(input));
    if (finished.isNull()) {
        // The words of the warning box the panel shows for the same file.
        errors << QDir::toNativeSeparators(input) << ": " << qtTrId("ID_InvalidImage") << '\n';
        return kFailed;
    }
    // Written aside and renamed at the end: a failure leaves no half-written picture, and the
    // file it would have replaced stays.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || !finished.save(&file, format.constData()) ||
        !file.commit()) {
        errors << QDir::toNativeSeparators(output) << ": " << tr("cannot write the picture");
        if (!file.errorString().isEmpty())
            errors << " (" << file.errorString() << ')';
        errors << '\n';
        return kFailed;
    }
    return 0;
}
