#pragma once

#include <QString>

// The number behind a position stepper field (QPostitionSetView): a whole number that plus and minus step by 1
// within a minimum and a maximum given as texts (read as whole numbers: the leading integer part, 0 for a
// missing or non-numeric text). Typed text is not its business: it passes on unchanged and leaves the number
// as it was. Plain value; any thread.
class PositionStepCounter {
public:
    int temp() const { return temp_; }
    QString position() const { return position_; }
    // Stores the text and takes its whole number ("12.5" gives 12).
    void setPosition(const QString& text);
    QString thresholdMin() const { return thresholdMin_; }
    QString thresholdMax() const { return thresholdMax_; }
    void setThresholdMin(const QString& text) { thresholdMin_ = text; }
    void setThresholdMax(const QString& text) { thresholdMax_ = text; }

    // One up, stopping at the maximum (a number at or above it becomes it); the new number as "%d".
    QString add();
    // One down, stopping at the minimum likewise.
    QString minus();

private:
    int temp_ = 0;
    QString position_;
    QString thresholdMin_;
    QString thresholdMax_;
};
