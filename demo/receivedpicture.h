#pragma once

#include <QPixmap>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

/**
 * What the demo host received from a panel after OK: the picture at its own pixel size (a
 * large library pick reduced to fit), its size and, for a library pick, its address. It can be
 * saved as PNG and, when it is an avatar, made the signed-in user's avatar, which the next avatar
 * maker shows on its start page. After Cancel it holds nothing: the host received nothing.
 */
class ReceivedPicture : public QWidget
{
    Q_OBJECT

public:
    /** @p suggestedFileName is what the save dialog proposes, in the user's pictures folder. */
    explicit ReceivedPicture(const QString &suggestedFileName = QStringLiteral("avatar.png"),
                             QWidget *parent = nullptr);
    ~ReceivedPicture() override;

    /** What the picture is for: only an avatar can become the user's avatar. */
    enum Kind { Avatar, Cover };

    /** Shows what the panel called @p title handed over; a null @p picture says so. */
    void showReceived(const QString &title, const QPixmap &picture, const QString &address,
                      Kind kind);
    /**
     * Takes from @p panel what a host takes after OK and shows it: a library pick with its
     * address when getPixmapAndUrl answers true, else the finished picture of getPixmap.
     */
    template<typename Panel>
    void showResultOf(const QString &title, Panel &panel, Kind kind)
    {
        QPixmap picture;
        QUrl address;
        if (panel.getPixmapAndUrl(picture, address))
            showReceived(title, picture, address.toString(), kind);
        else
            showReceived(title, panel.getPixmap(), QString(), kind);
    }
    /**
     * Shows that the panel called @p title was cancelled: nothing was received, so the last
     * picture goes and nothing is offered to save or use.
     */
    void showCancelled(const QString &title);

    /** The picture last received; null before the first OK with a picture and after Cancel. */
    QPixmap picture() const { return m_received; }
    /** The library address that came with it; empty for a finished picture. */
    QString address() const { return m_address; }

private:
    void clearPicture();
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
