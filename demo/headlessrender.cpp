#include "headlessrender.h"

#include "paneldriver.h"

#include <makeavatarwidget.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QSaveFile>
#include <QTextStream>

#include <climits>

namespace {

// The finished picture of the file at @p input, or a null pixmap with what went wrong in
// @p error.
QPixmap finishedPicture(AvatarType type, const QString &input, int quarterTurns, QString *error)
{
    // Dropped as another program offers a file's bytes, not as the file's address: a dropped
    // address, like a chosen file, becomes the user's upload folder, and the command line must
    // leave the user's settings alone. The loader reads the bytes as it reads the file.
    QFile file(input);
    // Only a regular file with something in it can be a picture: a folder or a device is none,
    // a drop of nothing is no drop, and a file beyond what one drop holds is far beyond any
    // picture the loader takes.
    const QFileInfo info(input);
    if (!info.isFile() || info.size() == 0 || info.size() > INT_MAX ||
        !file.open(QIODevice::ReadOnly)) {
        *error = qtTrId("ID_InvalidImage");
        return {};
    }
    // Mapped, not read: the panel copies the bytes once for its loader, and a large file need
    // not be held twice.
    const uchar *mapped = file.map(0, info.size());
    const QByteArray bytes =
        mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), int(info.size()))
               : file.readAll();

    MakeAvatarWidget panel(nullptr, type);
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.show();
    PanelDriver::Answers answers;
    const bool taken = PanelDriver::dropBytes(&panel, bytes, &answers);
    if (!answers.unexpected.isEmpty()) {
        *error = HeadlessRender::tr("the avatar maker opened a dialog nobody asked for: %1")
                     .arg(answers.unexpected);
        return {};
    }
    if (!taken) {
        *error = HeadlessRender::tr("the avatar maker takes no picture in its first step");
        return {};
    }
    if (!answers.warning.isEmpty()) {
        *error = answers.warning;
        return {};
    }
    // Turned as a user turns it, with the crop view's key: the same turn, pixel for pixel.
    if (auto *view = panel.findChild<QGraphicsView *>(QStringLiteral("graphicsView"))) {
        for (int i = 0; i < quarterTurns; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
            QCoreApplication::sendEvent(view, &press);
        }
    }
    return panel.getPixmap();
}

// Why @p output could not be written, in the run's own words: the system's would come in the
// system's language, not the one asked for.
QString writeFailure(const QString &output)
{
    const QFileInfo info(output);
    if (info.isDir())
        return HeadlessRender::tr("cannot write the picture: that is a folder");
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return HeadlessRender::tr("cannot write the picture: there is no folder %1")
            .arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isWritable() || (info.exists() && !info.isWritable()))
        return HeadlessRender::tr("cannot write the picture: no permission to write there");
    return HeadlessRender::tr("cannot write the picture");
}

} // namespace

int HeadlessRender::run(AvatarType type, const QString &input, const QString &output,
                        const QByteArray &format, int quarterTurns, QTextStream &errors)
{
    QString error;
    const QPixmap finished = finishedPicture(type, input, quarterTurns, &error);
    if (finished.isNull()) {
        errors << QDir::toNativeSeparators(input) << ": "
               << (error.isEmpty() ? qtTrId("ID_InvalidImage") : error) << '\n';
        return kFailed;
    }
    // Written aside and renamed at the end: a failure leaves no half-written picture, and the
    // file it would have replaced stays.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || !finished.save(&file, format.constData()) ||
        !file.commit()) {
        errors << QDir::toNativeSeparators(output) << ": " << writeFailure(output) << '\n';
        return kFailed;
    }
    return 0;
}
