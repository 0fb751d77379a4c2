#include "globalstyle.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QThread>
#include <QWidget>

namespace {

// The dynamic property that ties a widget to its style key. The rules of a key select on it, so
// that a sheet set on a container styles the container only and never cascades to its children.
const char kStyleKeyProperty[] = "zibStyleKey";

// Marks the theme's rules inside the application style sheet so that they go in only once.
const QString kObjectNameSheetMarker = QStringLiteral("/* ZibUtils light theme */");

// The light theme's palette.
#define ZIB_GREEN "#009265"
#define ZIB_GREEN_HOVER "#1FA77B"
#define ZIB_GREEN_PRESSED "#00835A"
#define ZIB_GREEN_DISABLED "#98CBBB"

QString styleKeySheet(const QString &styleKey)
{
    static const QHash<QString, QString> sheets = {
        // The small caption under a preview picture.
        {QStringLiteral("QLabel_LaserInfo"),
         QStringLiteral("QLabel[zibStyleKey=\"QLabel_LaserInfo\"] {"
                        " background: transparent; border: none; color: #666666;"
                        " font-size: 12px; }")},
        // A page that stands on the panel's white ground.
        {QStringLiteral("QWidget_NormalWhiteBg"),
         QStringLiteral("QWidget[zibStyleKey=\"QWidget_NormalWhiteBg\"] {"
                        " background: #FFFFFF; border: none; }")},
        // A secondary action beside other controls: green outline, green text.
        {QStringLiteral("QPushButton_IMButton_Style5"),
         QStringLiteral("QPushButton[zibStyleKey=\"QPushButton_IMButton_Style5\"] {"
                        " background: #FFFFFF; color: " ZIB_GREEN "; border: 1px solid " ZIB_GREEN
                        ";"
                        " border-radius: 4px; padding: 4px 14px; min-height: 22px; }"
                        "QPushButton[zibStyleKey=\"QPushButton_IMButton_Style5\"]:hover {"
                        " color: " ZIB_GREEN_HOVER "; border-color: " ZIB_GREEN_HOVER ";"
                        " background: rgba(0, 146, 101, 0.05); }"
                        "QPushButton[zibStyleKey=\"QPushButton_IMButton_Style5\"]:pressed {"
                        " color: " ZIB_GREEN_PRESSED "; border-color: " ZIB_GREEN_PRESSED ";"
                        " background: rgba(0, 146, 101, 0.1); }"
                        "QPushButton[zibStyleKey=\"QPushButton_IMButton_Style5\"]:disabled {"
                        " color: " ZIB_GREEN_DISABLED "; border-color: " ZIB_GREEN_DISABLED ";"
                        " background: #FFFFFF; }")},
        // A thin grey track, filled green up to a white round handle with a green ring.
        {QStringLiteral("QSlider_IMNormal"),
         QStringLiteral(
             "QSlider[zibStyleKey=\"QSlider_IMNormal\"] { background: transparent;"
             " min-height: 16px; }"
             "QSlider[zibStyleKey=\"QSlider_IMNormal\"]::groove:horizontal {"
             " background: #E5E5E5; border: none; border-radius: 2px; height: 4px; margin: 0; }"
             "QSlider[zibStyleKey=\"QSlider_IMNormal\"]::sub-page:horizontal {"
             " background: " ZIB_GREEN "; border: none; border-radius: 2px; }"
             "QSlider[zibStyleKey=\"QSlider_IMNormal\"]::handle:horizontal {"
             " background: #FFFFFF; border: 2px solid " ZIB_GREEN "; width: 10px; height: 10px;"
             " margin: -5px 0; border-radius: 7px; }"
             "QSlider[zibStyleKey=\"QSlider_IMNormal\"]::handle:horizontal:hover {"
             " border-color: " ZIB_GREEN_HOVER "; }"
             "QSlider[zibStyleKey=\"QSlider_IMNormal\"]::sub-page:horizontal:disabled {"
             " background: " ZIB_GREEN_DISABLED "; }"
             "QSlider[zibStyleKey=\"QSlider_IMNormal\"]::handle:horizontal:disabled {"
             " border-color: " ZIB_GREEN_DISABLED "; }")},
    };
    return sheets.value(styleKey);
}

void installObjectNameSheet(const QString &rules)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // The application sheet belongs to the GUI thread; another thread leaves it to a later call.
    if (!app || QThread::currentThread() != app->thread())
        return;
    const QString sheet = app->styleSheet();
    if (sheet.contains(kObjectNameSheetMarker))
        return;
    app->setStyleSheet(sheet + QLatin1Char('\n') + kObjectNameSheetMarker + QLatin1Char('\n') +
                       rules);
}

} // namespace

GlobalStyle::GlobalStyle() = default;

GlobalStyle::~GlobalStyle() = default;

GlobalStyle *GlobalStyle::getInstance()
{
    static GlobalStyle style;
    // Checked on every call: the first call may come before the QApplication exists.
    installObjectNameSheet(style.objectNameStyleSheet());
    return &style;
}

void GlobalStyle::applyCurrentStyle(QWidget *widget, const QString &styleKey, bool recursive)
{
    Q_UNUSED(recursive)
    if (!widget)
        return;
    const QString sheet = styleKeySheet(styleKey);
    if (sheet.isEmpty()) {
        qWarning("GlobalStyle: unknown style key \"%s\"", qPrintable(styleKey));
        return;
    }
    widget->setProperty(kStyleKeyProperty, styleKey);
    // A QWidget subclass paints no style-sheet background unless asked to.
    widget->setAttribute(Qt::WA_StyledBackground, true);
    widget->setStyleSheet(sheet);
}

void GlobalStyle::applyCurrentFontSize(QWidget *widget, int pixelSize, QFont::Weight weight)
{
    if (!widget || pixelSize <= 0)
        return;
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    widget->setFont(font);
}

void GlobalStyle::applyWidgetPainter(QPainter *painter, QWidget *widget)
{
    if (!painter || !widget || !painter->isActive())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(0xE5, 0xE5, 0xE5), 1.0));
    painter->setBrush(Qt::white);
    // Half a pixel in, so the 1-pixel border lies on whole pixels instead of blurring over two.
    painter->drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6.0, 6.0);
    painter->restore();
}

QString GlobalStyle::objectNameStyleSheet() const
{
    return QStringLiteral(
        "QWidget#IM_SpliteLine { background: #E5E5E5; border: none; }"
        "QPushButton#IM_WhiteBgBlackText_Button { background: #FFFFFF; color: #333333;"
        " border: 1px solid #D5D5D5; border-radius: 4px; }"
        "QPushButton#IM_WhiteBgBlackText_Button:hover { color: " ZIB_GREEN ";"
        " border-color: " ZIB_GREEN "; }"
        "QPushButton#IM_WhiteBgBlackText_Button:pressed { color: " ZIB_GREEN_PRESSED ";"
        " border-color: " ZIB_GREEN_PRESSED "; background: #F5F5F5; }"
        "QPushButton#IM_WhiteBgBlackText_Button:disabled { color: #999999;"
        " border-color: #E5E5E5; background: #F5F5F5; }"
        "QPushButton#IM_GreenBgWhiteText_Button { background: " ZIB_GREEN "; color: #FFFFFF;"
        " border: none; border-radius: 4px; }"
        "QPushButton#IM_GreenBgWhiteText_Button:hover { background: " ZIB_GREEN_HOVER "; }"
        "QPushButton#IM_GreenBgWhiteText_Button:pressed { background: " ZIB_GREEN_PRESSED "; }"
        "QPushButton#IM_GreenBgWhiteText_Button:disabled { background: " ZIB_GREEN_DISABLED ";"
        " color: #FFFFFF; }"
        "QLabel#IM_GrayText { background: transparent; color: #999999; }");
}
