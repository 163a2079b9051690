#include "controls/rules/QOnlyIntegerValueFormatter.h"

QOnlyIntegerValueFormatter::QOnlyIntegerValueFormatter(QObject* parent) : QValidator(parent) {}

namespace {

// Whether `partial` is `original` with one run of characters taken out (a deletion of any length).
bool isDeletion(const QString& partial, const QString& original)
{
    if (partial.size() >= original.size()) return false;
    qsizetype head = 0;
    while (head < partial.size() && partial[head] == original[head]) ++head;
    qsizetype tail = 0;
    while (tail < partial.size() - head && partial[partial.size() - 1 - tail] == original[original.size() - 1 - tail])
        ++tail;
    return head + tail == partial.size();
}

} // namespace

bool QOnlyIntegerValueFormatter::isPartialStringValid(const QString& partial, const QString& original, quint64 max)
{
    if (partial == original || isDeletion(partial, original)) return true; // no edit, or a deletion
    // Typing, pasting or replacing a selection: the whole text must stay a whole number within the maximum.
    if (partial.isEmpty()) return false;
    for (QChar c : partial)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false; // ASCII digits only: no sign, point or blank
    bool ok = false;
    const quint64 value = partial.toULongLong(&ok); // fails beyond 64 bits
    return ok && value <= max;
}

QValidator::State QOnlyIntegerValueFormatter::validate(QString& input, int&) const
{
    return isPartialStringValid(input, original_, max_) ? Acceptable : Invalid;
}
