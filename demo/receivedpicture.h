#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class QPushButton;

/**
 * What the demo host received from a panel after OK: the picture at its own pixel size (a
 * large library pick reduced to fit), its size and, for a library pick, its address. It can be
 * saved as PNG and made the signed-in user's avatar, which the next avatar maker shows on its start
 * page.
 */
class ReceivedPicture : public QWidget
{
    Q_OBJECT

public:
    /** @p suggestedFileName is what the save dialog proposes, in the user's pictures folder. */
    explicit ReceivedPicture(const QString &suggestedFileName = QStringLiteral("avatar.png"),
                             QWidget *parent = nullptr);
    ~ReceivedPicture() override;

    /** Shows what the panel called @p title handed over; a null @p picture says so. */
    void showReceived(const QString &title, const QPixmap &picture, const QString &address);
    /** Shows that the panel called @p title was cancelled; the last picture stays. */
    void showCancelled(const QString &title);

    /** The picture last received; null before the first OK with a picture. */
    QPixmap picture() const { return m_received; }
    /** The library address that came with it; empty for a finished picture. */
    QString address() const { return m_address; }

private:
    void savePicture();
    void makeUserAvatar();

    QLabel *m_status = nullptr;
    QLabel *m_picture = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_makeAvatar = nullptr;
    QString m_suggestedFileName;
    QPixmap m_received;
    QString m_address;
};
