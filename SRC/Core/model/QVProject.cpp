/*
 * Loads a project folder's property list into live clips, tracks and records, writes it back, and
 * publishes read-only snapshots. Opening first flushes queued writes, then fills the object in an
 * order where clips exist before the links between them. A save either writes on the caller's
 * thread or joins one queued write whose document is built on the main queue. save() also asks for
 * a snapshot, and requests made before the main queue runs collapse into one. Giving a named
 * project another name moves its folder, if it has one, before the new name is taken.
 */
#include "model/QVProject.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include "foundation/Dispatch.h"
#include "foundation/LatestFileWriter.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyList.h"
#include "model/EditorExport.h"
#include "model/QVAspectRatio.h"
#include "model/QVBrush.h"
#include "model/QVDictionaryValues.h"
#include "model/QVFilterSource.h"
#include "model/QVPreviewLayerConfig.h"
#include "model/QVProjectBackground.h"
#include "model/QVProjectFiles.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSourceLink.h"
#include "model/detail/QVModelLog.h"
#include "values/VAGeneral.h"

namespace {

namespace key {
// Reader and writer share these keys; changing the text of one loses that value from documents
// already saved.
const QString projectId = QStringLiteral("projectId");
const QString projectName = QStringLiteral("projectName");
const QString coverImageName = QStringLiteral("coverImageName");
const QString fps = QStringLiteral("fps");
const QString scale = QStringLiteral("scale");
const QString sampleRate = QStringLiteral("sampleRate");
const QString channels = QStringLiteral("channels");
const QString backgroundColor = QStringLiteral("backgroundColor");
const QString duration = QStringLiteral("duration");
const QString assets = QStringLiteral("assets");
const QString annotations = QStringLiteral("annotations");
const QString filters = QStringLiteral("filters");
const QString sourceLibrary = QStringLiteral("sourceLibrary");
const QString tracks = QStringLiteral("tracks");
const QString projectBackground = QStringLiteral("projectBackground");
const QString brush = QStringLiteral("brush");
const QString aspectRatio = QStringLiteral("aspectRatio");
const QString sourceLink = QStringLiteral("sourceLink");
const QString createTime = QStringLiteral("createTime");
const QString modifyTime = QStringLiteral("modifyTime");
const QString modifyVersion = QStringLiteral("modifyVersion");
const QString subtitle = QStringLiteral("subtitle");
} // namespace key

// Stored settings that size loops and buffers downstream are kept within what any media can have.
constexpr double kMaxFps = 1000;
constexpr qint32 kMaxSampleRate = 768000;
constexpr qint32 kMaxChannels = 64;

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

template <class List>
QVariantList dictionaries(const List& list)
{
    QVariantList out;
    for (const auto& item : list)
        if (item) out.append(item->dictionaryOfParameter());
    return out;
}

} // namespace

QVProject::QVProject() = default;
QVProject::~QVProject() = default;

std::shared_ptr<QVProject> QVProject::create()
{
    auto project = std::make_shared<QVProject>();
    // Runs after construction because addTrack queues a deferred save, and save() calls
    // shared_from_this(), which throws until a shared_ptr owns the project.
    project->initDefaults();
    return project;
}

void QVProject::initDefaults()
{
    setAssetClips({});
    setAnnotations({});
    setFilterSources({});
    setSourceLibrary({});
    setProjectBackground(QVProjectBackground::create());
    setTracks({});
    addTrack();
    setFps(25);
    setScale(1.0f);
    setSampleRate(44100);
    setChannels(2);
    setCreateTime(nowSeconds());
    setModifyTime(createTime());
    setAspectRatio(QVAspectRatio::create());
    setBrush(QVBrush::create());
    setVolume(1.0f);
    setPreviewLayerConfig(QVPreviewLayerConfig::create());
    if (projectID().isEmpty()) setProjectID(randomProjectID());
    setEditorExport(EditorExport::create());
    setSourceLink(QVSourceLink::create());
}

QString QVProject::randomProjectID()
{
    // Twelve digits of local time, then a number from 0 to 999999 without leading zeros, so an id
    // is 13 to 18 digits long.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss"));
    return stamp + QString::number(QRandomGenerator::global()->bounded(1000000));
}

std::shared_ptr<QVProject> QVProject::initWithFilePath(const QString& folder, bool isFetchData)
{
    // Built bare instead of through create(), so no default track is added and no save is queued
    // before the document has been read.
    auto project = std::make_shared<QVProject>();
    if (!project->resetProjectFormFilePath(folder, isFetchData)) return nullptr;
    return project;
}

QVSourceList QVProject::readSources(const QVariant& list, const QString& folder, bool isFetchData)
{
    QVSourceList sources;
    for (const QVariant& item : qvdict::toList(list)) {
        auto source = QVSource::sourceWithParameterDictionary(item, folder, isFetchData);
        if (!source) continue;
        source->setProject(shared_from_this());
        sources.append(source);
    }
    return sources;
}

bool QVProject::resetProjectFormFilePath(const QString& folder, bool isFetchData)
{
    if (folder.isEmpty()) return false;
    // The deferred saves queued until now are on disk first.
    LatestFileWriter::shared().flush();
    const QString documentPath = QDir(folder).filePath(kDocumentName);
    const QVResult<QVariant> read = PropertyList::readFile(documentPath);
    if (!read.ok() || !qvdict::isDictionary(read.value())) {
        if (QFileInfo::exists(documentPath)) qCWarning(lcModel) << "project document does not read:" << documentPath;
        return false;
    }
    const QVariantMap d = read.value().toMap();

    // Setters start only here, after the last failing return; a new check that can fail belongs
    // above this line.
    setProjectPath(folder);
    const QString id = qvdict::stringValue(d, key::projectId);
    setProjectID(id.isEmpty() ? randomProjectID() : id);
    // A stored 5000 becomes 1000 and a negative rate 0; the sample rate and channel count below
    // are bounded likewise.
    setFps(std::clamp(qvdict::floatValue(d, key::fps), 0.0, kMaxFps));
    setScale(static_cast<float>(qvdict::floatValue(d, key::scale)));
    setSampleRate(std::clamp(qvdict::intValue(d, key::sampleRate), 0, kMaxSampleRate));
    setChannels(std::clamp(qvdict::intValue(d, key::channels), 0, kMaxChannels));
    // Stored as read: the clips keep the background settings of their own dictionaries.
    backgroundColor_.set(VAGeneral::colorWithHexString(qvdict::stringValue(d, key::backgroundColor)));
    // In a project just made by initWithFilePath the name is still empty, so this only stores the
    // text: no folder is moved and nothing is saved.
    setProjectName(qvdict::stringValue(d, key::projectName));
    // The cover is written and removed under this name: only a picture name that is none of the folder's own
    // files is taken (otherwise a fresh name is made on first use).
    const QString cover = qvdict::stringValue(d, key::coverImageName);
    const bool coverTaken = cover.isEmpty() || (QVProjectFiles::isSingleName(cover) &&
                                                 !QVProjectFiles::isReservedName(cover) &&
                                                 QVProjectFiles::isPictureName(cover));
    if (!coverTaken) qCWarning(lcModel) << "refused the stored cover name" << cover;
    setCoverImageName(coverTaken ? cover : QString());
    setDuration(qvdict::floatValue(d, key::duration));

    setAssetClips(readSources(d.value(key::assets), folder, isFetchData));
    setAnnotations(readSources(d.value(key::annotations), folder, isFetchData));
    QVFilterSourceList filters;
    for (const QVariant& item : qvdict::toList(d.value(key::filters)))
        filters.append(QVFilterSource::filterWithParameter(item));
    setFilterSources(filters);
    setSourceLibrary(readSources(d.value(key::sourceLibrary), folder, isFetchData));

    setTracks({});
    // A stored list is taken even when empty; only a document without the key gets a default
    // track, and addTrack then queues a deferred save.
    if (d.contains(key::tracks)) {
        QVTrackList tracks;
        for (const QVariant& item : qvdict::toList(d.value(key::tracks))) {
            auto track = QVTrackItem::initWithParameterDictionary(item);
            track->setProject(shared_from_this());
            track->resetSources();
            tracks.append(track);
        }
        setTracks(tracks);
    } else {
        addTrack();
    }

    // Zero counts as not stored: the field keeps its value, and a modify time still at 0 is
    // stamped when modifyTime() is next read.
    if (const qint64 v = qvdict::integerValue(d, key::createTime)) setCreateTime(v);
    if (const qint64 v = qvdict::integerValue(d, key::modifyTime)) setModifyTime(v);
    if (const qint64 v = qvdict::integerValue(d, key::modifyVersion)) setModifyVersion(v);

    setAspectRatio(QVAspectRatio::initWithParameterDictionary(d.value(key::aspectRatio)));
    // Must stay after the asset, overlay and effect lists are set, because it is given those
    // clips; library clips are not in allSources().
    setSourceLink(QVSourceLink::initWithParameterDictionary(d.value(key::sourceLink), allSources()));
    setBrush(QVBrush::initWithParameterDictionary(d.value(key::brush)));
    setSubtitle(QVProjectSubtitle::initWithParameterDictionary(d.value(key::subtitle),
                                                               QVProjectSubtitle::ModelLoad::Background));
    auto background = QVProjectBackground::initWithParameterDictionary(d.value(key::projectBackground));
    // The folder was set before this record existed, and setProjectBackground does not pass it on,
    // so the record gets it here.
    background->setProjectPath(folder);
    setProjectBackground(background);
    // The volume is not part of the document, so each opening starts at 1.
    setVolume(1.0f);
    // Replaces the stored duration taken above with the latest end among the clips just read.
    resetDuration();
    setNeedsSnapshot();
    return true;
}

void QVProject::setNeedsSnapshot()
{
    // exchange answers the old value, so only the call that turns the flag on queues a block;
    // three calls in a row give one snapshot.
    if (snapshotPending_.exchange(true, std::memory_order_acq_rel)) return;
    // Held weakly: a waiting request does not keep a project alive, and one that is gone publishes
    // nothing.
    DispatchQueue::main()->async([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->publishSnapshot();
    });
}

std::shared_ptr<const QVProjectSnapshot> QVProject::publishSnapshot()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    // Cleared first: a change made while this one is taken asks for the next.
    snapshotPending_.store(false, std::memory_order_release);
    // Counted up before use, so the first snapshot is revision 1. Calling this directly while a
    // request is queued gives one revision now and another when the block runs.
    auto published = QVProjectSnapshot::take(*this, ++snapshotRevision_);
    snapshot_.set(published);
    NotificationCenter::defaultCenter().postNotification(
        kSnapshotDidPublishNotification, this,
        {{QStringLiteral("revision"), QVariant::fromValue<qulonglong>(published->revision)}});
    return published;
}

void QVProject::save(bool deferred, SaveCompletion complete)
{
    setNeedsSnapshot();
    if (!deferred) {
        saveProjectInfo(complete);
        return;
    }
    std::shared_ptr<QList<SaveCompletion>> queued;
    {
        // The lock covers both testing and making the list, so of several callers at once one
        // queues the block and the others join it.
        std::scoped_lock lock(saveLock_);
        if (queuedSave_) {
            // The queued write has not run yet: it writes this state too.
            if (complete) queuedSave_->append(std::move(complete));
            return;
        }
        queuedSave_ = queued = std::make_shared<QList<SaveCompletion>>();
        if (complete) queued->append(std::move(complete));
    }
    // A strong reference keeps the project alive until its document has been taken, unlike the
    // weak one used for snapshots.
    DispatchQueue::main()->async([self = shared_from_this(), queued] {
        {
            // Dropped before any state is read: a save asked for from now on starts its own write,
            // since its changes may come too late for this one. Nobody can add to the list
            // afterwards, so the answer reads it without the lock.
            std::scoped_lock lock(self->saveLock_);
            self->queuedSave_.reset();
        }
        // The document is taken here, on the main queue; the file is written off it and the completions are
        // called back here once it is.
        const auto answer = [queued](bool written) {
            if (queued->isEmpty()) return;
            // Failures take this road too, so a deferred save's completion never runs inside the
            // save() call that brought it.
            DispatchQueue::main()->async([queued, written] {
                for (const SaveCompletion& c : *queued) c(written);
            });
        };
        const QString folder = self->projectPath();
        if (folder.isEmpty()) {
            answer(false);
            return;
        }
        self->setModifyTime(nowSeconds());
        self->setModifyVersion(nowSeconds());
        const auto data = PropertyList::toData(self->documentDictionary());
        if (!data) {
            qCWarning(lcModel) << "project document not written:" << data.error().localizedDescription();
            answer(false);
            return;
        }
        LatestFileWriter::shared().writeLater(QDir(folder).filePath(kDocumentName), data.value(), answer);
    });
}

// Not const: reading coverImageName() makes and keeps a name when there is none, and modifyTime()
// replaces a 0, so building the document can fill both. Records that are not set leave out their
// key.
QVariantMap QVProject::documentDictionary()
{
    QVariantMap d;
    qvdict::insertText(d, key::projectId, projectID());
    qvdict::insertText(d, key::projectName, projectName());
    d.insert(key::coverImageName, coverImageName());
    d.insert(key::fps, qvdict::number(fps()));
    d.insert(key::scale, qvdict::floatNumber(scale()));
    d.insert(key::sampleRate, qvdict::integer(sampleRate()));
    d.insert(key::channels, qvdict::integer(channels()));
    qvdict::insertText(d, key::backgroundColor, VAGeneral::hexStringWithAlphaColor(backgroundColor()));
    d.insert(key::duration, qvdict::number(duration()));
    d.insert(key::assets, dictionaries(assetClips()));
    d.insert(key::annotations, dictionaries(annotations()));
    QVariantList filters;
    for (const auto& f : filterSources())
        if (f) filters.append(f->filterParameter());
    d.insert(key::filters, filters);
    d.insert(key::sourceLibrary, dictionaries(sourceLibrary()));
    d.insert(key::tracks, dictionaries(tracks()));
    if (const auto r = projectBackground()) d.insert(key::projectBackground, r->dictionaryOfParameter());
    if (const auto r = brush()) d.insert(key::brush, r->dictionaryOfParameter());
    if (const auto r = aspectRatio()) d.insert(key::aspectRatio, r->dictionaryOfParameter());
    if (const auto r = sourceLink()) d.insert(key::sourceLink, r->dictionaryOfParameter());
    d.insert(key::createTime, qvdict::integer(createTime()));
    d.insert(key::modifyTime, qvdict::integer(modifyTime()));
    d.insert(key::modifyVersion, qvdict::integer(modifyVersion()));
    if (const auto subtitle = this->subtitle()) d.insert(key::subtitle, subtitle->dictionaryOfParameter());
    return d;
}

// The completion is called before this returns, on the same thread and also without a folder, and
// gets the value returned.
bool QVProject::saveProjectInfo(const SaveCompletion& complete)
{
    const QString folder = projectPath();
    bool written = false;
    if (!folder.isEmpty()) {
        if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) qCWarning(lcModel) << "cannot create" << folder;
        setModifyTime(nowSeconds());
        setModifyVersion(nowSeconds());
        const auto result = PropertyList::writeFile(QDir(folder).filePath(kDocumentName), documentDictionary());
        written = result.ok();
        if (!written) qCWarning(lcModel) << "project document not written:" << result.error().localizedDescription();
    }
    if (complete) complete(written);
    return written;
}

void QVProject::setProjectPath(const QString& folder)
{
    projectPath_.set(folder);
    if (const auto background = projectBackground()) background->setProjectPath(folder);
}

void QVProject::setProjectName(const QString& name)
{
    const QString current = projectName();
    // A first name, or the one already held, is just stored: no folder is moved and no save is
    // asked for.
    if (current.isEmpty() || name == current) {
        projectName_.set(name);
        return;
    }
    // Cleaned so that the text comparison with the clips' folders below does not fail over a
    // trailing or double slash.
    const QString folder = QDir::cleanPath(projectPath());
    if (projectPath().isEmpty()) {
        // A project without a folder only takes the name; its save writes nothing.
        projectName_.set(name);
        save();
        return;
    }
    // Names the store made carry their suffix: cut only at the file system's own limit.
    const QString safe = QVProjectFiles::sanitizedName(name, QVProjectFiles::kMaxFileNameBytes);
    if (!QVProjectFiles::isSingleName(safe)) {
        qCWarning(lcModel) << "refused project name" << name;
        return;
    }
    const QString target = QFileInfo(folder).path() + QLatin1Char('/') + safe;
    QString error;
    // A deferred save still queued for the old folder would make it again.
    LatestFileWriter::shared().flush();
    if (QVProjectFiles::moveItemNoReplace(folder, target, &error)) {
        for (const QVSourceList& list : {assetClips(), annotations()}) {
            for (const auto& source : list) {
                // Only files directly in the old folder are repointed: /p/Old/a.mp4 becomes
                // /p/New/a.mp4, while /media/b.mp4 keeps its path.
                const QFileInfo file(source->filePath());
                if (!source->filePath().isEmpty() && QDir::cleanPath(file.path()) == folder)
                    source->setFilePath(target + QLatin1Char('/') + file.fileName());
            }
        }
        setProjectPath(target);
    } else if (QFileInfo(folder).fileName() != safe) {
        qCWarning(lcModel) << "project folder" << folder << "not moved to" << target << ":" << error;
        return;
    }
    // Reached after a move, or when the folder already bears the name, as with folder a_b and new
    // name a/b. The sanitized form is kept so that name and folder are equal.
    projectName_.set(safe);
    save();
}

qint64 QVProject::modifyTime()
{
    if (modifyTime_.get() == 0) modifyTime_.set(nowSeconds());
    return modifyTime_.get();
}

QSizeF QVProject::videoSize() const
{
    const auto ratio = aspectRatio();
    return ratio ? ratio->videoSize() : QSizeF(0, 0);
}

void QVProject::setVideoSize(const QSizeF& size)
{
    auto ratio = aspectRatio();
    if (!ratio) {
        ratio = QVAspectRatio::create();
        setAspectRatio(ratio);
    }
    // The record is changed in place; nothing here saves or asks for a snapshot, which is left to
    // the caller.
    ratio->setIsCustomVideoSize(true);
    ratio->setCustomVideoSize(size);
}

std::shared_ptr<QVPreviewLayerConfig> QVProject::previewLayerConfig()
{
    // Test and creation share one with() call; a separate get and set could let two first readers
    // each make a record.
    return previewLayerConfig_.with([](std::shared_ptr<QVPreviewLayerConfig>& c) {
        if (!c) c = QVPreviewLayerConfig::create();
        return c;
    });
}

QString QVProject::coverImageName()
{
    return coverImageName_.with([](QString& name) {
        if (name.isEmpty()) name = randomProjectID() + QStringLiteral(".png");
        QString copy = name;
        // QString shares its buffer between copies; detaching gives the caller a buffer of its
        // own, apart from the guarded one.
        copy.detach();
        return copy;
    });
}

QVSourceList QVProject::allSources() const
{
    QVSourceList all = assetClips();
    all += annotations();
    for (const auto& f : filterSources()) all.append(f);
    return all;
}

void QVProject::setCurrentSource(const std::shared_ptr<QVSource>& source)
{
    // The old clip is cleared before the new one is marked, so setting the current clip again
    // leaves it selected; null only clears.
    if (const auto previous = currentSource()) previous->setSelected(false);
    if (source) source->setSelected(true);
    currentSource_.set(source);
}

void QVProject::resetDuration()
{
    // Starting at 0 gives a project without clips no length. Ends of 4, 9.5 and 7 seconds give
    // 9.5, so gaps count and overlaps are not added up.
    double end = 0;
    for (const auto& source : allSources())
        if (source) end = std::max(end, source->endTime());
    setDuration(end);
}
