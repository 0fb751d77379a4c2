#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class QPushButton;

/**
 * The demo's avatar maker page: one button per avatar type, each opening the avatar maker in a
 * dialog of the demo's own (as a host client does), a choice of which cameras it lists and
 * the user's auto-create avatar preference. After OK it shows what the host received (the
 * picture, its size and, for a cover library pick, its address) and can save it as PNG.
 */
class AvatarMakerPage : public QWidget
{
    Q_OBJECT

public:
    explicit AvatarMakerPage(QWidget *parent = nullptr);
    ~AvatarMakerPage() override;

private:
    void openMaker(int avatarType, const QString &title);
    void showResult(const QString &title, const QPixmap &picture, const QString &address);
    void savePicture();

    QLabel *m_status = nullptr;
    QLabel *m_picture = nullptr;
    QPushButton *m_save = nullptr;
    QPixmap m_received;
};
