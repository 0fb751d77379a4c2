/*
 * Declares static helpers for loading a pixmap from a path, a widget's screen ratio and a message
 * box title chosen by icon.
 */
#pragma once

#include <QMessageBox>

class QPixmap;
class QString;
class QWidget;

class ZibUtils
{
public:
    static QPixmap loadFromPath(const QString &path);
    static double screenDeviceRatio(QWidget *widget);
    static QString getMessageBoxTitle(QMessageBox::Icon icon);
};
