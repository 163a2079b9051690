#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A 4 x 4 colour matrix of 32-bit floats, m[row][column]. A colour is the row vector (r, g, b, 1) and maps to
// (r, g, b, 1) x m, so r' = r m[0][0] + g m[1][0] + b m[2][0] + m[3][0]; row 3 and column 3 stay those of the
// identity, so alpha is kept. Every step multiplies on the right: a colour meets the steps in the order they
// were called. A plain value; any thread.
struct QVColorMatrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static QVColorMatrix identity() { return {}; }
    // diag(r, g, b, 1).
    static QVColorMatrix scale(float r, float g, float b);
    // Saturation: 1 keeps the colours, 0 gives the grey of their luminance (weights 0.3, 0.59, 0.11).
    static QVColorMatrix saturate(float s);
    // A rotation by `degrees` about the grey axis that keeps the luminance 0.3 r + 0.59 g + 0.11 b.
    static QVColorMatrix rotateHue(float degrees);

    // this x other.
    QVColorMatrix operator*(const QVColorMatrix& other) const;
    // The 64 bytes of the kernels' layout: four columns of four floats, column j at 16 j holding
    // m[0][j], m[1][j], m[2][j], m[3][j].
    void writeColumns(void* bytes) const;
    static QVColorMatrix readColumns(const void* bytes)
    {
        float cols[16];
        std::memcpy(cols, bytes, sizeof(cols));
        QVColorMatrix r;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) r.m[i][j] = cols[j * 4 + i];
        return r;
    }
};

// The matrix steps by the names the kernels' C heritage uses.
void color_matrix_identity(QVColorMatrix& m);
void color_matrix_scale(QVColorMatrix& m, float r, float g, float b);
void color_matrix_saturate(QVColorMatrix& m, float s);
void color_matrix_rotate_hue(QVColorMatrix& m, float degrees);
// b = b x a (the product of a and b written over b).
void color_matrix_multiply(const QVColorMatrix& a, QVColorMatrix& b);

// The four steps that the colour nodes offer, over a matrix they hold. Not locked: owners change it between
// frames on the render queue, and the node copies it into its parameter buffer when a frame starts.
class QVColorMatrixOperations {
public:
    // The identity.
    void reset() { color_matrix_identity(matrix_); }
    // matrix x H(degrees).
    void rotateHue(float degrees) { color_matrix_rotate_hue(matrix_, degrees); }
    // matrix x S(value).
    void adjustSaturation(float value) { color_matrix_saturate(matrix_, value); }
    // matrix x diag(value, value, value, 1).
    void adjustBrightness(float value) { color_matrix_scale(matrix_, value, value, value); }
    const QVColorMatrix& matrix() const { return matrix_; }

protected:
    ~QVColorMatrixOperations() = default;
    QVColorMatrix matrix_;
};
