#pragma once

/** What a crop makes; chooses every crop window's and preview's shape. */
enum AvatarType {
    CircleAvatar = 0, ///< circular avatar
    SquareAvatar = 1, ///< square avatar with rounded corners
    SquareCover = 2,  ///< square cover, may come from the cover library
    WideCover = 3,    ///< 16:9 cover starting from a built-in default
};
