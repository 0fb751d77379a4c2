#pragma once

#include <zibwidgets_export.h>

#include <QWidget>

class QStackedWidget;
class QTabBar;

/** The host's tab widget: a row of titled tabs over a stack of pages. */
class ZIBWIDGETS_EXPORT ZibTabWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZibTabWidget(QWidget *parent = nullptr);
    ~ZibTabWidget() override;

    /** Appends @p page under @p title (font of @p fontSize pixels); returns its index, 0 first. */
    int addTab(const QString &title, QWidget *page, int fontSize = 14);
    /** Retitles the page at @p index. */
    void setTabText(int index, const QString &text);
    /** Index of the selected page, -1 when there is none. */
    int getCurrentSelected() const;
    /** Selects the page at @p index without emitting currentSelectedChanged. */
    void setCurrentSelected(int index);
    int count() const;
    QWidget *widget(int index) const;

signals:
    /** The user picked the page at @p index. */
    void currentSelectedChanged(int index);

private:
    void onTabChanged(int index);

    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    // Set while this class changes the tab itself, so that only a user's pick is signalled.
    bool m_changingTab = false;
};
