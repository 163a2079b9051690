/*
 * Builds colour transforms as 4 x 4 matrices for row vectors and chains them by multiplying on the
 * right. The file-local rotations and shears are the parts rotateHue assembles, while scale and
 * saturate fill their matrix directly. The color_matrix functions build one such step and append
 * it to the caller's matrix, so their order of calls matters.
 */
#include "filters/QVColorMatrix.h"

#include <cmath>
#include <cstring>

namespace {

// Luminance weights, as 32-bit constants.
constexpr float kLumR = 0.3f;
constexpr float kLumG = 0.59f;
constexpr float kLumB = 0.11f;
// 1/sqrt 2, sqrt(2/3) and 1/sqrt 3 as 32-bit floats.
constexpr float kInvSqrt2 = 0.70710677f;
constexpr float kSqrt2Over3 = 0.8164966f;
constexpr float kInvSqrt3 = 0.57735026f;

QVColorMatrix xRotation(float s, float c)
{
    QVColorMatrix r;
    r.m[1][1] = c, r.m[1][2] = s, r.m[2][1] = -s, r.m[2][2] = c;
    return r;
}

QVColorMatrix yRotation(float s, float c)
{
    QVColorMatrix r;
    r.m[0][0] = c, r.m[0][2] = -s, r.m[2][0] = s, r.m[2][2] = c;
    return r;
}

// Adds sx times x and sy times y to z and leaves x and y alone, so the same call with negated
// factors undoes it.
QVColorMatrix zShear(float sx, float sy)
{
    QVColorMatrix r;
    r.m[0][2] = sx, r.m[1][2] = sy;
    return r;
}

QVColorMatrix zRotation(double degrees)
{
    const double angle = degrees * 3.141592653589793 / 180.0;
    const float s = float(std::sin(angle)), c = float(std::cos(angle));
    QVColorMatrix r;
    r.m[0][0] = c, r.m[0][1] = s, r.m[1][0] = -s, r.m[1][1] = c;
    return r;
}

} // namespace

QVColorMatrix QVColorMatrix::scale(float r, float g, float b)
{
    QVColorMatrix s;
    s.m[0][0] = r, s.m[1][1] = g, s.m[2][2] = b;
    return s;
}

// Each row holds its channel's weight, plus s on the diagonal. With s = 0.5 pure red becomes
// (0.65, 0.15, 0.15), whose luminance is still 0.3.
QVColorMatrix QVColorMatrix::saturate(float s)
{
    const double sd = s, rest = 1.0 - sd;
    const double w[3] = {kLumR, kLumG, kLumB};
    QVColorMatrix out;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) out.m[row][col] = float(rest * w[row] + (row == col ? sd : 0.0));
    return out;
}

QVColorMatrix QVColorMatrix::rotateHue(float degrees)
{
    QVColorMatrix h;
    // These two turns bring grey onto the z axis: (1, 1, 1) becomes (1, 0, 1.414), then (0, 0,
    // 1.732).
    h = h * xRotation(kInvSqrt2, kInvSqrt2);
    h = h * yRotation(-kInvSqrt3, kSqrt2Over3);
    // The luminance weights as a point through h: the shear that makes the luminance plane horizontal.
    const float lx = kLumR * h.m[0][0] + kLumG * h.m[1][0] + kLumB * h.m[2][0] + h.m[3][0];
    const float ly = kLumR * h.m[0][1] + kLumG * h.m[1][1] + kLumB * h.m[2][1] + h.m[3][1];
    const float lz = kLumR * h.m[0][2] + kLumG * h.m[1][2] + kLumB * h.m[2][2] + h.m[3][2];
    // lz is about 0.577, as the weights sum to 1, so the division is sound.
    const float sx = lx / lz, sy = ly / lz;
    h = h * zShear(sx, sy);
    // After the shear z depends on luminance alone, and a turn about z leaves it unchanged. The
    // steps below undo the shear and both turns in reverse order.
    h = h * zRotation(degrees);
    h = h * zShear(-sx, -sy);
    h = h * yRotation(kInvSqrt3, kSqrt2Over3);
    h = h * xRotation(-kInvSqrt2, kInvSqrt2);
    return h;
}

QVColorMatrix QVColorMatrix::operator*(const QVColorMatrix& o) const
{
    QVColorMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float acc = 0;
            for (int k = 0; k < 4; ++k) acc += m[i][k] * o.m[k][j];
            r.m[i][j] = acc;
        }
    return r;
}

void QVColorMatrix::writeColumns(void* bytes) const
{
    float cols[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) cols[j * 4 + i] = m[i][j];
    std::memcpy(bytes, cols, sizeof(cols));
}

void color_matrix_identity(QVColorMatrix& m)
{
    m = QVColorMatrix::identity();
}

void color_matrix_multiply(const QVColorMatrix& a, QVColorMatrix& b)
{
    // The product is built in a separate matrix before it is assigned, so a and b may be the same
    // object.
    b = b * a;
}

void color_matrix_scale(QVColorMatrix& m, float r, float g, float b)
{
    color_matrix_multiply(QVColorMatrix::scale(r, g, b), m);
}

void color_matrix_saturate(QVColorMatrix& m, float s)
{
    color_matrix_multiply(QVColorMatrix::saturate(s), m);
}

void color_matrix_rotate_hue(QVColorMatrix& m, float degrees)
{
    color_matrix_multiply(QVColorMatrix::rotateHue(degrees), m);
}
