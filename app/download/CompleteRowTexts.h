#pragma once

#include <QString>

// The facts a finished-download row shows about its file: size, container format, picture height and
// duration. Stateless; any thread.
class CompleteRowTexts {
public:
    // The size read in single precision, compared and divided in double: more than 2^30 "%.2fGB", more than
    // 2^20 "%.0fMB", else "%.0fKB".
    static QString sizeText(float bytes);
    // The upper-case extension of the path; empty without a path.
    static QString formatText(const QString& path);
    // "%.f" of the height and "P".
    static QString heightText(double height);
    // The duration placeholder text of the model's rule.
    static QString durationText(double seconds);
};
