/*
 * Holds the preset groups for formats, audio and devices and the list of recent records, and
 * mirrors them in one property list file. The constructor reads that file or falls back to the
 * default presets. A change made through the add, replace or remove methods ends in a snapshot of
 * all four lists, which a serial queue writes as a whole: saveData waits for the write and reports
 * its result, saveDataLater returns without waiting and merges writes that are still queued.
 * recentRecordLock_ guards the recent list and saveLock_ the one waiting snapshot; where both are
 * held, saveLock_ is taken first.
 */
#include "presets/VideoParamsManager.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVariantList>
#include <QVariantMap>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "model/QVDictionaryValues.h"
#include "tasks/VideoParams.h"

Q_LOGGING_CATEGORY(lcPresets, "quellix.presets")

namespace {

QVariantList groupsInfo(const VideoParamsManager::GroupList& groups)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(groups.size()));
    for (const auto& group : groups) list.append(group->info());
    return list;
}

// Appends to the groups, so the caller must clear the list first. Groups that share a name stay
// separate.
void readGroups(const QVariantMap& file, const char* key, VideoParamsManager::GroupList& groups)
{
    for (const QVariant& entry : qvdict::toList(file.value(QLatin1String(key))))
        if (qvdict::isDictionary(entry)) groups.push_back(VideoTypeInfo::videoTypesWithInfo(qvdict::toDictionary(entry)));
}

// The pointer refers to an element of the list itself and is valid only until the list changes;
// null means that no group has the name.
const std::shared_ptr<VideoTypeInfo>* firstGroupNamed(const VideoParamsManager::GroupList& groups, const QString& name)
{
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g->name == name; });
    return it == groups.end() ? nullptr : &*it;
}

// Whether the file's lists are lists of dictionaries (a missing list is empty) and the format list is
// there: what this store writes. Anything else is a damaged file, not an empty one.
bool hasPresetTypes(const QVariantMap& file)
{
    // A file with just a format list passes, and so does one whose format list is empty; a file
    // with the other three lists but no format list is refused.
    if (!file.contains(QLatin1String(kFormatParamsKey))) return false;
    for (const char* key : {kFormatParamsKey, kAudioParamsKey, kDeviceParamsKey, kRecentParamsKey}) {
        const auto it = file.constFind(QLatin1String(key));
        if (it == file.constEnd()) continue;
        if (it->typeId() != QMetaType::QVariantList) return false;
        for (const QVariant& entry : it->toList())
            if (!qvdict::isDictionary(entry)) return false;
    }
    return true;
}

// Two separate objects count as the same setting when their value strings match; the add and
// remove methods compare the objects themselves instead.
bool sameSetting(const VideoParams& a, const VideoParams& b)
{
    return a.allValuesInfoString() == b.allValuesInfoString();
}

} // namespace

VideoParamsManager& VideoParamsManager::defaultManager()
{
    // A function-local static: exactly one store, whichever thread asks first.
    static VideoParamsManager store;
    return store;
}

VideoParamsManager::VideoParamsManager() : writer_(DispatchQueue::createSerial(QStringLiteral("presets.save")))
{
    const QString path = videoParamsSavePath();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString key = QLatin1String(kNewVideoParamsSaveKey);
    // Something that is not a file in its place (a folder) is not ours to move: the presets are written
    // there when they can be, as on a first run.
    if (!QFileInfo(path).isFile()) {
        // The first-run path also writes the file and sets the mark, so the next start finds both.
        loadFirstRunPresets();
        return;
    }
    // A readable file holds the user's own presets: it is trusted even when the mark went missing with the
    // settings file, and the mark is set again.
    if (readData()) {
        if (defaults.stringForKey(key) != QLatin1String("YES")) {
            defaults.setObject(QStringLiteral("YES"), key);
            defaults.synchronize();
        }
        return;
    }
    // The file is there but cannot be read: keep it aside for the user instead of overwriting it, and start
    // again from the first-run presets.
    damagedFilePath_ = PropertyList::setAside(path);
    damageReport_ = damagedFilePath_;
    qCWarning(lcPresets).noquote() << "preset file" << path << "is damaged, kept as"
                                   << (damagedFilePath_.isEmpty() ? QStringLiteral("(not moved)") : damagedFilePath_)
                                   << "and replaced by the default presets";
    if (damagedFilePath_.isEmpty()) {
        // Never write over a file that could not be moved away: the defaults stay in memory only.
        loadDefaultVideoInfo();
        loadDefaultAudioInfo();
        loadDefaultDeviceInfo();
        return;
    }
    loadFirstRunPresets();
}

VideoParamsManager::~VideoParamsManager()
{
    waitForSaves();
}

void VideoParamsManager::loadFirstRunPresets()
{
    loadDefaultVideoInfo();
    loadDefaultAudioInfo();
    loadDefaultDeviceInfo();
    // The mark is set only once the presets are on disk, so a failed write brings them back at the next start.
    if (!saveData()) return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("YES"), QLatin1String(kNewVideoParamsSaveKey));
    defaults.synchronize();
}

// More than a getter: each call also removes the stale file and creates the folder, so a write can
// follow directly.
QString VideoParamsManager::videoParamsSavePath()
{
    // Older versions kept a file "param" in the default output folder. Only a plain file is removed: a folder
    // or link of that name is the user's.
    const QString stale = Paths::moviesFolder() + QStringLiteral("/Quellix Converter/Convert/param");
    const QFileInfo staleInfo(stale);
    // isFile follows links and is true for a link to a file, hence the separate link test.
    if (staleInfo.isFile() && !staleInfo.isSymLink()) QFile::remove(stale);

    const QString folder = Paths::productFolder() + QStringLiteral("/paramsInfo");
    if (!QDir().mkpath(folder)) qCWarning(lcPresets) << "cannot create" << folder;
    return folder + QStringLiteral("/videoParams.plist");
}

// Returns false before any list is touched when the file is unreadable, is not a dictionary or has
// wrong types. The constructor relies on this to tell a damaged file from one with empty lists.
bool VideoParamsManager::readData()
{
    const QString path = videoParamsSavePath();
    const QVResult<QVariant> read = PropertyList::readFile(path);
    if (!read.ok() || !qvdict::isDictionary(read.value())) return false;
    const QVariantMap file = qvdict::toDictionary(read.value());
    if (!hasPresetTypes(file)) {
        qCWarning(lcPresets) << "preset file" << path << "holds values of the wrong types";
        return false;
    }

    // The file replaces what the lists held.
    formatTypes_.clear();
    deviceTypes_.clear();
    audioTypes_.clear();
    ParamsList recent;
    for (const QVariant& entry : qvdict::toList(file.value(QLatin1String(kRecentParamsKey)))) {
        if (!qvdict::isDictionary(entry)) continue;
        // An entry that yields no record is left out, so the list holds no null pointers, which
        // the loops over it would dereference.
        if (auto params = VideoParams::videoParamsWithInfo(qvdict::toDictionary(entry))) recent.push_back(params);
    }
    setRecentRecords(std::move(recent));
    readGroups(file, kDeviceParamsKey, deviceTypes_);
    readGroups(file, kFormatParamsKey, formatTypes_);
    readGroups(file, kAudioParamsKey, audioTypes_);

    // IDs from the file are noted so that validParamsID does not hand them out again to new
    // presets.
    for (const GroupList* groups : {&deviceTypes_, &formatTypes_, &audioTypes_})
        for (const auto& group : *groups)
            for (const auto& params : group->items) recordID(params->ID);
    for (const auto& params : recentRecords()) recordID(params->ID);
    return true;
}

// Turns the four lists into plain values on the calling thread, so the writer does not need the
// live lists. It takes recentRecordLock_, so the caller must not hold that lock.
QVariantMap VideoParamsManager::fileSnapshot()
{
    QVariantList recent;
    {
        std::scoped_lock lock(recentRecordLock_);
        // This shortens the stored list as well, not only the copy for the file; the entries at
        // the end, the oldest, are dropped.
        if (recentRecords_.size() > kMaxRecentRecords) recentRecords_.resize(kMaxRecentRecords);
        for (const auto& params : recentRecords_) recent.append(params->info());
    }
    return QVariantMap{
        {QLatin1String(kFormatParamsKey), groupsInfo(formatTypes_)},
        {QLatin1String(kAudioParamsKey), groupsInfo(audioTypes_)},
        {QLatin1String(kDeviceParamsKey), groupsInfo(deviceTypes_)},
        {QLatin1String(kRecentParamsKey), recent},
    };
}

namespace {

// Writes the preset file; the reason of a failure, empty on success.
QString writePresetFile(const QString& path, const QVariantMap& file)
{
    const QVResult<void> written = PropertyList::writeFile(path, file);
    if (written.ok()) return QString();
    QString reason = written.error().localizedDescription();
    // An empty reason means success to the caller, so a failure without a description needs a text
    // of its own.
    if (reason.isEmpty()) reason = QStringLiteral("the preset file could not be written");
    qCWarning(lcPresets) << "cannot save presets:" << reason;
    return reason;
}

} // namespace

// Writes the current state and returns once it is on disk or has failed; lastSaveError_ then holds
// the reason, or is empty after a success.
bool VideoParamsManager::saveData()
{
    const QString path = videoParamsSavePath();
    const QVariantMap file = fileSnapshot();
    {
        // A queued write would put an older state over this one.
        std::scoped_lock lock(saveLock_);
        // A block that is already queued finds nothing to write and ends. A write that has already
        // started finishes before this one, because the queue is serial.
        pendingFile_.reset();
    }
    QString reason;
    // The locals can be captured by reference because sync returns only after the block has run.
    writer_->sync([&] { reason = writePresetFile(path, file); });
    lastSaveError_ = reason;
    return reason.isEmpty();
}

// Merges bursts of changes: with three calls before the writer gets its turn, the first queues a
// block, the other two replace the snapshot, and a single write stores the third state. A failure
// here is logged but does not reach lastSaveError_.
void VideoParamsManager::saveDataLater()
{
    const QString path = videoParamsSavePath();
    {
        std::scoped_lock lock(saveLock_);
        // Has to be read before the assignment below, which always fills pendingFile_.
        const bool queued = pendingFile_.has_value();
        pendingFile_ = fileSnapshot();
        if (queued) return; // the queued write takes this snapshot
    }
    // The store outlives the block: its destruction waits for the queue.
    writer_->async([this, path] {
        std::optional<QVariantMap> file;
        {
            std::scoped_lock lock(saveLock_);
            // The swap empties pendingFile_, so a call from now on queues a block of its own. The
            // lock is released before the write, which keeps callers from waiting for the disk.
            file.swap(pendingFile_);
        }
        if (file) writePresetFile(path, *file);
    });
}

void VideoParamsManager::waitForSaves()
{
    // An empty block on a serial queue runs after all blocks queued before it, so its return means
    // that those are done.
    writer_->sync([] {});
}

void VideoParamsManager::recordID(quint64 id)
{
    // Stored as decimal text, the same form in which validParamsID looks up its candidates.
    const QString text = QString::number(id);
    if (!paramsIDArr_.contains(text)) paramsIDArr_.append(text);
}

// Counts up from kFirstParamsID to the first number not in use and reserves it at once, so two
// calls in a row give different IDs. If the first two numbers are taken, the result is
// kFirstParamsID + 2. Removing a preset does not free its ID here.
int VideoParamsManager::validParamsID()
{
    qint64 candidate = kFirstParamsID;
    // The upper bound keeps the candidate within the range of the int that is returned.
    while (candidate < std::numeric_limits<int>::max() && paramsIDArr_.contains(QString::number(candidate)))
        ++candidate;
    paramsIDArr_.append(QString::number(candidate));
    return static_cast<int>(candidate);
}

// Puts the preset into the first group named after its format that does not hold it yet. A
// negative index appends. In a group of three, index 0 inserts at the front, 3 at the end, and 4
// is refused with a warning. If no group qualifies, nothing changes and nothing is saved.
void VideoParamsManager::addToGroups(GroupList& groups, const std::shared_ptr<VideoParams>& params, qint64 index)
{
    if (!params) return;
    const QString format = params->formatType.value_or(QString());
    for (const auto& group : groups) {
        if (group->name != format) continue;
        auto& items = group->items;
        // Compares pointers, so a copy with equal values can be added while the same object cannot
        // be added twice to a group.
        if (std::find(items.begin(), items.end(), params) != items.end()) continue;
        if (index < 0) {
            items.push_back(params);
        } else if (index <= static_cast<qint64>(items.size())) {
            items.insert(items.begin() + index, params);
        } else {
            qCWarning(lcPresets) << "preset not inserted: index" << index << "is past the end of" << group->name;
        }
        saveData();
        return;
    }
}

void VideoParamsManager::removeFromGroups(GroupList& groups, const std::shared_ptr<VideoParams>& params)
{
    // Removes this very object from every group that holds it; a copy with equal values stays.
    for (const auto& group : groups) std::erase(group->items, params);
    saveData();
}

void VideoParamsManager::addVideoParams(const std::shared_ptr<VideoParams>& params)
{
    addToGroups(formatTypes_, params, -1);
}

void VideoParamsManager::addVideoParams(const std::shared_ptr<VideoParams>& params, qint64 index)
{
    // Caught here because addToGroups would take a negative index as a request to append.
    if (index < 0) {
        qCWarning(lcPresets) << "preset not inserted: negative index" << index;
        saveData();
        return;
    }
    addToGroups(formatTypes_, params, index);
}

void VideoParamsManager::removeVideoParams(const std::shared_ptr<VideoParams>& params)
{
    removeFromGroups(formatTypes_, params);
}

void VideoParamsManager::addAudioParams(const std::shared_ptr<VideoParams>& params)
{
    addToGroups(audioTypes_, params, -1);
}

// Unlike the format and audio variants, the group is named by the caller and not taken from the
// preset. True means that the preset was added, whether or not the save succeeded; with false
// nothing was changed or saved.
bool VideoParamsManager::addDeviceParams(const std::shared_ptr<VideoParams>& params, const QString& groupName)
{
    if (!params) return false;
    for (const auto& group : deviceTypes_) {
        if (group->name != groupName) continue;
        auto& items = group->items;
        if (std::find(items.begin(), items.end(), params) != items.end()) continue;
        items.push_back(params);
        saveData();
        return true;
    }
    return false;
}

void VideoParamsManager::removeAudioParams(const std::shared_ptr<VideoParams>& params)
{
    removeFromGroups(audioTypes_, params);
}

void VideoParamsManager::replaceVideoParams(const std::shared_ptr<VideoParams>& oldParams,
                                            const std::shared_ptr<VideoParams>& newParams)
{
    // The new preset takes the position of the old one. If either is null the groups stay as they
    // are and only the save runs.
    if (oldParams && newParams) {
        for (const auto& group : formatTypes_)
            std::replace(group->items.begin(), group->items.end(), oldParams, newParams);
    }
    saveData();
}

// Moves a setting to the front when it is used again: with IDs 7, 3, 5 in the list, saving 3 gives
// 3, 7, 5. The match is by ID, so a newer object replaces the stored one with the same ID.
void VideoParamsManager::saveRecentRecord(const std::shared_ptr<VideoParams>& params)
{
    if (!params) return;
    {
        std::scoped_lock lock(recentRecordLock_);
        const auto it = std::find_if(recentRecords_.begin(), recentRecords_.end(),
                                     [&](const auto& r) { return r->ID == params->ID; });
        if (it != recentRecords_.end()) recentRecords_.erase(it);
        recentRecords_.insert(recentRecords_.begin(), params);
        // Cutting the list after the insertion drops the oldest entry and keeps the new one.
        if (recentRecords_.size() > kMaxRecentRecords) recentRecords_.resize(kMaxRecentRecords);
    }
    // Called after the lock is released, because the snapshot takes the same lock.
    saveDataLater();
}

void VideoParamsManager::removeRecentRecord(const std::shared_ptr<VideoParams>& params)
{
    if (!params) return;
    {
        std::scoped_lock lock(recentRecordLock_);
        // Matches the object and not its ID, unlike saveRecentRecord, so the caller has to pass a
        // pointer obtained from the list.
        std::erase(recentRecords_, params);
    }
    saveData();
}

// Returns a copy made under the lock, so callers can loop over it while the list changes; the
// records themselves are shared.
VideoParamsManager::ParamsList VideoParamsManager::recentRecords() const
{
    std::scoped_lock lock(recentRecordLock_);
    return recentRecords_;
}

void VideoParamsManager::setRecentRecords(ParamsList records)
{
    std::scoped_lock lock(recentRecordLock_);
    recentRecords_ = std::move(records);
}

// Looks at the first group of that name only. The list is a copy, but its presets are the stored
// objects; an unknown name gives an empty list.
VideoParamsManager::ParamsList VideoParamsManager::videoParamsWithParamsType(const QString& formatType) const
{
    const auto* group = firstGroupNamed(formatTypes_, formatType);
    return group ? (*group)->items : ParamsList{};
}

VideoParamsManager::ParamsList VideoParamsManager::audioParamsWithDeviceType(const QString& formatType) const
{
    const auto* group = firstGroupNamed(audioTypes_, formatType);
    return group ? (*group)->items : ParamsList{};
}

// Joins all groups of the name in their order: with groups A, B, A of 2, 1 and 3 presets, asking
// for A gives 5.
VideoParamsManager::ParamsList VideoParamsManager::deviceParamsWithDeviceType(const QString& groupName) const
{
    ParamsList list;
    for (const auto& group : deviceTypes_)
        if (group->name == groupName) list.insert(list.end(), group->items.begin(), group->items.end());
    return list;
}

// A group without presets counts as existing too.
bool VideoParamsManager::didVideoTypeExitWithVideoFormatType(const QString& formatType) const
{
    return firstGroupNamed(formatTypes_, formatType) != nullptr;
}

// Lists each name once, in order of first appearance, which fits deviceParamsWithDeviceType
// joining groups of the same name.
QStringList VideoParamsManager::deviceTypeNames() const
{
    QStringList names;
    for (const auto& group : deviceTypes_)
        if (!names.contains(group->name)) names.append(group->name);
    return names;
}

// True as soon as one task differs from the given setting; a null entry counts as different, and
// an empty list gives false.
bool VideoParamsManager::exitDifferentParamsCompareToDefaultParams(const VideoParams& global,
                                                                   const ParamsList& taskOutputParams)
{
    return std::any_of(taskOutputParams.begin(), taskOutputParams.end(),
                       [&](const auto& p) { return !p || !sameSetting(*p, global); });
}

// Measures all tasks against the first: settings X, X, Y give true, a single task gives false.
// Without a first setting there is nothing to compare with, and the answer is false.
bool VideoParamsManager::hasDifferentParamsInAllTasks(const ParamsList& taskOutputParams)
{
    if (taskOutputParams.empty() || !taskOutputParams.front()) return false;
    return exitDifferentParamsCompareToDefaultParams(*taskOutputParams.front(), taskOutputParams);
}

// Searches the format groups only; an equal setting among the audio or device presets is not
// found.
bool VideoParamsManager::exitSameParamsWithParams(const VideoParams& params) const
{
    for (const auto& group : formatTypes_)
        for (const auto& item : group->items)
            if (sameSetting(*item, params)) return true;
    return false;
}
