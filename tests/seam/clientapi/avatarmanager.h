/*
 * Declares a QObject reached through a static accessor that returns a pixmap for a 64-bit user id.
 */
#pragma once

#include <QObject>

class QPixmap;

class AvatarManager : public QObject
{
    Q_OBJECT

public:
    static AvatarManager &instance();

    QPixmap getUserAvatar(quint64 uid);
};
