/*
 * Builds a frameless modal message box with a title, wrapped text, an optional checkbox and a row
 * of answer buttons, and paints its frame and shadow itself. The constructor lays out the rows and
 * then addButtons() fills the last one. An answer button, the cross, Esc and closing the visible
 * window all end in finish(), which records the answer, writes the checkbox state back into the
 * shared option and ends the dialog. The shadow margin is decided first, because the layout
 * margins, the painting and the cross's position are all computed from it.
 */
#include "zibmessagebox.h"

#include "windowtranslucency.h"

#include <globalstyle.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kShadow = 12; // transparent margin around the box that holds its shadow
constexpr int kRadius = 8;
// The text takes 380 - 2 * 24 = 332 pixels, which with the paddings makes the box 380 wide unless
// another row needs more. The shadow margin comes on top: 404 for the window when it is 12.
constexpr int kBoxWidth = 380;
constexpr int kPadding = 24;
constexpr int kCloseSize = 20;

const char kPrimaryButtonStyle[] =
    "QPushButton { background: #009265; color: #FFFFFF; border: none; border-radius: 4px;"
    " padding: 0 16px; }"
    "QPushButton:hover { background: #0C8962; }"
    "QPushButton:pressed { background: #00835A; }";
const char kSecondaryButtonStyle[] =
    "QPushButton { background: #FFFFFF; color: #333333; border: 1px solid #D5D5D5;"
    " border-radius: 4px; padding: 0 16px; }"
    "QPushButton:hover { border-color: rgba(0, 0, 0, 0.3); background: rgba(0, 0, 0, 0.03); }"
    "QPushButton:pressed { border-color: rgba(0, 0, 0, 0.4); background: rgba(0, 0, 0, 0.05); }";

// The cross in the box's top-right corner.
class CloseButton : public QAbstractButton
{
public:
    explicit CloseButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(kCloseSize, kCloseSize);
        setCursor(Qt::PointingHandCursor);
        // Neither a click nor Tab moves the keyboard focus here, so it stays with the answers.
        setFocusPolicy(Qt::NoFocus);
        // Makes Qt send the HoverEnter and HoverLeave events that event() repaints on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, isDown() ? 20 : 12));
            painter.drawRoundedRect(rect(), 4, 4);
        }
        painter.setPen(QPen(underMouse() ? QColor(0x33, 0x33, 0x33) : QColor(0x99, 0x99, 0x99), 1.5,
                            Qt::SolidLine, Qt::RoundCap));
        // 6 pixels off each side of the 20 pixel button leave a cross 8 pixels across.
        const QRectF cross = QRectF(rect()).adjusted(6, 6, -6, -6);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(event);
    }
};

// The text is the untranslated source string, only marked for translation in the table;
// addButtons() translates it when it makes the button.
struct ButtonInfo
{
    ZibMessageBox::StandardButton button;
    const char *text;
};

// Left to right; the affirmative answers sit at the right end, under the reader's hand.
const ButtonInfo kButtonOrder[] = {
    {ZibMessageBox::Cancel, QT_TRANSLATE_NOOP("ZibMessageBox", "Cancel")},
    {ZibMessageBox::Close, QT_TRANSLATE_NOOP("ZibMessageBox", "Close")},
    {ZibMessageBox::No, QT_TRANSLATE_NOOP("ZibMessageBox", "No")},
    {ZibMessageBox::Ignore, QT_TRANSLATE_NOOP("ZibMessageBox", "Ignore")},
    {ZibMessageBox::Retry, QT_TRANSLATE_NOOP("ZibMessageBox", "Retry")},
    {ZibMessageBox::Yes, QT_TRANSLATE_NOOP("ZibMessageBox", "Yes")},
    {ZibMessageBox::Save, QT_TRANSLATE_NOOP("ZibMessageBox", "Save")},
    {ZibMessageBox::Ok, QT_TRANSLATE_NOOP("ZibMessageBox", "OK")},
};

// The button that gets the primary look and answers Enter. A requested button that is not among
// those shown is ignored. Yes|No with nothing requested gives Yes; Cancel|Close gives NoButton,
// and then every button looks secondary.
ZibMessageBox::StandardButton pickDefault(ZibMessageBox::StandardButtons buttons,
                                          ZibMessageBox::StandardButton requested)
{
    if (requested != ZibMessageBox::NoButton && buttons.testFlag(requested))
        return requested;
    for (auto candidate :
         {ZibMessageBox::Ok, ZibMessageBox::Save, ZibMessageBox::Yes, ZibMessageBox::Retry}) {
        if (buttons.testFlag(candidate))
            return candidate;
    }
    return ZibMessageBox::NoButton;
}

// Where on the screen the mouse was, in whole pixels: Qt 6 gives it fractional under a new
// name and marks the old one deprecated; Qt 5.15 has only the old one.
QPoint globalPoint(const QMouseEvent *mouse)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return mouse->globalPosition().toPoint();
#else
    return mouse->globalPos();
#endif
}

} // namespace

ZibMessageBox::ZibMessageBox(QWidget *parent, Theme theme, const QString &title,
                             const QString &text, StandardButtons buttons,
                             StandardButton defaultButton,
                             QSharedPointer<CustomMessageBoxPod> option)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_theme(theme)
    , m_title(title)
    , m_text(text)
    , m_option(option)
{
    // The rounded corners and the shadow are painted and the window around them stays clear,
    // where the windowing system blends windows; elsewhere the margin would show black, so the
    // box fills its window, square and without a shadow.
    if (WindowTranslucency::available()) {
        // Has to be set before the native window exists, since the window's pixel format is chosen
        // when it is created.
        setAttribute(Qt::WA_TranslucentBackground);
        m_shadow = kShadow;
    }
    setWindowTitle(title);
    setModal(true);
    GlobalStyle *style = GlobalStyle::getInstance();

    m_titleRow = new QWidget;
    m_titleRow->installEventFilter(this);
    m_titleLabel = new QLabel(title);
    // Plain text, so that a title containing markup characters is shown as written instead of
    // being rendered as rich text.
    m_titleLabel->setTextFormat(Qt::PlainText);
    // The label covers most of the row and receives the mouse there, so both are watched for
    // dragging.
    m_titleLabel->installEventFilter(this);
    style->applyCurrentFontSize(m_titleLabel, 16, QFont::DemiBold);
    m_titleLabel->setStyleSheet(QStringLiteral("color: #333333; background: transparent;"));
    auto *titleLayout = new QHBoxLayout(m_titleRow);
    // The right margin keeps a long title clear of the cross: the title ends 24 + 20 = 44 pixels
    // from the box's edge, and the cross begins at 14 + 20 = 34.
    titleLayout->setContentsMargins(0, 0, kCloseSize, 0);
    titleLayout->addWidget(m_titleLabel, 1);

    m_textLabel = new QLabel(text);
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setWordWrap(true);
    m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With the width fixed, word wrapping determines the height, and a longer text makes the box
    // taller, not wider.
    m_textLabel->setFixedWidth(kBoxWidth - 2 * kPadding);
    m_textLabel->setMinimumHeight(40);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    style->applyCurrentFontSize(m_textLabel, 14, QFont::Normal);
    m_textLabel->setStyleSheet(QStringLiteral("color: #666666; background: transparent;"));

    auto *layout = new QVBoxLayout(this);
    // Keeps the window at the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(m_shadow + kPadding, m_shadow + 18, m_shadow + kPadding,
                               m_shadow + 20);
    layout->setSpacing(0);
    layout->addWidget(m_titleRow);
    layout->addSpacing(14);
    layout->addWidget(m_textLabel);

    // Without an option or a checkbox text there is no checkbox, and finish() then leaves the
    // option untouched.
    if (m_option && !m_option->checkBoxText.isEmpty()) {
        m_checkBox = new QCheckBox(m_option->checkBoxText);
        m_checkBox->setChecked(m_option->checkBoxChecked);
        style->applyCurrentFontSize(m_checkBox, 12, QFont::Normal);
        m_checkBox->setStyleSheet(QStringLiteral("color: #666666;"));
        layout->addSpacing(12);
        layout->addWidget(m_checkBox);
    }

    layout->addSpacing(24);
    // Must remain the last item of the outer layout: addButtons() finds the row by that position.
    // The stretch pushes the buttons to the right.
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    m_closeButton = new CloseButton(this);
    // Reads m_escapeButton through this at the time of the click, so it sees the value that
    // addButtons() sets later.
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { finish(m_escapeButton); });
    // Esc reaches the dialog's own key handler, which would reject with no button at all.
    installEventFilter(this);

    addButtons(buttons, defaultButton);
}

ZibMessageBox::~ZibMessageBox() = default;

void ZibMessageBox::addButtons(StandardButtons buttons, StandardButton defaultButton)
{
    auto *row = static_cast<QHBoxLayout *>(layout()->itemAt(layout()->count() - 1)->layout());
    const StandardButton primary = pickDefault(buttons, defaultButton);
    // Only Cancel counts as the answer for Esc, the cross and closing the window. A Yes|No box
    // dismissed that way reports NoButton, not No.
    m_escapeButton = buttons.testFlag(Cancel) ? Cancel : NoButton;
    // The table sets the order on screen, whatever order the flags were combined in.
    for (const ButtonInfo &info : kButtonOrder) {
        if (!buttons.testFlag(info.button))
            continue;
        auto *button = new QPushButton(tr(info.text));
        button->setProperty("standardButton", int(info.button));
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(32);
        button->setMinimumWidth(86);
        GlobalStyle::getInstance()->applyCurrentFontSize(button, 14, QFont::Normal);
        const bool isPrimary = info.button == primary;
        button->setStyleSheet(
            QLatin1String(isPrimary ? kPrimaryButtonStyle : kSecondaryButtonStyle));
        // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
        // would take Enter over from the primary button.
        button->setAutoDefault(false);
        button->setDefault(isPrimary);
        const StandardButton value = info.button;
        connect(button, &QPushButton::clicked, this, [this, value] { finish(value); });
        row->addWidget(button);
    }
}

QString ZibMessageBox::title() const
{
    return m_title;
}

QString ZibMessageBox::text() const
{
    return m_text;
}

ZibMessageBox::Theme ZibMessageBox::theme() const
{
    return m_theme;
}

ZibMessageBox::StandardButton ZibMessageBox::clickedButton() const
{
    return m_clicked;
}

// The checkbox state is written back for every answer, Cancel and Esc included, and whoever shares
// the option sees it.
void ZibMessageBox::finish(StandardButton button)
{
    // Stored before done(), which emits finished(): a slot connected to it can already read
    // clickedButton() and the option.
    m_clicked = button;
    if (m_checkBox && m_option)
        m_option->checkBoxChecked = m_checkBox->isChecked();
    // The dialog's result is the button's own value, so callers should compare it with
    // StandardButton rather than with Accepted or Rejected.
    done(int(button));
}

void ZibMessageBox::open()
{
    // Lay out first so that the base class centres the box at its final size.
    adjustSize();
    QDialog::open();
}

bool ZibMessageBox::eventFilter(QObject *watched, QEvent *event)
{
    // The box filters its own events. Returning true keeps the key from QDialog, whose handler
    // would call reject() and bypass finish().
    if (watched == this && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
        finish(m_escapeButton);
        return true;
    }
    // Without a frame the title row is the handle that moves the box.
    if (watched == m_titleRow || watched == m_titleLabel) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                // The pointer's distance from the window's corner, kept constant during the drag.
                // Pressed at (500, 300) with the corner at (400, 200) it is (100, 100); a move to
                // (520, 310) then puts the corner at (420, 210).
                m_dragOffset = globalPoint(mouse) - frameGeometry().topLeft();
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                move(globalPoint(static_cast<QMouseEvent *>(event)) - m_dragOffset);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ZibMessageBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // No shadow means the window is opaque, so the whole rectangle has to be filled, corners
    // included.
    if (m_shadow == 0) {
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(0, 0, 0, 40));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(m_shadow, m_shadow, -m_shadow, -m_shadow);

    // A soft shadow: rings that fade out towards the window's edge, a little lower than the box.
    painter.setBrush(Qt::NoBrush);
    for (int i = 1; i <= m_shadow; ++i) {
        // The square makes the shadow fall off quickly at first and gently at the end. With a
        // shadow of 12, ring 1 gets an alpha of 23, ring 6 gets 7, and rings 10 to 12 round down
        // to 0.
        const double fade = 1.0 - double(i) / m_shadow;
        painter.setPen(QPen(QColor(0, 0, 0, int(28 * fade * fade)), 1.0));
        // The top edge is moved 2 pixels down and the bottom edge 1, which gives the lower shadow.
        // The radius grows with the ring so that the corners stay evenly spaced.
        painter.drawRoundedRect(box.adjusted(-i + 0.5, -i + 2.5, i - 0.5, i + 0.5), kRadius + i,
                                kRadius + i);
    }

    painter.setPen(QPen(QColor(0, 0, 0, 18), 1.0));
    // The box is painted after the rings because the lowered first two run inside its top edge;
    // the white fill covers them.
    painter.setBrush(Qt::white);
    // The half pixel centres the one-pixel outline on whole pixels: a box edge at 12 puts the line
    // at 12.5, covering 12 to 13 without blur.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void ZibMessageBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The close button floats over the title row's right end, outside the layout.
    m_closeButton->move(width() - m_shadow - 14 - kCloseSize, m_shadow + 14);
    // It overlaps the title row, which would otherwise be able to cover it and take its clicks.
    m_closeButton->raise();
}

// A box that is already hidden keeps the answer it has. The base handler is not called, since
// QDialog's would reject() a visible box.
void ZibMessageBox::closeEvent(QCloseEvent *event)
{
    // Closing the window (Alt+F4, the window manager) answers like Esc.
    if (isVisible())
        finish(m_escapeButton);
    event->accept();
}
