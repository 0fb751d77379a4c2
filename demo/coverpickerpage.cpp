/*
 * Offers the cover picker in its two configurations, each behind a button that leads to
 * openPicker() with a flag and a title. Each click builds a new picker, so nothing carries over
 * from the previous one. The empty-start checkbox is read at that moment, while the face framing
 * flag stays as the constructor got it. The result panel is filled while the dialog still exists.
 */
#include "coverpickerpage.h"

#include "paneldialog.h"
#include "receivedpicture.h"

#include <converlocalpagewidget.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The checkbox and the result panel are created without a parent; adding them to the layout below
// makes the page their owner.
CoverPickerPage::CoverPickerPage(bool faceAwareFirstCrop, QWidget *parent)
    : QWidget(parent)
    , m_startEmpty(new QCheckBox(tr("Start empty (the host calls setDefImage)")))
    , m_received(new ReceivedPicture(QStringLiteral("cover.png")))
    , m_faceAwareFirstCrop(faceAwareFirstCrop)
{
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(tr("Open the cover picker: pick a featured photo or upload and crop "
                                "a local picture. The demo closes its dialog when the picker "
                                "reports OK or Cancel."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *buttons = new QHBoxLayout;
    const QString coverTitle = tr("Cover: featured photos and local upload");
    auto *cover = new QPushButton(coverTitle);
    cover->setObjectName(QStringLiteral("openPicker_cover"));
    connect(cover, &QPushButton::clicked, this,
            [this, coverTitle] { openPicker(true, coverTitle); });
    buttons->addWidget(cover);
    const QString avatarTitle = tr("Avatar: local upload only");
    auto *avatar = new QPushButton(avatarTitle);
    avatar->setObjectName(QStringLiteral("openPicker_avatar"));
    connect(avatar, &QPushButton::clicked, this,
            [this, avatarTitle] { openPicker(false, avatarTitle); });
    buttons->addWidget(avatar);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(m_startEmpty);

    layout->addWidget(m_received);
    layout->addStretch(1);
}

CoverPickerPage::~CoverPickerPage() = default;

void CoverPickerPage::openPicker(bool isCover, const QString &title)
{
    auto *picker = new ConverLocalPageWidget(isCover);
    picker->setFaceAwareFirstCrop(m_faceAwareFirstCrop);
    PanelDialog dialog(picker, title, this);
    // Called before exec(), so the picker is already in its empty state when the user first sees
    // it.
    if (m_startEmpty->isChecked())
        picker->setDefImage();
    if (dialog.exec() == QDialog::Accepted)
        // The picker's avatar configuration crops circular avatars.
        m_received->showResultOf(title, *picker,
                                 isCover ? ReceivedPicture::Cover : ReceivedPicture::Avatar);
    else
        m_received->showCancelled(title);
}
