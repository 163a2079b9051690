#pragma once

#include <QtGlobal>

// The sub-type codes of image and filter clips that the timeline's cells tell apart.
namespace timeline_detail {

inline constexpr qint32 kSubTypePicture = 1;
inline constexpr qint32 kSubTypeSticker = 2;
inline constexpr qint32 kSubTypeTextAnimation = 7;
inline constexpr qint32 kSubTypeMosaic = 8;

}  // namespace timeline_detail
