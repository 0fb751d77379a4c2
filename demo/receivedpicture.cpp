/*
 * Shows the picture a panel handed over and offers to save it or make it the user's avatar. A
 * picture that arrives is kept whole with its address and enables the buttons, while a null one or
 * a cancel empties everything again. Both buttons work on the kept picture, not on the label's
 * copy, which may be reduced, and tell their result in the status line.
 */
#include "receivedpicture.h"

#include <avatarmanager.h>

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// The room the picture has: a finished picture fits at its own size.
constexpr QSize kPictureRoom(320, 300);

} // namespace

// The child widgets start without a parent; adding them to the layouts hands them to this widget,
// which then deletes them.
ReceivedPicture::ReceivedPicture(const QString &suggestedFileName, QWidget *parent)
    : QWidget(parent)
    , m_status(new QLabel)
    , m_picture(new QLabel)
    , m_save(new QPushButton(tr("Save as PNG…")))
    , m_makeAvatar(new QPushButton(tr("Make it my avatar")))
    , m_suggestedFileName(suggestedFileName)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setText(tr("Nothing received yet."));
    layout->addWidget(m_status);
    // Shown at its own pixel size: the host gets exactly this picture.
    m_picture->setMinimumSize(kPictureRoom);
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_picture);

    auto *buttons = new QHBoxLayout;
    m_save->setEnabled(false);
    m_makeAvatar->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, &ReceivedPicture::savePicture);
    connect(m_makeAvatar, &QPushButton::clicked, this, &ReceivedPicture::makeUserAvatar);
    buttons->addWidget(m_save);
    buttons->addWidget(m_makeAvatar);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

ReceivedPicture::~ReceivedPicture() = default;

void ReceivedPicture::showReceived(const QString &title, const QPixmap &picture,
                                   const QString &address, Kind kind)
{
    // The previous picture goes too, so it cannot be saved under a message that says there is
    // none.
    if (picture.isNull()) {
        clearPicture();
        m_status->setText(tr("%1: OK pressed, but there is no picture.").arg(title));
        return;
    }
    m_received = picture;
    m_address = address;
    m_save->setEnabled(true);
    // A cover is no avatar, whatever its shape.
    m_makeAvatar->setEnabled(kind == Avatar);
    QString text =
        tr("%1: received a %2 × %3 picture.").arg(title).arg(picture.width()).arg(picture.height());
    if (!address.isEmpty())
        text += QLatin1Char(' ') + tr("Picked from the library: %1").arg(address);
    m_status->setText(text);
    // A library pick arrives at its own size, which may be far larger than the room here.
    const bool fits =
        picture.width() <= kPictureRoom.width() && picture.height() <= kPictureRoom.height();
    // Only the label gets the reduced copy: a 1280 × 720 picture is shown at 320 × 180, while
    // m_received stays at 1280 × 720.
    m_picture->setPixmap(
        fits ? picture
             : picture.scaled(kPictureRoom, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ReceivedPicture::showCancelled(const QString &title)
{
    clearPicture();
    m_status->setText(tr("%1: cancelled; nothing received.").arg(title));
}

// Leaves the status text alone; each caller sets its own afterwards.
void ReceivedPicture::clearPicture()
{
    m_received = QPixmap();
    m_address.clear();
    m_picture->clear();
    m_save->setEnabled(false);
    m_makeAvatar->setEnabled(false);
}

void ReceivedPicture::savePicture()
{
    if (m_received.isNull())
        return;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QString path = QFileDialog::getSaveFileName(this, tr("Save the picture"),
                                                QDir(pictures).filePath(m_suggestedFileName),
                                                tr("PNG pictures (*.png)"));
    // An empty path means the dialog was cancelled, so the status keeps its last text.
    if (path.isEmpty())
        return;
    // The data is PNG whatever name was typed: "me" becomes "me.png", "me.PNG" stays, and "me.jpg"
    // becomes "me.jpg.png".
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QLatin1String(".png");
    if (m_received.save(path, "PNG"))
        m_status->setText(tr("Saved to %1.").arg(QDir::toNativeSeparators(path)));
    else
        m_status->setText(tr("Could not save to %1.").arg(QDir::toNativeSeparators(path)));
}

void ReceivedPicture::makeUserAvatar()
{
    if (m_received.isNull())
        return;
    // The picture stays held here, so it can still be saved afterwards.
    AvatarManager::instance().setUserAvatar(AvatarManager::kCurrentUser, m_received);
    m_status->setText(tr("This is now your avatar: the avatar maker shows it until you pick a "
                         "picture."));
}
