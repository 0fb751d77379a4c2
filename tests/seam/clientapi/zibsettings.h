#pragma once

// The host's settings store as a client declares it, with nothing the module may not call.

class QString;
class QVariant;

class ZibSettings
{
public:
    static ZibSettings *instance(const QString &name);

    QString getUploadFilesPath();
    void setUploadFilesPath(QString path);
    QVariant getSetting(const QString &key, const QVariant &defaultValue);
    void setSetting(const QString &key, const QVariant &value);
};
