#pragma once

// Mirroring of a handle's content: horizontally (flipX) and vertically (flipY). A plain value.
struct QVFlip {
    bool flipX = false;
    bool flipY = false;

    friend bool operator==(const QVFlip&, const QVFlip&) = default;
};
