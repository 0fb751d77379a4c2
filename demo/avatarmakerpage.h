#pragma once

#include <QWidget>

class QLabel;

/**
 * The demo's avatar maker page: one button per avatar type, each opening the avatar maker in a
 * dialog of the demo's own (as a host client does), a switch for the demo's virtual cameras and
 * the user's auto-create avatar preference.
 */
class AvatarMakerPage : public QWidget
{
    Q_OBJECT

public:
    explicit AvatarMakerPage(QWidget *parent = nullptr);
    ~AvatarMakerPage() override;

private:
    void openMaker(int avatarType, const QString &title);

    QLabel *m_status = nullptr;
};
