#pragma once

#include <zibcoreengine_export.h>

#include <QObject>
#include <QPixmap>

/** The host's store of user avatars. */
class ZIBCOREENGINE_EXPORT AvatarManager : public QObject
{
    Q_OBJECT

public:
    /** The all-ones identifier: the signed-in user, whoever that is. */
    static constexpr quint64 kCurrentUser = ~quint64(0);

    static AvatarManager &instance();

    /**
     * The avatar of @p uid (kCurrentUser: the signed-in user's). Without a stored avatar, a
     * neutral placeholder; never a null pixmap.
     */
    QPixmap getUserAvatar(quint64 uid);
    /**
     * Stores @p avatar for @p uid (kCurrentUser: the signed-in user) as a PNG under the
     * application's data folder, so it is there in later runs; a null @p avatar removes the
     * stored one. Does nothing while nobody is signed in (identifier 0).
     */
    void setUserAvatar(quint64 uid, const QPixmap &avatar);

signals:
    void userAvatarChanged(quint64 uid);

private:
    AvatarManager();
    ~AvatarManager() override;
};
