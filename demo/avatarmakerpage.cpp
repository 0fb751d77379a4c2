#include "avatarmakerpage.h"

#include "receivedpicture.h"

#include <makeavatarwidget.h>
#include <nicknameavatarmanager.h>
#include <zibcamera.h>

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The demo has no real webcams; these stand in for them.
const std::map<QString, QString> kDemoCameras = {
    {QStringLiteral("virtual-0"), QStringLiteral("Virtual camera 1")},
    {QStringLiteral("virtual-1"), QStringLiteral("Virtual camera 2")},
};

} // namespace

AvatarMakerPage::AvatarMakerPage(const QString &cameraChoice, QWidget *parent)
    : QWidget(parent)
    , m_received(new ReceivedPicture)
{
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(tr("Open the avatar maker for each kind of picture. The demo "
                                "closes its dialog when the maker reports OK or Cancel."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    const struct
    {
        AvatarType type;
        const char *title;
    } makers[] = {
        {CircleAvatar, QT_TR_NOOP("Circular avatar")},
        {SquareAvatar, QT_TR_NOOP("Square avatar")},
        {SquareCover, QT_TR_NOOP("Square cover")},
        {WideCover, QT_TR_NOOP("16:9 cover")},
    };
    auto *buttons = new QGridLayout;
    int column = 0;
    for (const auto &maker : makers) {
        const QString title = tr(maker.title);
        auto *button = new QPushButton(title);
        button->setObjectName(QStringLiteral("openMaker_%1").arg(maker.type));
        const int type = maker.type;
        connect(button, &QPushButton::clicked, this,
                [this, type, title] { openMaker(type, title); });
        buttons->addWidget(button, column / 2, column % 2);
        ++column;
    }
    layout->addLayout(buttons);

    auto *cameras = new QCheckBox(tr("Virtual cameras present"));
    connect(cameras, &QCheckBox::toggled, this, [](bool present) {
        ZibCamera::setVirtualDevices(present ? kDemoCameras : std::map<QString, QString>());
    });
    cameras->setChecked(cameraChoice.isEmpty() || cameraChoice == QLatin1String("virtual"));
    layout->addWidget(cameras);

    // The preference belongs to the signed-in user; the store is read afresh each time.
    auto *autoCreate = new QCheckBox(tr("Create an avatar automatically for me"));
    autoCreate->setChecked(NickNameAvatarManager::instance()->needAutoCreate());
    connect(autoCreate, &QCheckBox::toggled, this,
            [](bool on) { NickNameAvatarManager::instance()->restore(on); });
    layout->addWidget(autoCreate);

    layout->addWidget(m_received);
    layout->addStretch(1);
}

AvatarMakerPage::~AvatarMakerPage() = default;

void AvatarMakerPage::openMaker(int avatarType, const QString &title)
{
    QDialog dialog(this);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *maker = new MakeAvatarWidget(nullptr, AvatarType(avatarType));
    layout->addWidget(maker);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The maker only reports; closing is the host's job.
    connect(maker, &MakeAvatarWidget::clickBtnOk, &dialog, &QDialog::accept);
    connect(maker, &MakeAvatarWidget::clickBtnCancel, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted) {
        m_received->showCancelled(title);
        return;
    }
    // What a host does after OK: a library pick comes with its address, anything else is the
    // finished picture.
    QPixmap picture;
    QUrl address;
    if (maker->getPixmapAndUrl(picture, address))
        m_received->showReceived(title, picture, address.toString());
    else
        m_received->showReceived(title, maker->getPixmap(), QString());
    // The dialog, and with it the maker and its camera, goes when this returns.
}
