/*
 * Builds a page with one button per avatar type and runs the avatar maker for a clicked button in
 * a modal dialog. The camera choice and the auto-create preference do not travel through the page:
 * they go straight into ZibCamera's static lists and the NickNameAvatarManager instance, where
 * they apply beyond this page. Only the face framing flag is handed to each maker. After an
 * accepted dialog the result panel reads the maker, which must still be alive at that moment.
 */
#include "avatarmakerpage.h"

#include "paneldialog.h"
#include "receivedpicture.h"

#include <makeavatarwidget.h>
#include <nicknameavatarmanager.h>
#include <zibcamera.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Stand-ins for webcams, drawn in this process.
const std::map<QString, QString> kDemoCameras = {
    {QStringLiteral("virtual-0"), QStringLiteral("Virtual camera 1")},
    {QStringLiteral("virtual-1"), QStringLiteral("Virtual camera 2")},
};

// Runs through the same GStreamer pipeline as a webcam, so a machine without one still shows the
// real capture at work.
const std::map<QString, QString> kTestPattern = {
    {QStringLiteral("Test pattern (GStreamer)"),
     QStringLiteral("videotestsrc is-live=true pattern=smpte horizontal-speed=3 ! "
                    "video/x-raw,width=640,height=480")},
};

} // namespace

AvatarMakerPage::AvatarMakerPage(CameraChoice cameraChoice, bool faceAwareFirstCrop,
                                 QWidget *parent)
    : QWidget(parent)
    , m_received(new ReceivedPicture)
    , m_faceAwareFirstCrop(faceAwareFirstCrop)
{
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(tr("Open the avatar maker for each kind of picture. The demo "
                                "closes its dialog when the maker reports OK or Cancel."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // QT_TR_NOOP only marks the titles for the translators; the tr() call in the loop below does
    // the actual lookup.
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
        // The name ends in the enum's numeric value, so a button can be found without relying on
        // its translated title.
        button->setObjectName(QStringLiteral("openMaker_%1").arg(maker.type));
        // Copied out because the lambda runs long after the makers array has gone out of scope; it
        // captures type and title by value.
        const int type = maker.type;
        connect(button, &QPushButton::clicked, this,
                [this, type, title] { openMaker(type, title); });
        // Fills two columns row by row: columns 0 to 3 land at (0,0), (0,1), (1,0) and (1,1).
        buttons->addWidget(button, column / 2, column % 2);
        ++column;
    }
    layout->addLayout(buttons);

    // Real webcams are always listed; the choice adds stand-ins for a machine without one.
    auto *cameraRow = new QHBoxLayout;
    cameraRow->addWidget(new QLabel(tr("Cameras:")));
    auto *cameras = new QComboBox;
    cameras->addItem(tr("Real cameras"), RealCameras);
    cameras->addItem(tr("Real cameras + test pattern (GStreamer)"), RealCamerasAndTestPattern);
    cameras->addItem(tr("Virtual cameras"), VirtualCameras);
    const auto apply = [cameras](int index) {
        const int choice = cameras->itemData(index).toInt();
        ZibCamera::setPipelineDevices(
            choice == RealCamerasAndTestPattern ? kTestPattern : std::map<QString, QString>());
        ZibCamera::setVirtualDevices(choice == VirtualCameras ? kDemoCameras
                                                              : std::map<QString, QString>());
    };
    connect(cameras, QOverload<int>::of(&QComboBox::currentIndexChanged), this, apply);
    // The combo box starts at index 0, so the default choice moves it to index 1 and emits the
    // signal, while RealCameras leaves it at 0 and emits none.
    cameras->setCurrentIndex(cameras->findData(cameraChoice));
    // Also when the index did not change and no signal came.
    apply(cameras->currentIndex());
    cameraRow->addWidget(cameras);
    cameraRow->addStretch(1);
    layout->addLayout(cameraRow);

    // The preference belongs to the signed-in user; the store is read afresh each time.
    auto *autoCreate = new QCheckBox(tr("Create an avatar automatically for me"));
    // Set before the signal is connected, so showing the stored preference does not write it back.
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
    auto *maker = new MakeAvatarWidget(nullptr, AvatarType(avatarType));
    maker->setFaceAwareFirstCrop(m_faceAwareFirstCrop);
    PanelDialog dialog(maker, title, this);
    // exec() blocks in its own event loop until the dialog closes. The maker is read here, before
    // the dialog on the stack is destroyed; every result other than Accepted counts as cancelled.
    if (dialog.exec() == QDialog::Accepted)
        m_received->showResultOf(title, *maker,
                                 avatarType == CircleAvatar || avatarType == SquareAvatar
                                     ? ReceivedPicture::Avatar
                                     : ReceivedPicture::Cover);
    else
        m_received->showCancelled(title);
    // The dialog, and with it the maker and its camera, goes when this returns.
}
