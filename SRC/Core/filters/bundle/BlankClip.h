#pragma once

#include <QString>

// Encodes the engine's blank clip: black H.264 (MPEG-4 Part 2 when no H.264 encoder is present) at the
// given size and rate for `seconds`, into an MP4 file. Returns an empty text on success, else the reason.
QString writeBlankClip(const QString& path, int width, int height, int fps, int seconds);
