#pragma once

// The grab areas of a selection frame. The first nine are the anchor grid of the clip rectangle (index =
// 3 x column + row; columns left, centre, right; rows bottom, middle, top), so the opposite of index i is
// 8 - i; `rotateCenter` only stands for the centre and is never laid out.
enum class QVSourceHandle {
    lb = 0,
    l = 1,
    lt = 2,
    b = 3,
    rotateCenter = 4,
    t = 5,
    rb = 6,
    r = 7,
    rt = 8,
    rotate,  // the rotate handle (the image "ic_player_rotating")
    content, // the clip's body
    none,
};

inline constexpr int kSourceHandleCount = 11; // every value before `none`
