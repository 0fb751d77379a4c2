#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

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

} // namespace CoverLibraryProbe
