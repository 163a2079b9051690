#include "controls/rules/PositionStepCounter.h"

#include "controls/rules/CropSelectionRules.h"

void PositionStepCounter::setPosition(const QString& text)
{
    position_ = text;
    temp_ = CropSelectionRules::wholeNumber(text);
}

QString PositionStepCounter::add()
{
    // In 64 bits: a step from the largest whole number cannot overflow (the maximum is no larger).
    const qint64 next = qint64(temp_) + 1;
    const int maximum = CropSelectionRules::wholeNumber(thresholdMax_);
    temp_ = next >= maximum ? maximum : static_cast<int>(next);
    return QString::number(temp_);
}

QString PositionStepCounter::minus()
{
    const qint64 next = qint64(temp_) - 1;
    const int minimum = CropSelectionRules::wholeNumber(thresholdMin_);
    temp_ = next <= minimum ? minimum : static_cast<int>(next);
    return QString::number(temp_);
}
