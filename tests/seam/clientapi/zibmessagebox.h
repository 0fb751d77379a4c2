#pragma once

#include <QDialog>
#include <QSharedPointer>

// The option record's members are the kit's own.
struct CustomMessageBoxPod;

class ZibMessageBox : public QDialog
{
    Q_OBJECT

public:
    // The enumerators are the kit's own; a theme is a number, a button a QMessageBox value.
    enum Theme : int {};
    enum StandardButton : int {};
    Q_DECLARE_FLAGS(StandardButtons, StandardButton)

    ZibMessageBox(QWidget *parent, Theme theme, const QString &title, const QString &text,
                  StandardButtons buttons, StandardButton defaultButton,
                  QSharedPointer<CustomMessageBoxPod> option);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void open() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
