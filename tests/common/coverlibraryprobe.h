#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <QtTest>

// The cover library's package chips and thumbnails, which it names "package_<i>" and
// "cover_<i>", as a test reaches them.
namespace CoverLibraryProbe {

// The button made from @p pattern ("cover_%1") and @p index; null when there is none.
inline QAbstractButton *button(const QWidget &library, const char *pattern, int index)
{
    return library.findChild<QAbstractButton *>(QString::fromLatin1(pattern).arg(index));
}

// How many buttons of @p pattern there are, counting from 0 to the first one missing.
inline int count(const QWidget &library, const char *pattern)
{
    int count = 0;
    while (button(library, pattern, count))
        ++count;
    return count;
}

// Clicks where @p button's middle is in its window, as a user would: whatever widget the window
// has there takes the click, which is @p button only when it is shown and nothing covers it.
// True when the click reached @p button.
inline bool clickAtPlace(QAbstractButton *button)
{
    if (!button)
        return false;
    QWidget *window = button->window();
    const QPoint at = button->mapTo(window, button->rect().center());
    QWidget *reached = window->childAt(at);
    if (!reached)
        reached = window;
    QTest::mouseClick(reached, Qt::LeftButton, Qt::NoModifier, reached->mapFrom(window, at));
    return reached == button;
}

} // namespace CoverLibraryProbe
