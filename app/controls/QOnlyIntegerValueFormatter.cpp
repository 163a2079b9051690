/*
 * Checks edits to a whole-number field: longer text must be ASCII digits and at most the maximum.
 */
#include "controls/QOnlyIntegerValueFormatter.h"

QOnlyIntegerValueFormatter::QOnlyIntegerValueFormatter(QObject* parent) : QValidator(parent) {}

bool QOnlyIntegerValueFormatter::isPartialStringValid(const QString& partial, const QString& original, quint64 max)
{
    // Text that has not grown passes unchecked, so deleting is never blocked.
    if (partial.size() <= original.size()) return true;
    for (QChar c : partial)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false; // ASCII digits only: no sign, point or blank
    bool ok = false;
    // With a maximum of 255, "25" may grow to "255" but not "256".
    const quint64 value = partial.toULongLong(&ok); // fails beyond 64 bits
    return ok && value <= max;
}

QValidator::State QOnlyIntegerValueFormatter::validate(QString& input, int&) const
{
    return isPartialStringValid(input, original_, max_) ? Acceptable : Invalid;
}
