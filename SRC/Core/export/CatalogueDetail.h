#pragma once

#include <array>
#include <initializer_list>
#include <utility>

#include <QString>
#include <QStringList>

// Helpers shared by the catalogue's table files.
namespace catalogue_detail {

// The size text of the catalogue's lists: "{w, h}" (width first, a comma and a blank), which the size readers
// of the settings and the export read back.
inline QString sizeText(int width, int height)
{
    return QStringLiteral("{%1, %2}").arg(width).arg(height);
}

inline QStringList sizeTexts(std::initializer_list<std::pair<int, int>> sizes)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(sizes.size()));
    for (const auto& [w, h] : sizes) list.append(sizeText(w, h));
    return list;
}

// The decimal texts first, first + 1, ..., last.
inline QStringList numberRange(int first, int last)
{
    QStringList list;
    for (int v = first; v <= last; ++v) list.append(QString::number(v));
    return list;
}

inline bool isOneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == QLatin1String(n)) return true;
    return false;
}

// A row of the quality-to-bit-rate rule: the bit rates in kbit/s of qualities 0 to 3, and the one for any
// other quality.
struct KbpsRow {
    std::array<float, 4> values;
    float fallback;

    float pick(int quality) const
    {
        if (quality < 0 || quality > 3) return fallback;
        return values[static_cast<size_t>(quality)];
    }
};

} // namespace catalogue_detail
