#pragma once

#include <QWidget>

class ReceivedPicture;

/**
 * The demo's avatar maker page: one button per avatar type, each opening the avatar maker in a
 * dialog of the demo's own (as a host client does), a switch for the demo's virtual cameras and
 * the user's auto-create avatar preference. After OK it shows what the host received (the
 * picture, its size and, for a cover library pick, its address), can save it as PNG and make it
 * the user's avatar.
 */
class AvatarMakerPage : public QWidget
{
    Q_OBJECT

public:
    /**
     * @p cameraChoice is what the avatar maker's camera list offers: "virtual" (the default) for
     * the demo's generated cameras, "real" or "test" for the machine's own.
     */
    explicit AvatarMakerPage(const QString &cameraChoice = QString(), QWidget *parent = nullptr);
    ~AvatarMakerPage() override;

private:
    void openMaker(int avatarType, const QString &title);

    ReceivedPicture *m_received = nullptr;
};
