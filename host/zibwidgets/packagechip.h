#pragma once

#include <QAbstractButton>

/** A package name in the strip above the cover grid: a pill, green while its package shows. */
class PackageChip : public QAbstractButton
{
public:
    PackageChip(const QString &name, QWidget *parent);

    /** The name's width, up to a limit beyond which it is elided, plus the pill's padding. */
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};
