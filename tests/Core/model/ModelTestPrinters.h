/*
 * Defines PrintTo overloads in the global namespace, where GoogleTest finds them by
 * argument-dependent lookup for the Qt types, so a failed comparison prints the text chosen here.
 */
#pragma once

#include <ostream>

#include <QColor>
#include <QDebug>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

// Readable failure messages for the Qt values the model tests compare.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Items are not quoted, so one that holds a comma itself, such as {128, 96}, looks like two.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']'; }
inline void PrintTo(const QSizeF& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << '{' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << '}';
}
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name(QColor::HexArgb).toStdString(); }
inline void PrintTo(const QVariant& v, std::ostream* os)
{
    QString text;
    // The temporary QDebug is destroyed at the end of this statement, so text is complete before
    // it is read.
    QDebug(&text) << v;
    *os << text.toStdString();
}
inline void PrintTo(const QVariantMap& m, std::ostream* os) { PrintTo(QVariant(m), os); }
