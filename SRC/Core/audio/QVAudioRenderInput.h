#pragma once

#include <memory>

struct QVProjectSnapshot;
class QVProject;

// What the audio renders (and the compositor) read of a project: its snapshot (tracks, clips, settings, all
// taken together). The clips are read from the snapshot alone, never from the live clip objects, so an edit
// reaches picture and sound only with the next published snapshot. Immutable once made; shared read-only by
// the project render and its track and clip renders.
struct QVAudioRenderInput {
    std::shared_ptr<const QVProjectSnapshot> snapshot;

    // The project's latest snapshot (one is published first when it has none; then the caller must be on
    // the main thread). None without a project.
    static std::shared_ptr<const QVAudioRenderInput> fromProject(QVProject* project);
    static std::shared_ptr<const QVAudioRenderInput> make(std::shared_ptr<const QVProjectSnapshot> snapshot);
};
