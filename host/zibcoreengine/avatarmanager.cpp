#include "avatarmanager.h"

#include "coreengine.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>

namespace {

constexpr int kPlaceholderSize = 120;
const QColor kPlaceholderBackground(0xC8, 0xCD, 0xD6);
const QString kDefaultAvatarArtwork = QStringLiteral(":/images/default_avatar.svg");

QString avatarFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/avatars");
}

QString avatarPath(quint64 uid)
{
    return avatarFolder() + QLatin1Char('/') + QString::number(uid) + QStringLiteral(".png");
}

// The all-ones identifier stands for whoever is signed in now, so it is resolved on each call.
quint64 resolvedUser(quint64 uid)
{
    return uid == AvatarManager::kCurrentUser ? ZibEngine::CoreEngine::instance()->currentUserId()
                                              : uid;
}

// A head and shoulders in white, for when the module's artwork is not registered in this process
// (the host library can be used without the module). Like the artwork, it stays inside a circle
// a little smaller than the picture's inscribed one, so that a circular preview keeps a rim of
// the background all round.
void drawSilhouette(QPainter &painter, int size)
{
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(s * 0.5, s * 0.35), s * 0.195, s * 0.195);
    const QPointF centre(s * 0.5, s * 0.5);
    const qreal radius = s * 0.4375;
    const qreal dx = s * 0.293;
    const qreal dy = std::sqrt(radius * radius - dx * dx);
    QPainterPath shoulders;
    shoulders.moveTo(centre + QPointF(-dx, dy));
    shoulders.cubicTo(s * 0.207, s * 0.684, s * 0.332, s * 0.594, s * 0.5, s * 0.594);
    shoulders.cubicTo(s * 0.668, s * 0.594, s * 0.793, s * 0.684, centre.x() + dx, centre.y() + dy);
    // Along the circle's bottom, clockwise on screen, back to the start.
    const qreal side = qRadiansToDegrees(std::atan2(dy, dx));
    shoulders.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -side,
                    -(180 - 2 * side));
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
}

QPixmap placeholder()
{
    QImage image(kPlaceholderSize, kPlaceholderSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(kPlaceholderBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer artwork;
    if (QFile::exists(kDefaultAvatarArtwork) && artwork.load(kDefaultAvatarArtwork) &&
        artwork.isValid())
        artwork.render(&painter, QRectF(0, 0, kPlaceholderSize, kPlaceholderSize));
    else
        drawSilhouette(painter, kPlaceholderSize);
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

AvatarManager &AvatarManager::instance()
{
    static AvatarManager manager;
    return manager;
}

AvatarManager::AvatarManager() = default;

AvatarManager::~AvatarManager() = default;

QPixmap AvatarManager::getUserAvatar(quint64 uid)
{
    // Read from disk each time: avatars are small, and another process of the host may have
    // replaced the file.
    QPixmap stored;
    const quint64 user = resolvedUser(uid);
    if (user != 0 && stored.load(avatarPath(user), "PNG") && !stored.isNull())
        return stored;
    return placeholder();
}

void AvatarManager::setUserAvatar(quint64 uid, const QPixmap &avatar)
{
    const quint64 user = resolvedUser(uid);
    // Nobody signed in has no avatar of their own to keep.
    if (user == 0)
        return;
    const QString path = avatarPath(user);
    if (avatar.isNull()) {
        // A null avatar takes the stored one away; the placeholder shows again.
        if (!QFile::exists(path) || !QFile::remove(path))
            return;
    } else {
        if (!QDir().mkpath(avatarFolder()))
            return;
        // Write beside the old file and swap, so a crash never leaves a half-written avatar.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !avatar.save(&file, "PNG") || !file.commit())
            return;
    }
    emit userAvatarChanged(user);
}
