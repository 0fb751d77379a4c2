#pragma once

#include <QColor>
#include <QString>

// Sizes and colours shared by the parts of the cover library grid. Internal to the widget kit.
namespace CoverLibraryLook {

constexpr int kMinCellWidth = 130; // two columns in the avatar maker, four in the picker
constexpr int kCellGap = 12;
constexpr int kGridRightPadding = 8;   // keeps the pictures clear of the scroll bar
constexpr int kGridBottomPadding = 12; // the cover picker fades the grid's last rows
constexpr int kCellRadius = 4;
constexpr int kChipHeight = 26;
constexpr int kChipPadding = 12;
constexpr int kChipGap = 8;
constexpr int kMaxChipText = 160;

inline QColor accent()
{
    return QColor(0x00, 0x92, 0x65);
}
inline QColor track()
{
    return QColor(0xE5, 0xE5, 0xE5);
}
inline QColor hint()
{
    return QColor(0x99, 0x99, 0x99);
}

// The thin vertical scroll bar of the grid and of the package strip: a rounded handle at least
// @p minHandle pixels long, no arrows.
inline QString scrollBarStyle(int minHandle)
{
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #D8D8D8; border-radius: 3px;"
        " min-height: %1px; }"
        "QScrollBar::handle:vertical:hover { background: #BBBBBB; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
        " { background: transparent; }")
        .arg(minHandle);
}

} // namespace CoverLibraryLook
