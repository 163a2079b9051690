#pragma once

#include <optional>

#include <QString>

// The header of a lyric file: its first line (the encoding name) and the tags. A plain record; absent texts
// are written as empty ones. Same thread rules as its document.
struct IVSubtitleLyricInfo {
    std::optional<QString> encoding = QStringLiteral("utf8");
    std::optional<QString> ti; // title
    std::optional<QString> ar; // artist
    std::optional<QString> al; // album
    std::optional<QString> by; // author of the file
    float offset = 0;          // stored and written again, never applied to cue times
};
