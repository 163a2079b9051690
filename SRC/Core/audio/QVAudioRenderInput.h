#pragma once

#include <memory>

#include <QHash>
#include <QString>

struct QVProjectSnapshot;
class QVProject;
class QVSource;

// What the audio renders read of a project: its snapshot (tracks, clips, settings, all taken together) and
// the live clip objects by identifier, which the decoders and the key-framed volume read through their
// guarded fields. Immutable once made; shared read-only by the project render and its track and clip renders.
struct QVAudioRenderInput {
    std::shared_ptr<const QVProjectSnapshot> snapshot;
    QHash<QString, std::shared_ptr<QVSource>> sources;

    // The project's latest snapshot (one is published first when it has none; then the caller must be on
    // the main thread) and its clips. None without a project.
    static std::shared_ptr<const QVAudioRenderInput> fromProject(QVProject* project);
    // A snapshot with the live clips that go with it.
    static std::shared_ptr<const QVAudioRenderInput> make(std::shared_ptr<const QVProjectSnapshot> snapshot,
                                                          const QList<std::shared_ptr<QVSource>>& sources);

    std::shared_ptr<QVSource> liveSource(const QString& sourceID) const { return sources.value(sourceID); }
};
