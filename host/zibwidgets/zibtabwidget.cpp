/*
 * Ties a text-only tab bar to a stack of pages through matching indexes: addTab() appends to both,
 * and the bar holds the current index. A change of tab reaches onTabChanged(), which switches the
 * page and emits currentSelectedChanged(). m_changingTab silences that signal while this class
 * changes the tab itself, which works because the bar's signal is handled before the call returns.
 * A tab's font size is stored as its tab data, and measuring and painting both read it through
 * tabFont().
 */
#include "zibtabwidget.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr int kBarHeight = 40;
constexpr int kTabGap = 32; // between the texts of two tabs
constexpr int kUnderlineHeight = 2;
const QColor kAccent(0x00, 0x92, 0x65);
const QColor kText(0x66, 0x66, 0x66);
const QColor kHoverText(0x33, 0x33, 0x33);
const QColor kLine(0xE5, 0xE5, 0xE5);

// Tabs drawn as plain text with a green underline under the selected one; each tab keeps the
// font size it was added with in its tab data.
class ZibTabBar : public QTabBar
{
public:
    explicit ZibTabBar(QWidget *parent = nullptr)
        : QTabBar(parent)
    {
        setDrawBase(false);
        setExpanding(false);
        setUsesScrollButtons(true);
        setElideMode(Qt::ElideRight);
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        const QFontMetrics metrics(tabFont(index));
        // A pixel or two beyond the advance: eliding measures the ink, which may overhang it.
        const int textWidth = metrics.horizontalAdvance(tabText(index)) + 2;
        // Every tab but the last carries the gap: a text 50 pixels wide gives 50 + 2 + 32 = 84, or
        // 52 for the last tab. paintEvent() takes the same gap off again, so the two must agree.
        const int gap = index + 1 < count() ? kTabGap : 0;
        return QSize(textWidth + gap, kBarHeight);
    }

    // Same as the hint, so that a narrow bar scrolls its tabs rather than squeezing their texts.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPoint mouse = mapFromGlobal(QCursor::pos());
        for (int i = 0; i < count(); ++i) {
            QRect rect = tabRect(i);
            if (i + 1 < count())
                rect.setWidth(rect.width() - kTabGap);
            const bool selected = i == currentIndex();
            // Tested against the whole tab, gap included, since a click there picks the tab too.
            const bool hovered = underMouse() && tabRect(i).contains(mouse);
            const QFont font = tabFont(i, selected);
            painter.setFont(font);
            painter.setPen(selected ? kAccent : (hovered ? kHoverText : kText));
            const QString text =
                QFontMetrics(font).elidedText(tabText(i), Qt::ElideRight, rect.width());
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
            if (selected) {
                const int width = QFontMetrics(font).horizontalAdvance(text);
                painter.setPen(Qt::NoPen);
                painter.setBrush(kAccent);
                // QRect::bottom() is the last row inside, hence the + 1: in a tab 40 pixels high
                // from row 0 it is 39, and the line covers rows 38 and 39.
                painter.drawRoundedRect(QRectF(rect.left(), rect.bottom() + 1 - kUnderlineHeight,
                                               width, kUnderlineHeight),
                                        1, 1);
            }
        }
    }

    bool event(QEvent *event) override
    {
        // Hover colours follow the mouse, which QTabBar alone repaints only per tab change.
        if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverLeave)
            update();
        return QTabBar::event(event);
    }

private:
    QFont tabFont(int index, bool selected = true) const
    {
        QFont result = font();
        // Unset tab data reads as 0 and leaves the bar's own font size.
        const int pixelSize = tabData(index).toInt();
        if (pixelSize > 0)
            result.setPixelSize(pixelSize);
        // Measure with the selected weight so that a tab does not change width when picked.
        result.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        return result;
    }
};

} // namespace

ZibTabWidget::ZibTabWidget(QWidget *parent)
    : QWidget(parent)
    , m_tabBar(new ZibTabBar)
    , m_stack(new QStackedWidget)
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, kLine);
    line->setPalette(linePalette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabBar, 0, Qt::AlignLeft);
    layout->addWidget(line);
    layout->addWidget(m_stack, 1);

    connect(m_tabBar, &QTabBar::currentChanged, this, &ZibTabWidget::onTabChanged);
}

ZibTabWidget::~ZibTabWidget() = default;

int ZibTabWidget::addTab(const QString &title, QWidget *page, int fontSize)
{
    // A blank page takes the place of a null one, so that tab and page indexes stay equal.
    if (!page)
        page = new QWidget;
    // Adding the first tab makes QTabBar select it and emit currentChanged at once. The flag keeps
    // that from reaching listeners, and the page is stacked first so that onTabChanged() already
    // finds it.
    m_changingTab = true;
    m_stack->addWidget(page);
    const int index = m_tabBar->addTab(title);
    m_tabBar->setTabData(index, fontSize);
    m_changingTab = false;
    m_tabBar->updateGeometry();
    return index;
}

void ZibTabWidget::setTabText(int index, const QString &text)
{
    m_tabBar->setTabText(index, text);
    m_tabBar->updateGeometry();
}

int ZibTabWidget::getCurrentSelected() const
{
    return m_tabBar->currentIndex();
}

void ZibTabWidget::setCurrentSelected(int index)
{
    if (index < 0 || index >= count())
        return;
    m_changingTab = true;
    m_tabBar->setCurrentIndex(index);
    m_changingTab = false;
}

int ZibTabWidget::count() const
{
    return m_tabBar->count();
}

QWidget *ZibTabWidget::widget(int index) const
{
    return m_stack->widget(index);
}

void ZibTabWidget::onTabChanged(int index)
{
    m_stack->setCurrentIndex(index);
    // QTabBar uses -1 for no current tab; that is not announced as a selection.
    if (!m_changingTab && index >= 0)
        emit currentSelectedChanged(index);
}
