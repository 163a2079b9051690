/*
 * Writes rectangles and sizes as braced, comma-separated numbers and reads them back, and builds
 * file stems and MD5 texts. Writing keeps three decimals and reading goes through single
 * precision, so a round trip is approximate. Both readers split the text with innerParts and
 * accept it only with the exact number of parts.
 */
#include "model/QVStringExtensions.h"

#include <cstdlib>
#include <cstring>

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

#include "model/QVDictionaryValues.h"

namespace {

QString fixed3(double v)
{
    return QString::number(v, 'f', 3); // QString::number always uses the C locale
}

float readFloat(const QString& part) { return static_cast<float>(qvdict::leadingDouble(part)); }

QStringList innerParts(const QString& text)
{
    QString s = text;
    // With both braces present, the first and last characters are cut off whatever they are, so
    // the braces must be outermost: "{1,2}" becomes "1,2". A text without braces is split as it
    // stands.
    if (s.contains(QLatin1Char('{')) && s.contains(QLatin1Char('}'))) s = s.mid(1, s.size() - 2);
    return s.split(QLatin1Char(','));
}

QString md5Hex(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    const qsizetype nul = utf8.indexOf('\0');
    if (nul >= 0) utf8.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Md5).toHex());
}

} // namespace

QString QVStringExtensions::stringFromRect(const QRectF& r)
{
    return QStringLiteral("{%1,%2,%3,%4}").arg(fixed3(r.x()), fixed3(r.y()), fixed3(r.width()), fixed3(r.height()));
}

QString QVStringExtensions::stringFromSize(const QSizeF& s)
{
    return QStringLiteral("{%1,%2}").arg(fixed3(s.width()), fixed3(s.height()));
}

QString QVStringExtensions::fileName()
{
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    // Two calls within the same second can draw the same number, so the stem is likely but not
    // certain to be unique.
    const quint32 r = QRandomGenerator::global()->generate() % 10000;
    return QStringLiteral("%1_%2").arg(QString::number(now, 'f', 0)).arg(r);
}

QRectF QVStringExtensions::rectValue(const QString& text)
{
    if (text.size() <= 1) return {};
    const QStringList parts = innerParts(text);
    // A size text such as "{1.000,2.000}" has two parts and so reads as the zero rectangle.
    if (parts.size() != 4) return {};
    return QRectF(readFloat(parts[0]), readFloat(parts[1]), readFloat(parts[2]), readFloat(parts[3]));
}

QSizeF QVStringExtensions::sizeValue(const QString& text)
{
    if (text.size() <= 1) return {0, 0};
    const QStringList parts = innerParts(text);
    if (parts.size() != 2) return {0, 0};
    return QSizeF(readFloat(parts[0]), readFloat(parts[1]));
}

QString QVStringExtensions::md5String(const QString& text)
{
    return md5Hex(text);
}

QString QVStringExtensions::MD5String(const QString& text)
{
    return text.isEmpty() ? QString() : md5Hex(text);
}
