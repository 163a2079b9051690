/*
 * Pins down the colour matrix arithmetic by comparing the steps accumulated in Ops with literal
 * matrices or with products of the QVColorMatrix factories. Colours are row vectors, so the row
 * index of m selects the input channel, the column index the output channel, and row 3 holds the
 * offsets. A product therefore acts on a colour from its leftmost factor to its rightmost.
 */
#include "filters/QVColorMatrix.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void expectMatrix(const QVColorMatrix& m, const float (&want)[4][4], float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], want[i][j], tolerance) << "m[" << i << "][" << j << "]";
}

// The fourth input component is taken as 1, which is why cm.m[3][j] is added unscaled; the fourth
// output column is not computed.
void apply(const QVColorMatrix& cm, const float in[3], float out[3])
{
    for (int j = 0; j < 3; ++j) out[j] = in[0] * cm.m[0][j] + in[1] * cm.m[1][j] + in[2] * cm.m[2][j] + cm.m[3][j];
}

struct Ops : QVColorMatrixOperations {};

constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

} // namespace

TEST(QVColorMatrixTest, NeutralStepsLeaveTheIdentity)
{
    Ops ops;
    ops.adjustSaturation(0.4f); // not neutral, so reset has something to undo
    ops.reset();
    ops.rotateHue(0);
    ops.adjustSaturation(1);
    ops.adjustBrightness(1);
    expectMatrix(ops.matrix(), kIdentity);
}

TEST(QVColorMatrixTest, SaturationZeroGivesTheGreyOfTheLuminance)
{
    Ops ops;
    ops.adjustSaturation(0);
    // Read down a column, each output channel is 0.3 r + 0.59 g + 0.11 b, so (1, 0, 0) becomes
    // (0.3, 0.3, 0.3).
    const float want[4][4] = {{0.3f, 0.3f, 0.3f, 0}, {0.59f, 0.59f, 0.59f, 0}, {0.11f, 0.11f, 0.11f, 0}, {0, 0, 0, 1}};
    expectMatrix(ops.matrix(), want);
}

TEST(QVColorMatrixTest, HueRotationMatchesTheReferenceAndKeepsLuminanceAndGrey)
{
    Ops ops;
    ops.rotateHue(-20);
    const float want[4][4] = {{1.052568f, -0.084590f, 0.310341f, 0},
                              {0.195528f, 0.937755f, -0.199402f, 0},
                              {-0.248097f, 0.146834f, 0.889061f, 0},
                              {0, 0, 0, 1}};
    expectMatrix(ops.matrix(), want);

    const float colours[][3] = {{0.9f, 0.1f, 0.2f}, {0.2f, 0.7f, 0.4f}, {0.5f, 0.5f, 0.5f}, {0, 0, 1}};
    // Luminance is kept when each row, weighted by (0.3, 0.59, 0.11), gives that row's own weight
    // back: for row 0 above, 0.3 * 1.052568 - 0.59 * 0.084590 + 0.11 * 0.310341 is about 0.3. Grey
    // is kept when each column sums to 1.
    for (float degrees : {-170.0f, -20.0f, 45.0f, 90.0f, 133.0f}) {
        const QVColorMatrix h = QVColorMatrix::rotateHue(degrees);
        const QVColorMatrix s = QVColorMatrix::saturate(1.7f);
        for (const auto& c : colours) {
            float out[3];
            apply(h, c, out);
            EXPECT_NEAR(0.3f * out[0] + 0.59f * out[1] + 0.11f * out[2], 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2], 1e-5f)
                << degrees;
        }
        const float grey[3] = {0.42f, 0.42f, 0.42f};
        float out[3];
        apply(h, grey, out);
        for (float v : out) EXPECT_NEAR(v, 0.42f, 1e-5f) << degrees;
        apply(s, grey, out);
        for (float v : out) EXPECT_NEAR(v, 0.42f, 1e-5f);
    }
}

TEST(QVColorMatrixTest, StepsApplyInTheOrderTheyWereCalled)
{
    // Scale then saturate differs from saturate then scale only through the order of the products; the
    // colour must meet the hue rotation first, then the saturation, then the scale.
    Ops ops;
    ops.reset();
    ops.rotateHue(-20);
    ops.adjustSaturation(1.2f);
    ops.adjustBrightness(0.95f);
    const QVColorMatrix want = QVColorMatrix::rotateHue(-20) * QVColorMatrix::saturate(1.2f) * QVColorMatrix::scale(0.95f, 0.95f, 0.95f);
    float w[4][4];
    std::memcpy(w, want.m, sizeof(w));
    expectMatrix(ops.matrix(), w);

    const float c[3] = {0.8f, 0.3f, 0.1f};
    float a[3], b[3], step[3];
    apply(ops.matrix(), c, a);
    apply(QVColorMatrix::rotateHue(-20), c, step);
    apply(QVColorMatrix::saturate(1.2f), step, b);
    // step is reused: it went in as the hue-rotated colour for b and ends as the fully processed
    // colour compared below.
    apply(QVColorMatrix::scale(0.95f, 0.95f, 0.95f), b, step);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], step[k], 1e-5f);
}

TEST(QVColorMatrixTest, ColumnsAreWrittenColumnByColumn)
{
    QVColorMatrix m;
    // Encoding both indices in the value, 21 for m[2][1], makes a swapped row and column show up.
    // These small integers are exact as floats, so EXPECT_EQ and memcmp can be used.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = float(i * 10 + j);
    float bytes[16];
    m.writeColumns(bytes);
    // Column 0: m[0][0], m[1][0], m[2][0], m[3][0]; column 1 next.
    const float want[8] = {0, 10, 20, 30, 1, 11, 21, 31};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(bytes[k], want[k]) << k;
    const QVColorMatrix back = QVColorMatrix::readColumns(bytes);
    EXPECT_EQ(std::memcmp(back.m, m.m, sizeof(m.m)), 0);
}
