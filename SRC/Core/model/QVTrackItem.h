#pragma once

#include <memory>

#include <QVariantMap>

#include "model/QVDictionaryValues.h"
#include "model/QVSource.h"
#include "model/detail/QVGuarded.h"

class QVProject;

// A numbered lane of a project with its type (1 video, 2 audio) and display flags. A track does not own its
// clips: its source list is derived from the project's clips that carry its index (a cache rebuilt by
// resetSources). Shared by the project and its users; the project reference is weak (the project owns its
// tracks). Changed on the main thread; the render and audio pipelines read `sources` from their queues.
class QVTrackItem {
public:
    static constexpr qint64 kTrackTypeVideo = 1;
    static constexpr qint64 kTrackTypeAudio = 2;

    QVTrackItem() = default; // visible, everything else zero
    explicit QVTrackItem(qvdict::Bare) : visible_(false) {}
    static std::shared_ptr<QVTrackItem> create() { return std::make_shared<QVTrackItem>(); }
    // From the bare object: no dictionary gives every flag NO (also `visible`); a dictionary without "visible"
    // reads as visible.
    static std::shared_ptr<QVTrackItem> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    // Same flags, index, type and project, and a new list holding the same source objects.
    std::shared_ptr<QVTrackItem> copy();

    // The held source list; built first (resetSources) when none is held.
    QVSourceList sources();
    void setSources(const QVSourceList& sources) { sources_.set(sources); }
    // Builds the list anew from the project (its clips with this index, earliest first), numbers the clips'
    // containers by position, and holds it.
    void resetSources();

    std::shared_ptr<QVProject> project() const { return project_.get().lock(); }
    void setProject(const std::shared_ptr<QVProject>& project) { project_.set(project); }

    qint64 trackIndex() const { return trackIndex_.get(); }
    void setTrackIndex(qint64 v) { trackIndex_.set(v); }
    qint64 trackType() const { return trackType_.get(); }
    void setTrackType(qint64 v) { trackType_.set(v); }
    bool isVisible() const { return visible_.get(); }
    void setVisible(bool v) { visible_.set(v); }
    bool isLock() const { return lock_.get(); }
    void setLock(bool v) { lock_.set(v); }
    bool isMute() const { return mute_.get(); }
    void setMute(bool v) { mute_.set(v); }
    bool isHighlight() const { return highlight_.get(); }
    void setHighlight(bool v) { highlight_.set(v); }
    bool isSelected() const { return selected_.get(); }
    void setSelected(bool v) { selected_.set(v); }
    bool isOpenKeyFrame() const { return openKeyFrame_.get(); }
    void setOpenKeyFrame(bool v) { openKeyFrame_.set(v); }
    qint64 trackSourceType() const { return trackSourceType_.get(); }
    void setTrackSourceType(qint64 v) { trackSourceType_.set(v); }
    qint64 annotationHiddenType() const { return annotationHiddenType_.get(); }
    void setAnnotationHiddenType(qint64 v) { annotationHiddenType_.set(v); }

private:
    QVGuarded<qint64> trackIndex_;
    QVGuarded<qint64> trackType_;
    QVGuarded<bool> visible_{true};
    QVGuarded<bool> lock_;
    QVGuarded<bool> mute_;
    QVGuarded<bool> highlight_;
    QVGuarded<bool> selected_;
    QVGuarded<bool> openKeyFrame_;
    QVGuarded<qint64> trackSourceType_;
    QVGuarded<qint64> annotationHiddenType_;
    QVGuarded<std::optional<QVSourceList>> sources_;
    QVGuarded<std::weak_ptr<QVProject>> project_;
};

using QVTrackList = QList<std::shared_ptr<QVTrackItem>>;
