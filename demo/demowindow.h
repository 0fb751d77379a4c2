#pragma once

#include <QWidget>

class QTabWidget;

/** The demo host's main window: one page per thing the module and the host libraries offer. */
class DemoWindow : public QWidget
{
    Q_OBJECT

public:
    explicit DemoWindow(QWidget *parent = nullptr);
    ~DemoWindow() override;

    /** Adds a page before the host libraries' page; pages are built by their own classes. */
    void addPage(QWidget *page, const QString &title);

private:
    QWidget *createHostLibrariesPage();

    QTabWidget *m_pages = nullptr;
};
