#include "headlessrender.h"

#include "paneldriver.h"

#include <makeavatarwidget.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {

// The finished picture of the file at @p input, or a null pixmap with the panel's warning in
// @p warning.
QPixmap finishedPicture(AvatarType type, const QString &input, QString *warning)
{
    // A file dialog takes no folder and no missing file, so the panel never sees them; its
    // words for a picture it cannot open fit them all the same.
    if (!QFileInfo(input).isFile()) {
        *warning = qtTrId("ID_InvalidImage");
        return {};
    }
    MakeAvatarWidget panel(nullptr, type);
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.show();
    // The button that offers a local picture on the first step: the avatars' local button, the
    // square cover's own one, or the 16:9 cover's choose-again beside its empty crop.
    QAbstractButton *open = nullptr;
    for (const char *name : {"pushButton_local", "pushButton_LoadImage", "pushButton_take"}) {
        if (!open)
            open = PanelDriver::visibleChild(panel, QLatin1String(name));
    }
    if (!open) {
        *warning = QStringLiteral("the panel offers no local picture");
        return {};
    }
    PanelDriver::openThrough(open, input, warning);
    if (!warning->isEmpty())
        return {};
    return panel.getPixmap();
}

} // namespace

int HeadlessRender::run(AvatarType type, const QString &input, const QString &output,
                        const QByteArray &format, QTextStream &errors)
{
    QString warning;
    const QPixmap finished = finishedPicture(type, input, &warning);
    if (finished.isNull()) {
        errors << QDir::toNativeSeparators(input) << ": "
               << (warning.isEmpty() ? qtTrId("ID_InvalidImage") : warning) << '\n';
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
