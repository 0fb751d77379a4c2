/*
 * Checks what the theme actually paints, by grabbing widgets and reading single pixels, instead of
 * comparing style sheet text. The theme reaches a widget in three ways, and each has its tests: by
 * a style key passed to applyCurrentStyle(), by an object name matched by the application's style
 * sheet, and by direct calls that set a font or draw a panel. The application style sheet is
 * shared by all the tests: initTestCase() sets a host rule and then creates the GlobalStyle
 * instance, and the object name tests depend on that order.
 */
#include <globalstyle.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "pixelhelpers.h"

#include <functional>

namespace {

using PixelHelpers::near;

// Far from every colour the tests expect, so an unpainted spot cannot pass for a themed one.
const QColor kMagenta(0xFF, 0x00, 0xFF);
// Stands for a style sheet the application had already set. Its selector names a label that no
// test creates, so it does not affect the probes.
const char kHostRule[] = "QLabel#hostLabel { color: #123456; }";

// A QWidget subclass, as the pages that carry style keys are: without a styled background it
// would paint nothing of a style sheet.
class Page : public QWidget
{
};

// grab() renders the widget without its having to be shown. The point counts pixels of the grabbed
// image from the widget's top left corner.
QColor pixelAt(QWidget *widget, const QPoint &point)
{
    return widget->grab().toImage().pixelColor(point);
}

// The darkest pixel of the grabbed window: for text on a white ground, the colour of the glyphs.
QColor darkestPixel(QWidget *widget)
{
    // Grabs the whole window because the white ground belongs to the window, not to the label.
    // Smoothed glyph edges mix with that white and come out lighter, so the darkest pixel is the
    // text colour itself.
    const QImage image = widget->window()->grab().toImage();
    QColor darkest(Qt::white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < darkest.lightness())
                darkest = c;
        }
    return darkest;
}

// Every colour of @p widget's palette made magenta, so that whatever the theme does not paint
// shows.
void onMagenta(QWidget *widget)
{
    QPalette palette = widget->palette();
    // Setting a role without naming a group covers the active, inactive and disabled groups, so a
    // disabled button turns magenta too.
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        palette.setColor(QPalette::ColorRole(role), kMagenta);
    widget->setPalette(palette);
}

// Large bold bars of text in a label on a white window, whose ground the label leaves alone.
QLabel *blockLabel(const QString &objectName)
{
    // The label belongs to this window, so the caller has to delete label->window(), not the
    // label.
    auto *window = new QWidget;
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window->setPalette(palette);
    window->resize(160, 60);
    auto *label = new QLabel(QStringLiteral("IIII"), window);
    label->setObjectName(objectName);
    QFont font = label->font();
    // Strokes this thick contain pixels that the glyph covers fully, which darkestPixel() needs.
    font.setPixelSize(40);
    font.setBold(true);
    label->setFont(font);
    label->resize(160, 60);
    return label;
}

} // namespace

class TstGlobalStyle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void objectNameRulesAreAddedOnceBehindHostSheet();
    void styleKeyGivesWidgetItsLook_data();
    void styleKeyGivesWidgetItsLook();
    void styleKeyDoesNotCascadeToChildren();
    void objectNameGetsItsLook_data();
    void objectNameGetsItsLook();
    void unknownStyleKeyLeavesWidgetAlone();
    void fontSizeIsInPixels();
    void widgetPainterDrawsRoundedWhitePanel();
};

// The host rule must be in place before the first getInstance(), or there would be nothing for the
// theme to be added behind. The second call would show up as a doubled sheet if the rules were
// added on each request.
void TstGlobalStyle::initTestCase()
{
    qApp->setStyleSheet(QString::fromLatin1(kHostRule));
    GlobalStyle::getInstance();
    GlobalStyle::getInstance();
}

void TstGlobalStyle::objectNameRulesAreAddedOnceBehindHostSheet()
{
    const QString sheet = qApp->styleSheet();
    QVERIFY(sheet.startsWith(QString::fromLatin1(kHostRule)));
    QCOMPARE(sheet.count(GlobalStyle::getInstance()->objectNameStyleSheet()), 1);
}

using WidgetProbe = std::function<QColor(QWidget *)>;
// Lets the functions be stored in test data columns. A row carries a maker instead of a widget, so
// the test can build as many fresh ones as it needs.
Q_DECLARE_METATYPE(WidgetProbe)
using WidgetMaker = std::function<QWidget *()>;
Q_DECLARE_METATYPE(WidgetMaker)

void TstGlobalStyle::styleKeyGivesWidgetItsLook_data()
{
    QTest::addColumn<QString>("styleKey");
    QTest::addColumn<WidgetMaker>("make");
    QTest::addColumn<WidgetProbe>("probe");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("white page") << "QWidget_NormalWhiteBg" << WidgetMaker([] {
        auto *page = new Page;
        page->resize(60, 40);
        return static_cast<QWidget *>(page);
    }) << WidgetProbe([](QWidget *w) {
        return pixelAt(w, {30, 20});
    }) << QColor(Qt::white);
    const WidgetMaker button = [] {
        auto *b = new QPushButton(QStringLiteral("x"));
        b->resize(100, 32);
        return static_cast<QWidget *>(b);
    };
    QTest::newRow("style 5 button border")
        << "QPushButton_IMButton_Style5" << button << WidgetProbe([](QWidget *w) {
               return pixelAt(w, {0, 16});
           })
        << QColor(0x00, 0x92, 0x65);
    // (6, 6) is inside the border yet away from the centred text.
    QTest::newRow("style 5 button face")
        << "QPushButton_IMButton_Style5" << button << WidgetProbe([](QWidget *w) {
               return pixelAt(w, {6, 6});
           })
        << QColor(Qt::white);
    // At 50 of 100 on a width of 200 the handle sits near x = 100, so x = 20 falls in the filled
    // part and x = 180 in the empty one.
    const WidgetMaker slider = [] {
        auto *s = new QSlider(Qt::Horizontal);
        s->setRange(0, 100);
        s->setValue(50);
        s->resize(200, 20);
        return static_cast<QWidget *>(s);
    };
    QTest::newRow("slider filled part")
        << "QSlider_IMNormal" << slider << WidgetProbe([](QWidget *w) {
               return pixelAt(w, {20, w->height() / 2});
           })
        << QColor(0x00, 0x92, 0x65);
    QTest::newRow("slider empty part")
        << "QSlider_IMNormal" << slider << WidgetProbe([](QWidget *w) {
               return pixelAt(w, {180, w->height() / 2});
           })
        << QColor(0xE5, 0xE5, 0xE5);
    // The label gets no object name, so its grey can come from the style key alone.
    QTest::newRow("caption text") << "QLabel_LaserInfo"
                                  << WidgetMaker([] { return blockLabel(QString()); })
                                  << WidgetProbe(darkestPixel) << QColor(0x66, 0x66, 0x66);
}

// Builds the widget twice, once without the key as a control and once with it.
void TstGlobalStyle::styleKeyGivesWidgetItsLook()
{
    QFETCH(QString, styleKey);
    QFETCH(WidgetMaker, make);
    QFETCH(WidgetProbe, probe);
    QFETCH(QColor, expected);

    QWidget *plain = make();
    // window() is the widget itself for a top-level one and the parent for a block label, so
    // either kind is freed completely.
    QScopedPointer<QWidget> plainWindow(plain->window());
    onMagenta(plain);
    QVERIFY(!near(probe(plain), expected)); // without the key the probe sees something else

    QWidget *styled = make();
    QScopedPointer<QWidget> styledWindow(styled->window());
    // Set before the style is applied: the theme has to win over a palette the widget already has.
    onMagenta(styled);
    GlobalStyle::getInstance()->applyCurrentStyle(styled, styleKey, false);
    const QColor got = probe(styled);
    QVERIFY2(near(got, expected),
             qPrintable(got.name() + QStringLiteral(" vs ") + expected.name()));
}

void TstGlobalStyle::styleKeyDoesNotCascadeToChildren()
{
    Page page;
    page.resize(100, 100);
    auto *child = new Page;
    child->setParent(&page);
    child->setGeometry(50, 50, 50, 50);
    // Makes the child paint its own ground; otherwise the page's white would show through at (75,
    // 75).
    child->setAutoFillBackground(true);
    onMagenta(child);
    GlobalStyle::getInstance()->applyCurrentStyle(&page, QStringLiteral("QWidget_NormalWhiteBg"));
    const QImage image = page.grab().toImage();
    QCOMPARE(image.pixelColor(10, 10), QColor(Qt::white));
    // The centre of the child. A rule that cascaded from the page would have turned it white.
    QCOMPARE(image.pixelColor(75, 75), kMagenta);
}

void TstGlobalStyle::objectNameGetsItsLook_data()
{
    QTest::addColumn<WidgetMaker>("make");
    QTest::addColumn<WidgetProbe>("probe");
    QTest::addColumn<QColor>("expected");

    const auto button = [](const char *name, bool enabled) {
        // Captures by value because the maker runs after this function has returned; the name
        // stays valid as callers pass string literals.
        return WidgetMaker([name, enabled] {
            auto *b = new QPushButton(QStringLiteral("x"));
            b->setObjectName(QString::fromLatin1(name));
            b->setEnabled(enabled);
            b->resize(86, 32);
            return static_cast<QWidget *>(b);
        });
    };
    // Probes in the button's own pixels: the face point avoids border and text, the edge point is
    // half-way down the left side of a button 32 high.
    const WidgetProbe face([](QWidget *w) { return pixelAt(w, {8, 8}); });
    const WidgetProbe edge([](QWidget *w) { return pixelAt(w, {0, 16}); });

    QTest::newRow("separator line") << WidgetMaker([] {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("IM_SpliteLine"));
        line->resize(100, 1);
        return line;
    }) << WidgetProbe([](QWidget *w) {
        return pixelAt(w, {50, 0});
    }) << QColor(0xE5, 0xE5, 0xE5);
    QTest::newRow("OK button") << button("IM_GreenBgWhiteText_Button", true) << face
                               << QColor(0x00, 0x92, 0x65);
    QTest::newRow("OK button disabled")
        << button("IM_GreenBgWhiteText_Button", false) << face << QColor(0x98, 0xCB, 0xBB);
    QTest::newRow("Cancel button face")
        << button("IM_WhiteBgBlackText_Button", true) << face << QColor(Qt::white);
    QTest::newRow("Cancel button border")
        << button("IM_WhiteBgBlackText_Button", true) << edge << QColor(0xD5, 0xD5, 0xD5);
    QTest::newRow("grey hint text")
        << WidgetMaker([] { return blockLabel(QStringLiteral("IM_GrayText")); })
        << WidgetProbe(darkestPixel) << QColor(0x99, 0x99, 0x99);
}

// No style key is applied here, so the look has to come from the application style sheet that
// initTestCase() set up.
void TstGlobalStyle::objectNameGetsItsLook()
{
    QFETCH(WidgetMaker, make);
    QFETCH(WidgetProbe, probe);
    QFETCH(QColor, expected);

    QWidget *widget = make();
    QScopedPointer<QWidget> window(widget->window());
    onMagenta(widget);
    const QColor got = probe(widget);
    QVERIFY2(near(got, expected),
             qPrintable(got.name() + QStringLiteral(" vs ") + expected.name()));
}

void TstGlobalStyle::unknownStyleKeyLeavesWidgetAlone()
{
    Page page;
    page.setStyleSheet(QStringLiteral("background: red;"));
    // The warning is required, not just tolerated: Qt Test fails the slot if the announced message
    // does not appear.
    QTest::ignoreMessage(QtWarningMsg, "GlobalStyle: unknown style key \"NoSuchKey\"");
    GlobalStyle::getInstance()->applyCurrentStyle(&page, QStringLiteral("NoSuchKey"));
    QCOMPARE(page.styleSheet(), QStringLiteral("background: red;"));
    // No comparison follows; returning normally with a null widget is the check.
    GlobalStyle::getInstance()->applyCurrentStyle(nullptr, QStringLiteral("QSlider_IMNormal"));
}

void TstGlobalStyle::fontSizeIsInPixels()
{
    QPushButton button;
    GlobalStyle::getInstance()->applyCurrentFontSize(&button, 16, QFont::Bold);
    // pixelSize() is -1 for a font sized in points, so this tells the two units apart.
    QCOMPARE(button.font().pixelSize(), 16);
    QCOMPARE(button.font().weight(), int(QFont::Bold));
}

void TstGlobalStyle::widgetPainterDrawsRoundedWhitePanel()
{
    QWidget panel;
    panel.resize(120, 80);
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    // Whatever the panel leaves unpainted keeps this colour, which is how the corner check below
    // recognises rounding.
    image.fill(kMagenta);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black); // the caller's painter state comes back untouched
        GlobalStyle::getInstance()->applyWidgetPainter(&painter, &panel);
        QCOMPARE(painter.pen().color(), QColor(Qt::black));
    }
    QCOMPARE(image.pixelColor(60, 40), QColor(Qt::white));
    QCOMPARE(image.pixelColor(0, 0), kMagenta); // rounded corner
    // The middle of the top edge, and next the middle of the left one, must show the border
    // colour; near() allows for a small deviation there, while the centre and the corner must
    // match exactly.
    QVERIFY(near(image.pixelColor(60, 0), QColor(0xE5, 0xE5, 0xE5)));
    QVERIFY(near(image.pixelColor(0, 40), QColor(0xE5, 0xE5, 0xE5)));
}

// Creates the QApplication that qApp refers to before any slot runs.
QTEST_MAIN(TstGlobalStyle)

#include "tst_globalstyle.moc"
