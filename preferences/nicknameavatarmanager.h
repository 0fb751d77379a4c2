#pragma once

#include <avatarkit_export.h>

#include <QObject>
#include <QString>
#include <QVector>

/**
 * Whether an avatar is made automatically for the signed-in user. The choice is kept per user in
 * the host's default settings store, so it holds across runs; nothing is cached in memory.
 * The signed-in user is the one the host's core engine reports at each call, so the host needs
 * no call of its own when users change. It shows no text and needs nothing of the host's
 * catalogue. Use from one thread (the GUI thread) or serialise the calls.
 */
class AVATARKIT_EXPORT NickNameAvatarManager : public QObject
{
    Q_OBJECT

public:
    /** The one object, created on the first call; never null. */
    static NickNameAvatarManager *instance();

    /** True when automatic creation is on for the user signed in now. */
    bool needAutoCreate();
    /**
     * Turns automatic creation on (@p add true) or off for the user signed in now. Writes the
     * store only when the choice changes.
     */
    void restore(bool add);

private:
    NickNameAvatarManager();
    ~NickNameAvatarManager() override;

    QVector<quint64> loadConfig();
    void saveConfig(const QVector<quint64> &list);

    QString m_configKey;
};
