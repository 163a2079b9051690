/*
 * Writes points and rectangles as brace texts and reads them back with a tolerant number scanner.
 * The readers ignore the braces' structure and take the first two or four numbers, so what the
 * writers produce reads back in the same order.
 */
#include "model/QVGeometryText.h"

#include <array>

#include <QByteArray>
#include <QLocale>

namespace {

QString shortest(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Reads up to N numbers in order: each starts at a digit, a sign or a point; anything else separates them.
template <std::size_t N>
std::array<double, N> numbers(const QString& text)
{
    // Zero-filled, so slots for which the text has no number stay 0.
    std::array<double, N> out{};
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    std::size_t n = 0;
    while (*p && n < N) {
        const bool starts = (*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.';
        if (!starts) {
            ++p;
            continue;
        }
        const char* q = p;
        if (*q == '-' || *q == '+') ++q;
        while ((*q >= '0' && *q <= '9') || *q == '.') ++q;
        // An exponent belongs to the number only when a digit follows: "1e5" reads as 100000,
        // while in "1em" the number is 1 and the "e" is skipped as a separator.
        if (*q == 'e' || *q == 'E') {
            const char* e = q + 1;
            if (*e == '-' || *e == '+') ++e;
            if (*e >= '0' && *e <= '9') {
                while (*e >= '0' && *e <= '9') ++e;
                q = e;
            }
        }
        bool ok = false;
        const double v = QByteArray(p, static_cast<qsizetype>(q - p)).toDouble(&ok);
        // A piece that does not parse, such as "1.2.3" or a lone "-", still fills its slot with 0,
        // so the numbers after it keep their positions.
        out[n++] = ok ? v : 0.0;
        p = q > p ? q : p + 1;
    }
    return out;
}

} // namespace

QString QVGeometryText::stringFromPoint(const QPointF& point)
{
    return QStringLiteral("{%1, %2}").arg(shortest(point.x()), shortest(point.y()));
}

QString QVGeometryText::stringFromRect(const QRectF& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(shortest(rect.x()), shortest(rect.y()), shortest(rect.width()), shortest(rect.height()));
}

QPointF QVGeometryText::pointFromString(const QString& text)
{
    const auto v = numbers<2>(text);
    return QPointF(v[0], v[1]);
}

QRectF QVGeometryText::rectFromString(const QString& text)
{
    const auto v = numbers<4>(text);
    return QRectF(v[0], v[1], v[2], v[3]);
}
