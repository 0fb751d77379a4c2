/*
 * Checks by pixel how CameraLabel shades a camera frame and how CameraItem paints a row of the
 * camera list. The label is grabbed without being shown, and the delegate paints straight into an
 * image. QtTest runs each test once per row of the table that its _data function fills, and QFETCH
 * reads the columns by name. Single pixels are compared with a tolerance through near(), whole
 * pictures exactly through firstDifference() against an image composed here with ShadeMask and
 * QPainter. Each row makes its own label or delegate, so rows do not influence one another.
 */
#include "cameraitem.h"
#include "cameralabel.h"

#include "avatartype.h"
#include "shademask.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QtTest>

#include "pixelhelpers.h"
#include "testpictures.h"

namespace {

const QColor kFrame(0, 200, 0);
// The frame colour under the label's translucent shade, RGBA (35, 35, 35, 100).
const QColor kShadedFrame(14, 136, 14);

// Grabs of opaque widgets: only the colour channels say anything.
bool near(QRgb actual, const QColor &expected, int tolerance = 6)
{
    // The qualified name selects the helper from pixelhelpers.h, not this function. A QColor made
    // from a QRgb ignores the alpha.
    return PixelHelpers::near(QColor(actual), expected, tolerance);
}

QString describe(QRgb pixel)
{
    return QColor(pixel).name();
}

// The first pixel, row by row, where @p shown and @p expected differ, described; empty where
// none does. Pixels for which @p passOver(x, y) holds are not compared.
template<typename PassOver>
QString firstDifference(const QImage &shown, const QImage &expected, const PassOver &passOver)
{
    // Walks the size of shown, so expected must be as large; the callers compare the sizes first.
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (!passOver(x, y) && shown.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("(%1, %2): %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(describe(shown.pixel(x, y)))
                    .arg(describe(expected.pixel(x, y)));
        }
    }
    return {};
}

} // namespace

class TestCameraWidgets : public QObject
{
    Q_OBJECT

private slots:
    void labelShadesOutsideWindow_data();
    void labelShadesOutsideWindow();
    void labelShadeEqualsWholeShadeLaid_data();
    void labelShadeEqualsWholeShadeLaid();
    void labelOnBackdropShowsItsRoundedClip_data();
    void labelOnBackdropShowsItsRoundedClip();
    void itemFillsOnlyUnderMouse_data();
    void itemFillsOnlyUnderMouse();
};

void TestCameraWidgets::labelShadesOutsideWindow_data()
{
    QTest::addColumn<int>("avatarType");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("shaded");
    // A window type to show beforehand, or -1 for a fresh label.
    QTest::addColumn<int>("typeBefore");

    // (40, 40) lies inside the rounded square but outside the inscribed circle; (4, 4) is outside
    // both.
    const struct
    {
        const char *name;
        int type;
        // Whether the shade is expected at (150, 150), and in the next field at (40, 40). The
        // corner is expected shaded for all four types.
        bool centre;
        bool between;
    } windows[] = {
        {"circle avatar", CircleAvatar, false, true},
        {"rounded square avatar", SquareAvatar, false, false},
        {"square cover (circle)", SquareCover, false, true},
        {"wide cover (no window)", WideCover, true, true},
    };
    for (const auto &w : windows) {
        QTest::addRow("%s, centre", w.name) << w.type << QPoint(150, 150) << w.centre << -1;
        // This point is about 155.6 pixels from the centre, just beyond the circle's radius of
        // 150, so it tells the two window shapes apart.
        QTest::addRow("%s, (40, 40)", w.name) << w.type << QPoint(40, 40) << w.between << -1;
        QTest::addRow("%s, corner", w.name) << w.type << QPoint(4, 4) << true << -1;
    }
    // A label that has shown another window first shades as one that has not.
    QTest::newRow("rounded square after circle, (40, 40)")
        << int(SquareAvatar) << QPoint(40, 40) << false << int(CircleAvatar);
    QTest::newRow("circle after rounded square, (40, 40)")
        << int(CircleAvatar) << QPoint(40, 40) << true << int(SquareAvatar);
}

void TestCameraWidgets::labelShadesOutsideWindow()
{
    QFETCH(int, avatarType);
    QFETCH(QPoint, point);
    QFETCH(bool, shaded);
    QFETCH(int, typeBefore);

    CameraLabel label;
    label.setFixedSize(300, 300);
    // Grabbing makes the label really paint with the earlier type, so that anything it kept from
    // that painting would show up after the switch.
    if (typeBefore >= 0) {
        label.setAvatarType(typeBefore);
        label.grab();
    }
    label.setAvatarType(avatarType);
    QPixmap frame(300, 300);
    frame.fill(kFrame);
    label.setPixmap(frame);

    const QRgb pixel = label.grab().toImage().pixel(point);
    // Shading takes green from 200 to about 200 × 155/255 + 35 × 100/255 = 135. The tolerance of 6
    // absorbs rounding, yet the shaded and plain colours, 64 apart in green, cannot be confused.
    QVERIFY2(near(pixel, shaded ? kShadedFrame : kFrame), qPrintable(describe(pixel)));
}

void TestCameraWidgets::labelShadeEqualsWholeShadeLaid_data()
{
    QTest::addColumn<int>("avatarType");
    QTest::addColumn<int>("window");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<bool>("backdrop");

    // Each window is tried both ways, since the label treats its corners differently with and
    // without a backdrop. The results must agree everywhere else.
    for (const bool backdrop : {true, false}) {
        const char *ground = backdrop ? "on its backdrop" : "clipped";
        // The casts matter: a table accepts a value only in its column's exact type, so an enum or
        // a plain 0 for the radius would stop the test.
        QTest::addRow("circle avatar, %s", ground)
            << int(CircleAvatar) << int(ShadeMask::Window::Ellipse) << qreal(0) << backdrop;
        QTest::addRow("rounded square avatar, %s", ground)
            << int(SquareAvatar) << int(ShadeMask::Window::RoundedRect) << qreal(20) << backdrop;
        QTest::addRow("wide cover, %s", ground)
            << int(WideCover) << int(ShadeMask::Window::None) << qreal(0) << backdrop;
    }
}

void TestCameraWidgets::labelShadeEqualsWholeShadeLaid()
{
    QFETCH(int, avatarType);
    QFETCH(int, window);
    QFETCH(qreal, radius);
    QFETCH(bool, backdrop);

    // Every pixel different, so that any pixel blended otherwise shows.
    const QImage frame = TestPictures::noisePicture(QSize(300, 300));
    CameraLabel label;
    label.setFixedSize(300, 300);
    label.setAvatarType(avatarType);
    if (backdrop)
        label.setBackdrop(Qt::white);
    label.setPixmap(QPixmap::fromImage(frame));

    // The frame with the whole shade image laid over it.
    ShadeMask shade;
    shade.setWindow(ShadeMask::Window(window), radius);
    QImage expected = frame;
    QPainter painter(&expected);
    painter.drawImage(0, 0, shade.image(frame.rect(), QColor(35, 35, 35, 100), 1.0));
    // Painting has to be finished before the image is read.
    painter.end();

    const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A grab at another device pixel ratio would have another size and stop here, before pixels
    // are compared.
    QCOMPARE(shown.size(), expected.size());
    // Exactly, but for the label's own rounded corners.
    const int corner = 4;
    // Skips four squares of 4 × 4 pixels, enough for a corner radius of 3. The rest of each edge
    // is still compared, because a pixel must be near both a side and the top or bottom to be
    // passed over.
    const QString difference = firstDifference(shown, expected, [&shown](int x, int y) {
        return (x < corner || x >= shown.width() - corner) &&
               (y < corner || y >= shown.height() - corner);
    });
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestCameraWidgets::labelOnBackdropShowsItsRoundedClip_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("square") << QSize(300, 300);
    // Odd lengths put the middle between whole pixels and make the sides unequal, which a square
    // of even size would not exercise.
    QTest::newRow("odd wide") << QSize(301, 97);
}

void TestCameraWidgets::labelOnBackdropShowsItsRoundedClip()
{
    QFETCH(QSize, size);
    // On a backdrop the label paints the colour over its corners instead of clipping; the screen
    // must show what the clip shows, pixel for pixel.
    const QImage frame = TestPictures::noisePicture(size);
    CameraLabel label;
    label.setFixedSize(size);
    // This type has no window, so the shade is even and the corners are the one place where clip
    // and backdrop could differ.
    label.setAvatarType(WideCover);
    label.setBackdrop(Qt::white);
    label.setPixmap(QPixmap::fromImage(frame));

    ShadeMask shade;
    shade.setWindow(ShadeMask::Window::None);
    QImage expected(size, QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(expected.rect()), 3.0, 3.0);
    // Frame and shade are both drawn under the clip, so the white outside it gets neither. Shading
    // without the clip would darken the corners.
    painter.setClipPath(clip, Qt::ReplaceClip);
    painter.drawImage(0, 0, frame);
    painter.drawImage(0, 0, shade.image(frame.rect(), QColor(35, 35, 35, 100), 1.0));
    painter.end();

    const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), expected.size());
    // Nothing is passed over: here the corners are what is being tested.
    const QString difference = firstDifference(shown, expected, [](int, int) { return false; });
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestCameraWidgets::itemFillsOnlyUnderMouse_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("background");

    QTest::newRow("plain") << int(QStyle::State_Enabled) << QColor(Qt::white);
    QTest::newRow("under the mouse")
        << int(QStyle::State_Enabled | QStyle::State_MouseOver) << QColor(0xEC, 0xEC, 0xEC);
    // Selection and focus must leave the band white; the mouse alone decides the fill.
    QTest::newRow("selected: no highlight")
        << int(QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_HasFocus)
        << QColor(Qt::white);
    QTest::newRow("selected under the mouse")
        << int(QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_MouseOver)
        << QColor(0xEC, 0xEC, 0xEC);
}

void TestCameraWidgets::itemFillsOnlyUnderMouse()
{
    QFETCH(int, state);
    QFETCH(QColor, background);

    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Front camera")));
    CameraItem delegate;
    QStyleOptionViewItem option;
    // The delegate sets the size of its own row. It is pinned on the next line because the probe
    // points below, such as (210, 20), depend on it.
    option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, model.index(0, 0)));
    QCOMPARE(option.rect.size(), QSize(221, 24));
    option.state = QStyle::State(state);

    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // White beforehand, so a delegate that leaves the plain background unpainted gives the
    // expected colour as well.
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();

    // Right of the text the band shows the background alone; the name is drawn near the left
    // edge, 2 pixels in.
    for (const QPoint p : {QPoint(210, 3), QPoint(210, 20), QPoint(0, 12), QPoint(1, 12)})
        QVERIFY2(near(image.pixel(p), background, 1), qPrintable(describe(image.pixel(p))));
    // Looks for one dark pixel where the name should be. The backgrounds have grey values of 255
    // and 236, far above the limit of 160, so they cannot pass for text.
    bool textDrawn = false;
    for (int x = 2; x < 100 && !textDrawn; ++x) {
        for (int y = 0; y < 24 && !textDrawn; ++y)
            textDrawn = qGray(image.pixel(x, y)) < 160;
    }
    QVERIFY(textDrawn);
}

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TestCameraWidgets)
#include "tst_camerawidgets.moc"
