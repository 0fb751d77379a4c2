#pragma once

#include <QWidget>
#include <QtTest>

// The device pixel ratio a test run was asked to run at (AVATARKIT_TEST_RATIO, set beside
// QT_SCALE_FACTOR by the CTest entries that repeat a test on a HiDPI screen; 1 otherwise), and
// the one it really got, so that such an entry cannot silently run at 1.
namespace HiDpiProbe {

inline qreal askedRatio()
{
    const QByteArray asked = qgetenv("AVATARKIT_TEST_RATIO");
    return asked.isEmpty() ? 1.0 : asked.toDouble();
}

// The ratio of what a shown widget's grab holds; 0 when no window could be shown.
inline qreal grabbedRatio()
{
    QWidget probe;
    probe.resize(40, 40);
    probe.show();
    if (!QTest::qWaitForWindowExposed(&probe))
        return 0;
    return probe.grab().devicePixelRatioF();
}

} // namespace HiDpiProbe
