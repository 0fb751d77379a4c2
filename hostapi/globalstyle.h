#pragma once

#include <zibutils_export.h>

#include <QFont>
#include <QObject>
#include <QString>

class QPainter;
class QWidget;

/**
 * The host's theme (one light theme). Style keys give a widget its look through
 * applyCurrentStyle; object names such as "IM_GrayText" get theirs from rules that the theme adds
 * to the application style sheet the first time getInstance() is called with a QApplication.
 */
class ZIBUTILS_EXPORT GlobalStyle : public QObject
{
    Q_OBJECT

public:
    /** The theme; fetch it anew before each use. */
    static GlobalStyle *getInstance();

    /** Gives @p widget the theme's look for @p styleKey; @p recursive is reserved and ignored. */
    void applyCurrentStyle(QWidget *widget, const QString &styleKey, bool recursive = false);
    /** Sets the theme's font of @p pixelSize logical pixels and @p weight on @p widget. */
    void applyCurrentFontSize(QWidget *widget, int pixelSize, QFont::Weight weight = QFont::Normal);
    /** Paints the theme's panel background over @p widget's rectangle with @p painter. */
    void applyWidgetPainter(QPainter *painter, QWidget *widget);

    /** The application style sheet rules for the theme's object names. */
    QString objectNameStyleSheet() const;

private:
    GlobalStyle();
    ~GlobalStyle() override;
};
