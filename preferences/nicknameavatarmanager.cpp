#include "nicknameavatarmanager.h"

#include <coreengine.h>
#include <zibsettings.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

const QString kUidMember = QStringLiteral("uid");

quint64 signedInUser()
{
    return ZibEngine::CoreEngine::instance()->currentUserId();
}

} // namespace

NickNameAvatarManager *NickNameAvatarManager::instance()
{
    // Created on first use with thread-safe initialisation; destroyed when the library unloads.
    static NickNameAvatarManager manager;
    return &manager;
}

NickNameAvatarManager::NickNameAvatarManager()
    : m_configKey(QStringLiteral("AutoCreateAvatar"))
{}

NickNameAvatarManager::~NickNameAvatarManager() = default;

bool NickNameAvatarManager::needAutoCreate()
{
    return loadConfig().contains(signedInUser());
}

void NickNameAvatarManager::restore(bool add)
{
    QVector<quint64> list = loadConfig();
    const quint64 user = signedInUser();
    const int index = list.indexOf(user);
    if (add) {
        if (index >= 0)
            return;
        list.append(user);
    } else {
        if (index < 0)
            return;
        // Only the first copy: a list that somehow holds the user twice keeps the other one.
        list.remove(index);
    }
    saveConfig(list);
}

QVector<quint64> NickNameAvatarManager::loadConfig()
{
    QVector<quint64> list;
    const QString text =
        ZibSettings::instance(QString())->getSetting(m_configKey, QString()).toString();
    if (text.isEmpty())
        return list;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return list;
    // A malformed entry still takes its place in the list, reading as user 0, so the order and
    // the count of what was stored are kept when the list is written back.
    const QJsonArray entries = document.array();
    for (const QJsonValue &entry : entries)
        list.append(entry.toObject().value(kUidMember).toString().toULongLong(nullptr, 10));
    return list;
}

void NickNameAvatarManager::saveConfig(const QVector<quint64> &list)
{
    QJsonArray entries;
    for (quint64 uid : list)
        entries.append(QJsonObject{{kUidMember, QString::number(uid, 10)}});
    const QByteArray json = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    ZibSettings::instance(QString())->setSetting(m_configKey, QString::fromUtf8(json));
}
