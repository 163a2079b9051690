#pragma once

#include <memory>

#include "model/QVSource.h"
#include "model/QVTrackItem.h"

// One picture track of the clip-handle layer with its clips as they were when the layer reloaded. A plain
// record made by the layer; main thread only.
struct QVTrackLayerModel {
    std::shared_ptr<QVTrackItem> trackItem;
    QVSourceList sources;
};
