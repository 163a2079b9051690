#pragma once

#include <QString>

// Rounding to six decimals through the value's text ("%lf", C locale), and that text without trailing zeros.
// Stateless; any thread.
class QDecimalNumber {
public:
    static double decimalNumber(double value);
    static float floatWithdecimalNumber(double value);
    static double doubleWithdecimalNumber(double value);
    // 0.5 gives "0.5", 2.0000004 gives "2", 1.23456789 gives "1.234568".
    static QString stringWithDecimalNumber(double value);
};
