/*
 * Declares a style object, reached through a static accessor, whose calls take the widget
 * concerned together with a style key, a font size and weight, or a painter.
 */
#pragma once

#include <QFont>

class QPainter;
class QString;
class QWidget;

class GlobalStyle
{
public:
    static GlobalStyle *getInstance();

    void applyCurrentStyle(QWidget *widget, const QString &styleKey, bool flag);
    void applyCurrentFontSize(QWidget *widget, int size, QFont::Weight weight);
    void applyWidgetPainter(QPainter *painter, QWidget *widget);
};
