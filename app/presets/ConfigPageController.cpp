/*
 * Runs the group list, preset list and editor of one settings page against a shared preset store.
 * A selected group name drives everything: reloading refreshes the names, collects that group's
 * presets and then tells the page to redraw. Creating and editing open the editor first and do
 * their store work later, in the save handler, while removing works at once. Each of the three
 * takes a snapshot before it changes the store, puts it back when the save fails, and reloads
 * before it reports the failure.
 */
#include "presets/ConfigPageController.h"

#include <algorithm>

#include "export/QVConvertManager.h"
#include "presets/ConfigEditorPort.h"
#include "presets/VideoParamsManager.h"
#include "tasks/VideoParams.h"
#include "tasks/ZeziraRaModel.h"

namespace {

const QStringList& videoPageOrder()
{
    static const QStringList order{"MP4", "MOV", "MKV", "M4V", "AVI", "WMV", "MPEG-2", "MPEG-2 H263",
                                   "Apple ProRes", "VOB", "MPG", "3GP", "FLV", "F4V", "SWF", "TS"};
    return order;
}

// Names are matched exactly, including case, so a name spelled differently from its entry here
// counts as unlisted.
const QStringList& audioPageOrder()
{
    static const QStringList order{"MP3", "WMA", "FLAC", "AAC", "M4A", "WAV", "WavPack", "AMR", "AU", "M4B", "AIFF"};
    return order;
}

// Sorts a copy by position in the fixed order. With the video order, {"TS", "XYZ", "MP4"} gets
// positions 15, 16 and 0 and comes out as MP4, TS, XYZ.
QStringList sortedBy(const QStringList& names, const QStringList& order)
{
    // A name the list lacks goes after every listed one; equal positions keep their order.
    auto position = [&order](const QString& name) {
        const qsizetype at = order.indexOf(name);
        // indexOf gives -1 for a missing name, which would sort it to the front; the list's size
        // puts it behind the last entry instead.
        return at < 0 ? order.size() : at;
    };
    QStringList out = names;
    std::stable_sort(out.begin(), out.end(),
                     [&](const QString& a, const QString& b) { return position(a) < position(b); });
    return out;
}

// The preset lists of a page's groups as they stand, to put back when a save fails.
using SavedItems = std::vector<std::pair<std::shared_ptr<VideoTypeInfo>, VideoTypeInfo::ParamsList>>;

// Returns the store's own list by reference, so changes made through it reach the store without a
// copy back.
VideoParamsManager::GroupList& groupsOf(ConfigPageKind kind, VideoParamsManager& store)
{
    switch (kind) {
    case ConfigPageKind::Video: return store.formatTypes();
    case ConfigPageKind::Audio: return store.audioTypes();
    case ConfigPageKind::Device: break;
    }
    return store.deviceTypes();
}

// Copies each group's list of pointers, not the presets behind them. This can undo an added or
// removed row but not changed values, which is why edit keeps its own snapshot of the values.
SavedItems itemsOf(const VideoParamsManager::GroupList& groups)
{
    SavedItems saved;
    for (const auto& group : groups) saved.emplace_back(group, group->items);
    return saved;
}

// Writes into the same group objects the snapshot was taken from; the snapshot's shared pointers
// keep them alive until then.
void putBack(const SavedItems& saved)
{
    for (const auto& [group, items] : saved) group->items = items;
}

constexpr int kCreateHeight = 677;
constexpr int kEditHeight = 641;
constexpr int kEditHeightWithoutAudio = 481;

} // namespace

ConfigPageController::ConfigPageController(ConfigPageKind kind, VideoParamsManager& store,
                                           std::unique_ptr<ConfigEditorPort> editor)
    : kind_(kind), store_(store), editor_(std::move(editor))
{
}

// Defined here, where ConfigEditorPort is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
ConfigPageController::~ConfigPageController() = default;

// The constructor is private, so make_shared cannot reach it and the object is made with new. It
// has to live in a shared_ptr, because create and edit take weak_from_this for the editor's
// handlers.
std::shared_ptr<ConfigPageController> ConfigPageController::make(ConfigPageKind kind, VideoParamsManager& store,
                                                                 std::unique_ptr<ConfigEditorPort> editor)
{
    return std::shared_ptr<ConfigPageController>(new ConfigPageController(kind, store, std::move(editor)));
}

QStringList ConfigPageController::sortedVideoFormats(const QStringList& formats)
{
    return sortedBy(formats, videoPageOrder());
}

QStringList ConfigPageController::sortedAudioFormats(const QStringList& formats)
{
    return sortedBy(formats, audioPageOrder());
}

// Video and audio names come from the conversion manager and device names from the store, so a
// video or audio group can be listed even when the store has no presets for it.
QStringList ConfigPageController::groupNames() const
{
    switch (kind_) {
    case ConfigPageKind::Video: return sortedVideoFormats(QVConvertManager::deafultManager().videoFormat());
    case ConfigPageKind::Audio: return sortedAudioFormats(QVConvertManager::deafultManager().audioFormat());
    case ConfigPageKind::Device: return store_.deviceTypeNames();
    }
    return {};
}

// The Device page reads the names of the last reload, so supportTypes_ must be filled before this
// is called; the other pages ask for their names afresh. Gives an empty string when there are no
// names.
QString ConfigPageController::fallbackType() const
{
    const QStringList names = kind_ == ConfigPageKind::Device ? supportTypes_ : groupNames();
    return names.isEmpty() ? QString() : names.front();
}

// Only picks the group; the rows stay as they are until reloadData runs. A null setting clears the
// mark and leaves the selected group alone.
void ConfigPageController::setVideoParams(std::shared_ptr<VideoParams> params)
{
    videoParams_ = std::move(params);
    if (!videoParams_) return;
    const QString format = videoParams_->formatType.value_or(QString());
    if (kind_ == ConfigPageKind::Device) {
        // reloadData falls back to the first group when no group bears the name.
        selectType_ = format;
        return;
    }
    selectType_ = groupNames().contains(format) ? format : fallbackType();
}

void ConfigPageController::reloadData()
{
    supportTypes_ = groupNames();
    // Must follow the refresh of supportTypes_, which fallbackType reads for this page. It also
    // covers a selected device group that has since left the store.
    if (kind_ == ConfigPageKind::Device && !supportTypes_.contains(selectType_)) selectType_ = fallbackType();

    presets_.clear();
    const VideoParamsManager::GroupList& groups = kind_ == ConfigPageKind::Video   ? store_.formatTypes()
                                                  : kind_ == ConfigPageKind::Audio ? store_.audioTypes()
                                                                                   : store_.deviceTypes();
    // Video and device groups that share the selected name are joined into one list, in store
    // order.
    for (const auto& group : groups) {
        if (group->name != selectType_) continue;
        presets_.insert(presets_.end(), group->items.begin(), group->items.end());
        // Audio groups of one name are not merged: the first one is the format's.
        if (kind_ == ConfigPageKind::Audio) break;
    }
    // Called last, so the page reads names, selection and presets that belong together.
    if (reloadHandler_) reloadHandler_();
}

// Compares IDs and not pointers, so the mark also appears when the setting is a separate copy of
// the stored preset.
bool ConfigPageController::isMarked(const VideoParams& preset) const
{
    return videoParams_ && preset.ID == videoParams_->ID;
}

bool ConfigPageController::showsCloseBtn(const VideoParams& preset) const
{
    return kind_ != ConfigPageKind::Device && !isMarked(preset);
}

bool ConfigPageController::canCreate() const
{
    return !selectType_.isEmpty();
}

void ConfigPageController::reportEditing(bool editing) const
{
    if (editingHandle_) editingHandle_(editing);
}

// While a Video or Audio editor is open the switch is refused and the editor is brought forward.
// The Device page may switch, since a create in progress there has already captured its target
// group.
void ConfigPageController::selectGroup(const QString& name)
{
    if (kind_ != ConfigPageKind::Device && editorOpen_) {
        editor_->centerAndRaise();
        return;
    }
    selectType_ = name;
    reloadData();
}

void ConfigPageController::choose(const std::shared_ptr<VideoParams>& preset)
{
    if (selectHandle_) selectHandle_(preset);
}

// Static, and given everything it needs, so the editor's save handler can call it after the
// controller is gone.
bool ConfigPageController::fileCreated(ConfigPageKind kind, VideoParamsManager& store,
                                       const std::shared_ptr<VideoParams>& preset, const QString& deviceGroup)
{
    // Taken before anything is filed, so that a failed save can restore the lists exactly.
    const SavedItems before = itemsOf(groupsOf(kind, store));
    bool saved = false;
    if (kind == ConfigPageKind::Device) {
        // Filing saves the store; without a group of that name nothing is filed and the store is saved as is.
        saved = store.addDeviceParams(preset, deviceGroup) ? store.lastSaveError().isEmpty() : store.saveData();
    } else {
        // The first group of the preset's format takes it, unless it holds this very object already.
        const QString format = preset->formatType.value_or(QString());
        for (const auto& group : groupsOf(kind, store)) {
            if (group->name != format) continue;
            auto& items = group->items;
            // Compares pointers, so saving the same new preset twice from one editor does not add
            // a second row.
            if (std::find(items.begin(), items.end(), preset) == items.end()) items.push_back(preset);
            break;
        }
        saved = store.saveData();
    }
    if (!saved) putBack(before);
    return saved;
}

void ConfigPageController::reportSaveFailed() const
{
    if (saveFailedHandle_) saveFailedHandle_(store_.lastSaveError());
}

void ConfigPageController::create()
{
    if (!canCreate()) return;
    // Reported before the editor opens; the matching false comes from editorClosed.
    reportEditing(true);
    std::shared_ptr<VideoParams> preset;
    QString deviceGroup;
    switch (kind_) {
    case ConfigPageKind::Video:
        preset = store_.defaultVideoParamsWithFormatType(selectType_);
        preset->name = ZeziraRaModel::validParamsTitleWithFileType(selectType_, store_);
        break;
    case ConfigPageKind::Audio:
        preset = store_.defaultAudioParamsWithFormatType(selectType_);
        preset->formatType = selectType_;
        preset->name = ZeziraRaModel::validParamsTitleWithFileType(selectType_, store_);
        break;
    case ConfigPageKind::Device: {
        // A device group's name is no format the queue can convert: the new preset starts from the format of
        // the group's first preset, gets an ID of its own and joins the group selected now.
        deviceGroup = selectType_;
        preset = VideoParams::defaultParams();
        const ParamsList items = store_.deviceParamsWithDeviceType(deviceGroup);
        // If the group's first preset is a MOV, the new one starts as MOV; an empty group, or a
        // first preset without a format, gives MP4.
        preset->formatType =
            items.empty() ? QStringLiteral("MP4") : items.front()->formatType.value_or(QStringLiteral("MP4"));
        preset->ID = static_cast<quint64>(store_.validParamsID());
        preset->name = ZeziraRaModel::validParamsTitleWithFileType(selectType_, store_);
        break;
    }
    }
    openEditor(preset, true);

    // The handlers may outlive the page, so they hold the controller weakly. They hold the store
    // by plain pointer, so the store must outlive them.
    const std::weak_ptr<ConfigPageController> weak = weak_from_this();
    VideoParamsManager* store = &store_;
    const ConfigPageKind kind = kind_;
    editor_->setHandlers(
        [weak, store, kind, deviceGroup](const std::shared_ptr<VideoParams>& saved) {
            if (!saved) return;
            // Filing comes before the lock, so the preset is stored even when the page no longer
            // exists; only the refresh and the report need the page.
            const bool stored = fileCreated(kind, *store, saved, deviceGroup);
            const auto self = weak.lock();
            if (!self) return;
            // The user may have picked another format in the editor: the page follows it.
            if (stored && kind != ConfigPageKind::Device) self->selectType_ = saved->formatType.value_or(QString());
            // Runs on failure too, so that the rows match the lists that were put back.
            self->reloadData();
            if (!stored) self->reportSaveFailed();
        },
        [weak] {
            if (const auto self = weak.lock()) self->editorClosed();
        });
}

// Shares the open and close steps with create, but saving changes the existing preset in place and
// files nothing new. The save handler holds the preset strongly, so it stays valid even if its row
// is removed meanwhile.
void ConfigPageController::edit(const std::shared_ptr<VideoParams>& preset)
{
    if (!preset) return;
    reportEditing(true);
    openEditor(preset, false);
    const std::weak_ptr<ConfigPageController> weak = weak_from_this();
    VideoParamsManager* store = &store_;
    editor_->setHandlers(
        [weak, store, preset](const std::shared_ptr<VideoParams>& copy) {
            if (!copy) return;
            // The store's object takes over the edited copy's values and is written at once; when the write
            // fails it keeps the values that are stored.
            const QVariantMap before = preset->info();
            // Copying the values into the same object keeps its identity, so every holder of the
            // pointer sees the edit and no group list has to change.
            preset->updateWithInfo(copy->info());
            const bool stored = store->saveData();
            if (!stored) preset->updateWithInfo(before);
            const auto self = weak.lock();
            if (!self) return;
            self->reloadData();
            if (!stored) self->reportSaveFailed();
        },
        [weak] {
            if (const auto self = weak.lock()) self->editorClosed();
        });
}

// Creating, and any opening from the Device page, uses height 677. Editing a Video or Audio preset
// uses 641, or 481 when supportAudio is false.
void ConfigPageController::openEditor(const std::shared_ptr<VideoParams>& preset, bool createMode)
{
    int height = kCreateHeight;
    if (!createMode && kind_ != ConfigPageKind::Device)
        height = preset->supportAudio ? kEditHeight : kEditHeightWithoutAudio;
    editor_->open(preset, createMode, height);
    editorOpen_ = true;
}

// Reached from the editor's dismiss handler, or from removeSubViews when that handler did not run.
// The flag is cleared before reporting, so a listener that asks already sees the editor as closed.
void ConfigPageController::editorClosed()
{
    editorOpen_ = false;
    reportEditing(false);
}

// Does nothing for a null preset or on the Device page. The rows are reloaded whether or not the
// save worked.
void ConfigPageController::remove(const std::shared_ptr<VideoParams>& preset)
{
    if (!preset || kind_ == ConfigPageKind::Device) return;
    const SavedItems before = itemsOf(groupsOf(kind_, store_));
    if (kind_ == ConfigPageKind::Audio) {
        store_.removeAudioParams(preset);
    } else {
        for (const auto& group : store_.formatTypes()) {
            if (group->name != selectType_) continue;
            auto& items = group->items;
            // Matches by pointer, so the preset passed in must be the store's own object, as the
            // entries of presets() are; an equal copy would remove nothing.
            items.erase(std::remove(items.begin(), items.end(), preset), items.end());
            break;
        }
        store_.saveData();
    }
    // Both branches are judged by the store's last error, where an empty text means the save went
    // through.
    const bool stored = store_.lastSaveError().isEmpty();
    if (!stored) putBack(before);
    reloadData();
    if (!stored) reportSaveFailed();
}

void ConfigPageController::showEditingWindow()
{
    if (editorOpen_) editor_->raise();
}

void ConfigPageController::removeSubViews()
{
    // Without an open editor there is nothing to end, so no false is reported, and repeated calls
    // do no harm.
    if (!editorOpen_) return;
    // Closing runs the editor's dismiss handler, which ends the editing; a port that does not is made up for.
    editor_->close();
    if (editorOpen_) editorClosed();
}
