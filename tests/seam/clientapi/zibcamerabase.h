#pragma once

#include <QObject>

class QImage;

// The channel's values are the library's own; the module passes 0.
enum Channel : int {};

class ZibCameraBase : public QObject
{
    Q_OBJECT

signals:
    void currentDeivceChanged(const QString &deviceId);
    void imageReady(const QImage &image);
};
