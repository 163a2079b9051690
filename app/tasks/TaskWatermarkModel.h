#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QString>

// A conversion task's watermark: its kind, opacity (0 to 1), image or text, and the text's font and colour.
// Plain value owned by its task; copied with the copy constructor. Main thread only (QFont).
class TaskWatermarkModel {
public:
    TaskWatermarkModel() = default;
    // Every field back to its reset value: empty image path and text (where a new record has none).
    void reset();

    quint64 watermarkType = 0;
    double watermarkAlpha = 1.0;
    std::optional<QString> imageFilePath;
    std::optional<QString> textWatermarkString;
    QFont textFont{QStringLiteral("Arial"), 14};
    QColor textColor{Qt::white};
};
