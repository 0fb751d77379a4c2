#pragma once

#include <QWidget>

class ReceivedPicture;

/**
 * The demo's avatar maker page: one button per avatar type, each opening the avatar maker in a
 * dialog of the demo's own (as a host client does), a choice of which cameras it lists and
 * the user's auto-create avatar preference. After OK it shows what the host received (the
 * picture, its size and, for a cover library pick, its address), can save it as PNG and make it
 * the user's avatar.
 */
class AvatarMakerPage : public QWidget
{
    Q_OBJECT

public:
    /** The cameras the avatar maker lists besides the machine's real ones. */
    enum CameraChoice {
        RealCameras,               ///< none
        RealCamerasAndTestPattern, ///< a GStreamer test pattern, captured like a webcam
        VirtualCameras,            ///< two cameras drawn in this process (instead of a pattern)
    };

    /**
     * @p cameraChoice is the choice the page starts with; the user can change it. Every maker
     * opened frames faces in its first crop when @p faceAwareFirstCrop is true.
     */
    explicit AvatarMakerPage(CameraChoice cameraChoice = RealCamerasAndTestPattern,
                             bool faceAwareFirstCrop = true, QWidget *parent = nullptr);
    ~AvatarMakerPage() override;

private:
    void openMaker(int avatarType, const QString &title);

    ReceivedPicture *m_received = nullptr;
    bool m_faceAwareFirstCrop;
};
