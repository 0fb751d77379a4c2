/*
 * Declares a widget that takes titled pages, each with an integer value, and signals an index for
 * the current selection.
 */
#pragma once

#include <QWidget>

class ZibTabWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZibTabWidget(QWidget *parent);

    void addTab(const QString &title, QWidget *page, int value);
    void setTabText(int index, const QString &text);
    int getCurrentSelected();

signals:
    void currentSelectedChanged(int index);
};
