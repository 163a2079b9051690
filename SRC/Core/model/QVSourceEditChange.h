#pragma once

#include <memory>

#include <QList>

class QVSource;

// What an edit changed in one clip: its timing before and after. Made by the project's edits on the caller's
// thread and handed to their callbacks; a plain value.
struct QVSourceEditChange {
    std::shared_ptr<QVSource> source;
    double oldStartTime = 0, oldDuration = 0, oldTrimLocation = 0;
    double newStartTime = 0, newDuration = 0, newTrimLocation = 0;
};
using QVSourceEditChangeList = QList<QVSourceEditChange>;
