/*
 * Checks how a rotation angle snaps to nearby multiples of 45 degrees under a bit mask. Table
 * angles in degrees become radians for the call, and results are compared exactly: a snap must
 * return the target itself, a miss the input untouched.
 */
#include <gtest/gtest.h>

#include "Core/player/QVRotateAdsorbent.h"

#include "foundation/MathConstants.h"

namespace {

double degrees(double d)
{
    return d / 180 * kPi;
}

struct SnapCase {
    double degrees;
    int type;
    double expected; // radians; negative: unchanged
};

} // namespace

TEST(QVRotateAdsorbent, SnapsByMaskInItsOrder)
{
    const double e = QVRotateAdsorbent::kDefaultRadian;
    const SnapCase cases[] = {
        {85, 3, kPi / 2},       {79, 3, -1},          {95, 3, kPi / 2},      {265, 3, 3 * kPi / 2},
        {5, 3, 0},              {355, 3, 2 * kPi},    {175, 3, kPi},         {185, 3, kPi},
        {45, 3, -1},            {40, 4, kPi / 4},     {130, 4, 3 * kPi / 4}, {320, 4, 7 * kPi / 4},
        {85, 2, -1},            {5, 1, -1},           {85, 0, -1},           {359.9, 6, 2 * kPi},
        // The bits are tried as 2, 1, 4: with a wide tolerance pi/2 wins over pi/4 only through bit 1.
        {60, 5, kPi / 2},
    };
    for (const SnapCase& c : cases) {
        // 60 degrees lies 30 from pi/2 and 15 from pi/4, so only a tolerance as wide as 35 degrees
        // puts both in reach.
        const double tolerance = c.degrees == 60 ? degrees(35) : e;
        const double r = degrees(c.degrees);
        const double got = QVRotateAdsorbent::adsorbentRadian(r, tolerance, c.type);
        if (c.expected < 0) EXPECT_EQ(got, r) << c.degrees << " type " << c.type;
        else EXPECT_EQ(got, c.expected) << c.degrees << " type " << c.type;
    }
}
