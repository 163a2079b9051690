/*
 * Tracks which clips are selected together and the span of tracks they cover. The stored bounds do
 * not follow the selection by themselves: after the list is set or edited through its reference,
 * reloadInfo must run before the bounds are read.
 */
#include "model/QVSourceMultiSelectManager.h"

#include <algorithm>

#include "foundation/Dispatch.h"
#include "model/QVSource.h"

std::shared_ptr<QVSourceMultiSelectManager> QVSourceMultiSelectManager::sourceMultiSelectManager()
{
    static DispatchOnceToken token;
    static std::shared_ptr<QVSourceMultiSelectManager> shared;
    dispatchOnce(token, [] { shared = std::make_shared<QVSourceMultiSelectManager>(); });
    return shared;
}

void QVSourceMultiSelectManager::reloadInfo()
{
    const qint64 first = currentSelectSources_.isEmpty() || !currentSelectSources_.first()
                             ? 0
                             : currentSelectSources_.first()->trackIndex();
    // Both bounds start at the first clip's index rather than 0, so clips on tracks 3 and 5 give 3
    // and 5, not 0 and 5.
    minTrackIndex_ = first;
    maxTrackIndex_ = first;
    if (currentSelectSources_.size() < 2) return;
    for (const auto& source : currentSelectSources_) {
        if (!source) continue;
        minTrackIndex_ = std::min(minTrackIndex_, source->trackIndex());
        maxTrackIndex_ = std::max(maxTrackIndex_, source->trackIndex());
    }
}
