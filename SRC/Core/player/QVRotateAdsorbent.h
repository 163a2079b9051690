#pragma once

// Snapping of a handle's turn to round angles. The mask's bits are tried in the order 2 (0, pi, 2 pi),
// 1 (pi/2, 3 pi/2), 4 (pi/4, 3 pi/4, 5 pi/4, 7 pi/4); the first that snaps decides. Plain functions.
class QVRotateAdsorbent {
public:
    static constexpr int kDefaultType = 3;
    // 10 degrees, in radians.
    static constexpr float kDefaultRadian = 0.17453292f;

    // r (radians, in [0, 2 pi]) snapped within `tolerance` by the mask's targets; r itself when none snaps.
    static double adsorbentRadian(double r, double tolerance, int type);
};
