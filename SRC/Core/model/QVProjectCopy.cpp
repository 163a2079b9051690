// QVProject: copying the whole project, the background colour and blur pushed into the clips, the subtitle
// setting, the cover picture and the clip-list queries on file paths and asset names.
#include "model/QVProject.h"

#include <QFile>
#include <QFileInfo>

#include "model/QVAspectRatio.h"
#include "model/QVBackgroundFilter.h"
#include "model/QVBrush.h"
#include "model/QVFilterSource.h"
#include "model/QVImageExtensions.h"
#include "model/QVImageSource.h"
#include "model/QVProjectBackground.h"
#include "model/QVProjectFiles.h"
#include "model/QVProjectManager.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceInfo.h"
#include "model/QVSourceLink.h"
#include "model/QVVideoSource.h"
#include "model/detail/QVModelLog.h"

namespace {

const QString kCoverThumbnailName = QStringLiteral("coverThumbnail.png");
// Differs from the default type 0, but both show the colour, since only type 2 selects the image.
constexpr qint64 kColourBackground = 1;
constexpr int kSubtitleAlignment = 2;

// A copy of each clip of the list for the copy's folder, belonging to `owner` (none for library clips).
template <class List>
List copiedSources(const List& list, const QString& folder, bool copyMedia, const std::shared_ptr<QVProject>& owner)
{
    using Element = typename List::value_type::element_type;
    // The result can be shorter than the input, because null entries and failed copies are
    // skipped: three entries with one null give two copies. Positions in the two lists need not
    // match.
    List copies;
    for (const auto& source : list) {
        if (!source) continue;
        // The cast brings the copy back to the element type of the list; a copy of another type
        // becomes null and is dropped below.
        auto copy = std::dynamic_pointer_cast<Element>(source->copySourceWithProjectPath(folder, copyMedia));
        if (!copy) continue;
        if (owner) copy->setProject(owner);
        copies.append(copy);
    }
    return copies;
}

} // namespace

// Builds the copy in order: a project to hold it, plain settings, clip lists, tracks, then the
// save. The flag decides whether clips, annotations and filter sources are asked to copy their
// media as well. A failed save is only logged, and the copy is still returned.
std::shared_ptr<QVProject> QVProject::copyProjectWithIsCopySourcePath(bool isCopySourcePath)
{
    const QString folder = projectPath();
    const QString name = projectName();
    std::shared_ptr<QVProject> copy;
    if (!folder.isEmpty() && !name.isEmpty()) {
        copy = QVProjectManager::defaultManager()->createProjectWithName(name);
        if (!copy) qCWarning(lcModel) << "the store made no folder for a copy of" << name << "; copied without one";
    }
    if (!copy) {
        // A copy outside the store never takes over this project's folder: its saves would write over this
        // project's document and its media copies would land in this project's folder.
        copy = QVProject::create();
        copy->setProjectName(name);
    }
    // Clears whatever tracks the new project starts with, so that the list set at the end holds
    // copies of this project's tracks alone.
    copy->setTracks({});

    copy->setFps(fps());
    copy->setScale(scale());
    copy->setSampleRate(sampleRate());
    copy->setChannels(channels());
    // Runs while the copy has no tracks, so the setter updates the colour and the background
    // record and its loop over clips finds nothing to change.
    copy->setBackgroundColor(backgroundColor());
    // Brush, aspect ratio and source link are copied as objects, so that a later edit in one
    // project does not show in the other.
    if (const auto r = brush()) copy->setBrush(r->copy());
    if (const auto r = aspectRatio()) copy->setAspectRatio(r->copy());
    if (const auto r = sourceLink()) copy->setSourceLink(r->copy());
    copy->setDuration(duration());

    // Read from the copy, not from this project, so the clips are pointed at the new folder.
    const QString target = copy->projectPath();
    copy->setAssetClips(copiedSources(assetClips(), target, isCopySourcePath, copy));
    copy->setAnnotations(copiedSources(annotations(), target, isCopySourcePath, copy));
    copy->setFilterSources(copiedSources(filterSources(), target, isCopySourcePath, copy));
    // Library clips never have their media copied, whatever the flag says, and get no owning
    // project.
    copy->setSourceLibrary(copiedSources(sourceLibrary(), target, false, nullptr));

    QVTrackList tracks;
    for (const auto& track : this->tracks()) {
        if (!track) continue;
        // Tracks follow the clip lists so that resetSources() runs when the copy already holds its
        // own clips and the track already knows its new project.
        auto t = track->copy();
        t->setProject(copy);
        t->resetSources();
        tracks.append(t);
    }
    copy->setTracks(tracks);
    // Written at once: the copy is whole on disk when this returns (the store saved only its empty start).
    if (!copy->projectPath().isEmpty() && !copy->saveProjectInfo())
        qCWarning(lcModel) << "the copy of" << name << "was not written to" << copy->projectPath();
    copy->setNeedsSnapshot();
    return copy;
}

void QVProject::setBackgroundColor(const QColor& color)
{
    backgroundColor_.set(color);
    // The record is created on first use, inside with(), so the check for null and the store
    // happen in one access to the guarded field.
    const auto background = projectBackground_.with([&](std::shared_ptr<QVProjectBackground>& r) {
        if (!r) {
            r = QVProjectBackground::create();
            r->setProjectPath(projectPath());
        }
        return r;
    });
    // Setting a colour also switches the type, so a project that was showing the image (type 2)
    // shows the colour afterwards.
    background->setBackgroundType(kColourBackground);
    background->setColor(color);

    for (const auto& track : tracks()) {
        if (!track || track->trackType() != QVTrackItem::kTrackTypeVideo) continue;
        for (const auto& source : track->sources()) {
            if (!source || !source->isClipSource()) continue;
            const auto fill = source->renderParameter()->backgroundFilter();
            if (!fill) continue;
            // A clip keeps its blur only if it can use one and the radius is above zero. With
            // radius 10, a clip whose canUseBackBlur() is true stays at 10, and one where it is
            // false drops to 0.
            const bool blurInUse = source->canUseBackBlur() && fill->blurRadius() > 0;
            if (!blurInUse) fill->setBlurRadius(0);
        }
    }
}

void QVProject::setBlurRadius(double radius)
{
    blurRadius_.set(radius);
    // Zero is stored but not passed on to clips: after 5 and then 0, the project holds 0 while the
    // clips' filters still hold 5.
    if (radius == 0) return;
    for (const auto& track : tracks()) {
        if (!track || track->trackType() != QVTrackItem::kTrackTypeVideo) continue;
        for (const auto& source : track->sources()) {
            if (!source || !source->isClipSource()) continue;
            if (const auto fill = source->renderParameter()->backgroundFilter()) fill->setBlurRadius(radius);
        }
        // Ends the search after the first video track, so clips on further video tracks keep their
        // radius. setBackgroundColor, by contrast, visits every video track.
        return;
    }
}

void QVProject::addSubtitlesFormFilePath(const QString& path, double startTime, const IVFont& font,
                                         const IVFont& subFont, const QColor& color, qint64 layerIndex)
{
    // Callers that give no alpha get 1.0, a fully opaque subtitle.
    addSubtitlesFormFilePath(path, startTime, font, subFont, color, 1.0f, layerIndex);
}

void QVProject::addSubtitlesFormFilePath(const QString& path, double /*startTime*/, const IVFont& font,
                                         const IVFont& /*subFont*/, const QColor& color, float alpha,
                                         qint64 /*layerIndex*/)
{
    // A new record is filled completely before setSubtitle receives it, so the project is never
    // handed a half-set subtitle. The method only notes the path and does not open the file
    // itself.
    auto subtitle = std::make_shared<QVProjectSubtitle>();
    subtitle->setFilePath(path);
    subtitle->setFont(font);
    subtitle->setColor(color);
    subtitle->setAlpha(alpha);
    subtitle->setAlignmentType(kSubtitleAlignment);
    setSubtitle(subtitle);
}

// Reading the cover can also delete it: the file is returned only while the first clip has a media
// path, and is removed otherwise. A missing file gives a null image and is not rebuilt here;
// refreshCoverImage does that.
QImage QVProject::coverImage()
{
    const QString path = QVProjectFiles::storedFilePath(projectPath(), coverImageName());
    const QVSourceList clips = assetClips();
    if (!clips.isEmpty() && clips.first() && !clips.first()->filePath().isEmpty()) {
        if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
        return QVImageExtensions::imageWithContentsOfFile(path);
    }
    // Without a first clip that has media the cover is stale.
    QVProjectFiles::removeEntry(path);
    return {};
}

void QVProject::saveCoverImage(const QImage& image)
{
    const QString folder = projectPath();
    const QString cover = QVProjectFiles::storedFilePath(folder, coverImageName());
    // An empty path is expected when the project has no folder, so the warning is kept for a
    // folder whose cover name was rejected.
    if (cover.isEmpty() && !folder.isEmpty()) qCWarning(lcModel) << "refused the cover name" << coverImageName();
    // Both removals come before the null check, which is how a null image clears the cover. The
    // thumbnail file goes too, as it would no longer match the new cover.
    QVProjectFiles::removeEntry(cover);
    QVProjectFiles::removeEntry(QVProjectFiles::pathInFolder(folder, kCoverThumbnailName));
    if (image.isNull() || cover.isEmpty()) return;
    // PNG data under the cover's ".png" name; the reader decides the format from the content.
    QVImageExtensions::writePNGToFile(image, cover);
}

// Takes the cover from the first clip only. An image clip, or no usable clip, is settled before
// this returns, with `complete` called directly; for a video, saving and `complete` wait for the
// thumbnail callback. Every path goes through saveCoverImage, so a failed thumbnail also removes
// the old cover.
void QVProject::refreshCoverImage(const QVFrameReaderProvider& readers, std::function<void(const QImage&)> complete)
{
    coverImageName(); // an empty name becomes a fresh one
    const QVSourceList clips = assetClips();
    const std::shared_ptr<QVSource> first = clips.isEmpty() ? nullptr : clips.first();

    // The type decides the branch, and the cast below then has to succeed: an image-typed clip of
    // another class leaves the thumbnail null, which clears the cover.
    if (first && first->sourceType() == QVSource::kSourceTypeImage) {
        QImage thumbnail;
        if (const auto image = std::dynamic_pointer_cast<QVImageSource>(first)) {
            thumbnail = image->thumbnail();
            if (thumbnail.isNull()) {
                image->image(); // loads the picture, which makes the thumbnail
                thumbnail = image->thumbnail();
            }
        }
        saveCoverImage(thumbnail);
        if (complete) complete(thumbnail);
        return;
    }
    const auto video = std::dynamic_pointer_cast<QVVideoSource>(first);
    if (!video) {
        // No clip, or a first clip without pictures: no cover.
        saveCoverImage({});
        if (complete) complete({});
        return;
    }
    // The callback holds the project weakly, so a pending fetch does not keep it alive. If the
    // project is gone by then, nothing is saved but `complete` still gets the picture.
    // shared_from_this() needs the project to be owned by a shared_ptr.
    std::weak_ptr<QVProject> weak = shared_from_this();
    video->fetchVideoThumbnailComplete(readers, [weak, complete = std::move(complete)](std::optional<QImage> picture) {
        const QImage cover = picture.value_or(QImage());
        if (const auto self = weak.lock()) self->saveCoverImage(cover);
        if (complete) complete(cover);
    });
}

// Tells whether another entry uses the same file, looking only in the list of the source's own
// kind: clips against asset clips, everything else against annotations. The source itself is
// skipped by pointer, so a lone clip gives false, while two clips on one path give true. Two empty
// paths also count as equal.
bool QVProject::isSameFilePathWithSource(const std::shared_ptr<QVSource>& source) const
{
    if (!source) return false;
    const QString path = source->filePath();
    for (const auto& other : source->isClipSource() ? assetClips() : annotations())
        if (other && other != source && other->filePath() == path) return true;
    return false;
}

// Returns the matching clip, not a flag: the first in list order if several share the name, null
// if none does. The comparison is exact, including case.
std::shared_ptr<QVSource> QVProject::isSameAssetFileNameWithName(const QString& name) const
{
    for (const auto& clip : assetClips())
        if (clip && clip->info()->assetName() == name) return clip;
    return nullptr;
}
