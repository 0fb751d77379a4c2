#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

/** The cover library's busy state while packages load, and its message when there is nothing. */
class StatusView : public QWidget
{
public:
    StatusView();

    /** A turning ring above @p text. */
    void setBusy(const QString &text);
    /** @p text alone; the ring stops. */
    void setMessage(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    QString m_text;
    int m_angle = 0;
    bool m_busy = false;
};
