// The compositor's incremental updates after edits and its screenshot.
#include "render/QVProjectRender.h"

#include <algorithm>

#include "Core/audio/QVAudioRenderInput.h"
#include "foundation/Dispatch.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVProject.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVTrackItem.h"
#include "render/QVLayerRender.h"
#include "render/detail/RenderLog.h"

// Patches the layer list after an edit and recomposes the frame, or renders one still picture for
// a screenshot. Each update hands runUpdate a patch that runs later on the serial render queue,
// fits the layer renders to the input and answers the lowest layer to rebuild. rebuildFrom then
// chains the layers from the background upward, links the output and pushes the frame. The
// screenshot takes the same rebuild from layer 0, but holds the busy flag and the queue until its
// picture arrives or the wait ends.
void QVProjectRender::retrackLayers()
{
    const auto in = renderInput();
    QList<const void*> keys;
    {
        std::scoped_lock lock(settingsLock_);
        keys = trackKeys_;
    }
    const qsizetype n = in && in->snapshot ? in->snapshot->tracks.size() : 0;
    for (size_t i = 0; i < layerRenders_.size(); ++i) {
        const qsizetype at = qsizetype(i);
        // A layer beyond the last track gets index -1 and a null key. The layer count itself stays
        // as it is, so a patch that adds or removes a layer has to do so before this call.
        layerRenders_[i]->setTrackItem(in, at < n ? at : -1, at < keys.size() ? keys[at] : nullptr);
    }
}

// Walks bottom to top, with `node` as the picture so far. With three layers and `from` 1, layer 0
// keeps its nodes and hands over its output, while layers 1 and 2 are appended again on top of it.
void QVProjectRender::rebuildFrom(size_t from, double time, int64_t kind, const std::shared_ptr<QVRenderFrameReport>& report)
{
    const auto background = backgroundInput();
    QVMetalImageNode node = background;
    for (size_t i = 0; i < layerRenders_.size(); ++i) {
        auto& layer = *layerRenders_[i];
        layer.setIsPreview(false);
        // A layer below `from` that has no output yet is built all the same, since the chain needs
        // a node from it.
        if (i < from && layer.output()) {
            node = layer.output();
        } else {
            node = layer.appendRenderPipelForTime(time, node);
        }
    }
    // The output has to hang on the top node before the push sends pictures through the graph.
    // With no layers, that node is the background itself.
    linkOutput(node);
    pushFrame(background, node, kind, report);
    report->finishAfterDevice();
}

// Every update starts its graph at the background and pushes it, so that the picture it reports is the
// whole composition, whichever layer changed. The caller's thread only takes the latest snapshot (on the
// main thread it publishes one) and the busy flag; the layers are patched, their clips opened and their
// pictures decoded on the render queue afterwards, and the report comes from there or the device. An update
// is never refused: when another request holds the flag it runs after it without.
void QVProjectRender::runUpdate(std::function<size_t()> patch, double timeRounding, QVRenderComplention complention)
{
    refreshInputFromProject();
    const double t = std::max(0.0, currentTime_.load());
    // `timeRounding` acts only as a switch: any value but 0 narrows the frame time to float
    // precision, so 0.1 becomes about 0.100000001. The report keeps the unrounded time.
    const double t0 = timeRounding != 0 ? double(float(t)) : t;
    auto report = QVRenderFrameReport::make(std::move(complention), t);
    const bool owns = admit(false);
    std::weak_ptr<QVProjectRender> weak = weak_from_this();
    renderAccess_->async([weak, patch = std::move(patch), t0, report, owns] {
        const auto self = weak.lock();
        if (!self) {
            report->refuse(QVRenderOutcome::Released);
            return;
        }
        // If the flag was taken when the update was made, it is tried once more here, as its
        // holder may have finished meanwhile. `held` records whether this update owns the flag, so
        // that it never releases another request's.
        const bool held = owns || self->admit(false);
        // The patches capture a bare `this`; `self` keeps the compositor alive while they run.
        const size_t from = patch();
        self->rebuildFrom(from, t0, kRenderTypeDisplay, report);
        if (held) self->endProcessing();
    });
}

void QVProjectRender::updateWithComplention(QVRenderComplention complention)
{
    runUpdate(
        [this] {
            updateBackground();
            const auto in = renderInput();
            QList<const void*> keys;
            {
                std::scoped_lock lock(settingsLock_);
                keys = trackKeys_;
            }
            auto old = layerRenders_;
            layerRenders_.clear();
            const qsizetype n = in && in->snapshot ? in->snapshot->tracks.size() : 0;
            const QSizeF size = renderSize();
            for (qsizetype i = 0; i < n; ++i) {
                const void* key = i < keys.size() ? keys[i] : nullptr;
                std::shared_ptr<QVLayerRender> layer;
                // Matches by track identity when the key is known, otherwise by the track index
                // the old layer last stood for.
                const auto found = std::find_if(old.begin(), old.end(), [&](const auto& l) {
                    return key ? l->trackKey() == key
                               : (l->trackItem() && l->trackItem()->trackIndex == in->snapshot->tracks[i].trackIndex);
                });
                if (found != old.end()) {
                    layer = *found;
                    // A layer found behind others of the old order has moved below them.
                    if (found != old.begin()) layer->resetBlendFilter();
                    // Taking the match out keeps one layer from serving two tracks and makes the
                    // position test above relative to what is left. From A B C to B A C, B is
                    // found second and resets its blend filter; A and then C are each found first
                    // and keep theirs.
                    old.erase(found);
                } else {
                    layer = std::make_shared<QVLayerRender>();
                    layer->setRenderSize(size);
                }
                layer->setTrackItem(in, i, key);
                layerRenders_.push_back(layer);
            }
            return size_t(0);
        },
        0, std::move(complention));
}

void QVProjectRender::updateLayer(uint64_t index, QVRenderComplention complention)
{
    runUpdate(
        [this, index] {
            retrackLayers();
            return size_t(index);
        },
        1, std::move(complention));
}

void QVProjectRender::updateForInsertLayer(uint64_t index, QVRenderComplention complention)
{
    runUpdate(
        [this, index] {
            // An index equal to the count appends on top; a larger one inserts nothing, and the
            // layers are only matched to their tracks again.
            if (index <= layerRenders_.size()) {
                auto layer = std::make_shared<QVLayerRender>();
                layer->setRenderSize(renderSize());
                layerRenders_.insert(layerRenders_.begin() + ptrdiff_t(index), layer);
            }
            retrackLayers();
            return size_t(index);
        },
        1, std::move(complention));
}

void QVProjectRender::updateForDeleteLayer(uint64_t index, QVRenderComplention complention)
{
    runUpdate(
        [this, index] {
            // Deleting the top layer, say index 2 of 3, leaves two layers and answers 2: both keep
            // their nodes, and layer 1's output becomes the final picture.
            if (index < layerRenders_.size()) layerRenders_.erase(layerRenders_.begin() + ptrdiff_t(index));
            retrackLayers();
            return size_t(index);
        },
        1, std::move(complention));
}

void QVProjectRender::updateSourceID(const QString& sourceID, QVRenderComplention complention)
{
    runUpdate(
        [this, sourceID] {
            retrackLayers();
            // Stops at the first layer that accepts the identifier; layers above it are not asked,
            // but are rebuilt because they stack on it.
            for (size_t i = 0; i < layerRenders_.size(); ++i)
                if (layerRenders_[i]->updateForSourceID(sourceID)) return i;
            return size_t(0);
        },
        0, std::move(complention));
}

void QVProjectRender::updateForAddSource(const QString& sourceID, QVRenderComplention complention)
{
    updateSourceID(sourceID, std::move(complention));
}

void QVProjectRender::updateForDeleteSource(const QString& sourceID, QVRenderComplention complention)
{
    updateSourceID(sourceID, std::move(complention));
}

void QVProjectRender::reloadSources()
{
    std::weak_ptr<QVProjectRender> weak = weak_from_this();
    // Ahead of the update on the same serial queue.
    renderAccess_->async([weak] {
        // Runs on the queue because `layerRenders_` may be touched only there.
        if (const auto self = weak.lock())
            for (const auto& layer : self->layerRenders_) layer->reloadSources();
    });
    update();
}

void QVProjectRender::screenShotWithComplention(const ScreenShotComplention& complention)
{
    if (!admit(true)) {
        qCWarning(lcRender) << "screenshot waited" << kEncoderBusyWait << "s for the compositor; running it anyway";
        // Takes the flag by force, so that display and preview requests stay refused until
        // endProcessing below.
        isProcessing_ = true;
    }
    // The picture, written by the report (device's completion thread) and read here afterwards.
    struct Shot {
        std::mutex lock;
        QImage image;
    };
    // Shared with the report's callback, which may still fire after the wait has timed out and
    // this method has returned.
    auto done = std::make_shared<DispatchSemaphore>(0);
    auto shot = std::make_shared<Shot>();
    const double t = currentTime_.load();
    auto report = QVRenderFrameReport::make(
        [done, shot](const QVRenderFrame& frame) {
            QImage image;
            if (frame.hasPicture() && frame.node && frame.texture) image = frame.node->imageWithTexture(frame.texture);
            {
                std::scoped_lock lock(shot->lock);
                shot->image = std::move(image);
            }
            done->signal();
        },
        t);
    // The wait sits inside the block so that no other graph work runs on the queue before the
    // remembered size is back.
    syncRunRenderVideoQueue([&] {
        const QSizeF remembered = renderSize();
        const auto in = renderInput();
        const QSizeF videoSize = in && in->snapshot ? in->snapshot->videoSize : QSizeF();
        if (videoSize.width() > 0 && videoSize.height() > 0) setRenderSize(videoSize);
        rebuildFrom(0, t, kRenderTypePreview, report);
        // The picture arrives on the device's completion thread; the report ends in every case.
        if (!done->wait(kScreenShotWait)) qCWarning(lcRender) << "screenshot got no picture in time";
        setRenderSize(remembered);
    });
    // The flag is released before the completion runs, so the completion can make requests of its
    // own.
    endProcessing();
    QImage image;
    {
        std::scoped_lock lock(shot->lock);
        // Copied under the lock because a late report may be writing at this moment; after a
        // timeout the image is normally still null.
        image = shot->image;
    }
    if (complention) complention(image);
}
