#pragma once

#include <memory>

#include <QColor>

#include "model/QVSourceItemViewConfig.h"

// Fixed choices of the editing model.
class QVVideoCustomConfig {
public:
    static QColor editViewBackgroundColor() { return QColor(Qt::black); }
    static int supportSelectType() { return 4; }
    static std::shared_ptr<QVSourceItemViewConfig> sourceItemViewConfig()
    {
        return QVSourceItemViewConfig::defaultConfig();
    }
    static QColor shadowColor() { return QColor(Qt::red); }
    // The project's duration is not taken from the last clip alone.
    static bool isPrevailForProjectDurationUseLastClipSource() { return false; }
    // The move rule for the clips that follow a removed track (overwrite).
    static int sourceMoveHandleType() { return 3; }
};
