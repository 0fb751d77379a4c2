#pragma once

#include <QBasicTimer>
#include <QString>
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
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void turnWhileSeen(bool seen);

    // Ticks only while the ring is busy and on screen: the cover library is built, busy, on a
    // page that may stay hidden for the whole life of a panel.
    QBasicTimer m_timer;
    QString m_text;
    int m_angle = 0;
    bool m_busy = false;
};
