#include "qcustomcombobox.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QLayout>
#include <QListView>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>

QCustomComboBox::QCustomComboBox(QWidget *parent, bool customPopup)
    : QComboBox(parent)
    , m_customPopup(customPopup)
{}

QCustomComboBox::~QCustomComboBox() = default;

void QCustomComboBox::setPopupOffset(const QPoint &offset)
{
    m_popupOffset = offset;
}

void QCustomComboBox::showPopup()
{
    QComboBox::showPopup();
    QWidget *popup = view()->window();
    if (!m_customPopup || count() == 0 || !popup || popup == window())
        return;

    // The base class places the list by the style's rules (over the current item on some
    // styles); a custom popup always drops down from the box's bottom-left corner instead.
    const QSize size = calcPopupSize();
    const QPoint below = mapToGlobal(QPoint(0, height())) + m_popupOffset;
    QRect geometry(below, size);
    QScreen *screen = QGuiApplication::screenAt(below);
    if (!screen)
        screen = this->screen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        const int aboveTop = mapToGlobal(QPoint(0, 0)).y() - m_popupOffset.y() - size.height();
        if (geometry.bottom() > available.bottom() && aboveTop >= available.top())
            geometry.moveTop(aboveTop);
        if (geometry.right() > available.right())
            geometry.moveRight(available.right());
        if (geometry.left() < available.left())
            geometry.moveLeft(available.left());
    }
    popup->setGeometry(geometry);
}

void QCustomComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // The drop-down arrow follows the open state; repaint it at once.
    update();
}

void QCustomComboBox::setPopupWidth(int width)
{
    m_popupWidth = qMax(0, width);
}

void QCustomComboBox::setPopupHeight(int height)
{
    m_popupHeight = qMax(0, height);
}

QSize QCustomComboBox::calcPopupSize()
{
    const int width = m_popupWidth > 0 ? m_popupWidth : this->width();
    if (m_popupHeight > 0)
        return QSize(width, m_popupHeight);

    QAbstractItemView *list = view();
    const int spacing =
        qobject_cast<QListView *>(list) ? 2 * static_cast<QListView *>(list)->spacing() : 0;
    const int rows = qMin(count(), qMax(1, maxVisibleItems()));
    int height = 2 * list->frameWidth();
    for (int row = 0; row < rows; ++row)
        height += list->sizeHintForRow(row) + spacing;
    if (rows == 0)
        height += fontMetrics().height();
    // The list sits in a container frame of the base class. Styles that pop the list up over
    // the box stack scroll arrows above and below it once it scrolls; they take height too.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const bool arrows =
        count() > rows && style()->styleHint(QStyle::SH_ComboBox_Popup, &option, this);
    if (QWidget *container = list->parentWidget(); container && container != this) {
        const QMargins frame = container->contentsMargins();
        height += frame.top() + frame.bottom();
        if (QLayout *layout = container->layout()) {
            const QMargins inner = layout->contentsMargins();
            height += inner.top() + inner.bottom();
            for (int i = 0; i < layout->count(); ++i) {
                QWidget *item = layout->itemAt(i)->widget();
                if (item && item != list && arrows)
                    height += item->sizeHint().height() + layout->spacing();
            }
        }
    }
    return QSize(width, height);
}
