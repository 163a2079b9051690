/*
 * Formats to six decimals, trims the text, and parses it back when a number is wanted.
 */
#include "controls/services/QDecimalNumber.h"

namespace {

QString sixDecimals(double value)
{
    QString text = QString::asprintf("%lf", value); // Qt's formatting is locale-independent
    // Infinity and NaN print without a point and stay untrimmed.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // A small negative such as -0.0000001 prints as "-0.000000" and is trimmed to "-0".
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

} // namespace

double QDecimalNumber::decimalNumber(double value)
{
    return sixDecimals(value).toDouble();
}

float QDecimalNumber::floatWithdecimalNumber(double value)
{
    return static_cast<float>(decimalNumber(value));
}

double QDecimalNumber::doubleWithdecimalNumber(double value)
{
    return decimalNumber(value);
}

QString QDecimalNumber::stringWithDecimalNumber(double value)
{
    return sixDecimals(value);
}
