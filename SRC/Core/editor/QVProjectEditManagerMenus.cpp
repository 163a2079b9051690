// The contents of the timeline's contextual menus and the action codes of their titles. Titles are the
// untranslated texts; the application translates them for display and hands its translator back here to
// match a clicked title.
#include "Core/editor/QVProjectEditManager.h"

#include <QFileInfo>

#include "Core/editor/QVMenuItemDict.h"
#include "model/QVAnimation.h"
#include "model/QVFilterSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceInfo.h"
#include "model/QVSourceMultiSelectManager.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"
#include "model/QVVideoSource.h"

namespace {

// Ties an untranslated menu title to the code its click reports. The click is matched by title
// text alone, so a title used in a menu builder below must be spelled exactly as in its table, or
// the click finds no code.
struct TitleCode {
    const char* title;
    qint64 code;
};

// Titles that toggle share one code: "Hide Clip" and "Show Clip" both give 11, "Remove Link" and
// "Add Link" both give 15, so the receiver has to read the clip's state to know which way to go.
// "Media Missing" has no row because it is only a disabled label.
constexpr TitleCode kSourceCodes[] = {
    {"Delete Clip", QVProjectEditManager::kSourceMenuDelete},
    {"Copy", QVProjectEditManager::kSourceMenuCopy},
    {"Cut", QVProjectEditManager::kSourceMenuCut},
    {"Paste", QVProjectEditManager::kSourceMenuPaste},
    {"Split", QVProjectEditManager::kSourceMenuSplit},
    {"Remove Animation", QVProjectEditManager::kSourceMenuRemoveAnimation},
    {"Remove Transition", QVProjectEditManager::kSourceMenuRemoveTransition},
    {"Remove Filter", QVProjectEditManager::kSourceMenuRemoveFilter},
    {"Separate Video and Audio", QVProjectEditManager::kSourceMenuSeparate},
    {"Delete Key Frame", QVProjectEditManager::kSourceMenuDeleteKeyFrame},
    {"Hide Clip", QVProjectEditManager::kSourceMenuHide},
    {"Show Clip", QVProjectEditManager::kSourceMenuHide},
    {"Clip Info", QVProjectEditManager::kSourceMenuInfo},
    {"Edit Clip", 13},
    {"Mark In & Out", 14},
    {"Remove Link", QVProjectEditManager::kSourceMenuLink},
    {"Add Link", QVProjectEditManager::kSourceMenuLink},
    {"Locate File...", QVProjectEditManager::kSourceMenuLocate},
};

using enum QVProjectEditManager::TrackMenuCode;

// These codes overlap in value with the clip menu's but mean other things: "Paste" is 10 here and
// 4 there. A code therefore makes sense only together with the menu it came from.
constexpr TitleCode kTrackCodes[] = {
    {"Add Video Track", kAddVideoTrack},
    {"Add Audio Track", kAddAudioTrack},
    {"Add Above The Current Track", kAddAbove},
    {"Add Below The Current Track", kAddBelow},
    {"Move Up", kMoveUp},
    {"Move Down", kMoveDown},
    {"Delete Track", kDeleteTrack},
    {"Delete Empty Track", kDeleteEmptyTrack},
    {"Paste", kPaste},
};

// Scans the table in order and returns the first match, so if a translation gives two titles the
// same text, the earlier row wins.
template <size_t N>
qint64 codeOf(const TitleCode (&table)[N], const QString& title, const QVProjectEditManager::Localizer& localizer)
{
    for (const auto& entry : table) {
        const QString english = QString::fromUtf8(entry.title);
        // An empty localizer compares with the English text. Otherwise it must translate just as
        // the displayed menu did, or no row matches.
        if (title == (localizer ? localizer(english) : english)) return entry.code;
    }
    // No row uses 0, which keeps it free to mean "no such title".
    return 0;
}

QVariantMap item(const char* title, bool enabled = true)
{
    return QVMenuItemDict::itemWithTitle(QString::fromUtf8(title), enabled,
                                         QVProjectEditManager::kMenuItemActionType);
}

// Drops empty groups, so a clip with no effects to remove doesn't leave a separator with nothing
// behind it.
void addGroup(QVProjectEditManager::MenuGroups& groups, const QList<QVariantMap>& group)
{
    if (!group.isEmpty()) groups.append(group);
}

bool isMediaType(qint32 type)
{
    return type == QVSource::kSourceTypeVideo || type == QVSource::kSourceTypeAudio ||
           type == QVSource::kSourceTypeImage;
}

} // namespace

bool QVProjectEditManager::isCanShowSourceMenuWithSource(const std::shared_ptr<QVSource>& source) const
{
    return source != nullptr;
}

bool QVProjectEditManager::isMediaMissing(const QVSource& source)
{
    // The type is tested first, so a text clip, for example, never counts as missing and costs no
    // file lookup. A link whose target is gone counts as missing too.
    return isMediaType(source.sourceType()) && !QFileInfo::exists(source.filePath());
}

QVProjectEditManager::MenuGroups QVProjectEditManager::sourceMenuItemsWithSource(
    const std::shared_ptr<QVSource>& source) const
{
    const auto selection = QVSourceMultiSelectManager::sourceMultiSelectManager();
    // The count is that of the shared selection, whether or not the clicked clip belongs to it, so
    // it can be 0.
    return sourceMenuItemsWithSource(source, selection->currentSelectSources().size());
}

// The count picks the form of the menu: two or more give a short menu of actions that suit several
// clips, exactly one adds "Split" and possibly "Edit Clip", and 0 gives the single clip menu
// without those two. A null clip gives no groups.
QVProjectEditManager::MenuGroups QVProjectEditManager::sourceMenuItemsWithSource(
    const std::shared_ptr<QVSource>& source, qint64 n) const
{
    MenuGroups groups;
    if (!source) return groups;
    const qint32 type = source->sourceType();
    // Tested before the count, so a clip with missing media gets this menu even within a multiple
    // selection.
    if (isMediaMissing(*source)) {
        // Nothing of the clip can be shown or edited but where its media is.
        addGroup(groups, {item("Media Missing", false)});
        addGroup(groups, {item("Locate File...", !isSourceLocked(*source))});
        addGroup(groups, {item("Delete Clip", !isSourceLocked(*source))});
        return groups;
    }
    // A clip of a locked track offers what leaves it as it is (copy, link, facts); every edit is disabled.
    const bool editable = !isSourceLocked(*source);
    // Linking takes at least two clips, so with one selected the item is shown disabled. The
    // wording follows the clicked clip alone, not the rest of the selection.
    const QVariantMap link = item(source->isLink() ? "Remove Link" : "Add Link", n >= 2);
    const QVariantMap hide = item(source->hidden() ? "Show Clip" : "Hide Clip", editable);
    const QList<QVariantMap> clipboard{item("Copy"), item("Cut", editable),
                                       item("Paste", editable && !clipboardSources_.isEmpty())};
    if (n >= 2) {
        addGroup(groups, clipboard);
        addGroup(groups, {link, hide});
        addGroup(groups, {item("Delete Clip", editable)});
        return groups;
    }
    if (n == 1) {
        const auto current = project();
        const double now = current ? static_cast<double>(current->currentTime()) : 0;
        // Both bounds are strict because a cut at an edge would leave a piece of no length. For a
        // clip from 2 to 6, a current time of 4 enables the item, while 2 or 6 disables it.
        addGroup(groups, {item("Split", editable && source->startTime() < now && now < source->endTime())});
        // The editor has no clip editing window: the item is shown disabled.
        if (isMediaType(type) || type == QVSource::kSourceTypeText) addGroup(groups, {item("Edit Clip", false)});
    }
    addGroup(groups, clipboard);

    QList<QVariantMap> clipGroup;
    // Nor an in and out marking view.
    if (type == QVSource::kSourceTypeVideo) {
        const auto* video = dynamic_cast<const QVVideoSource*>(source.get());
        // The item needs a clip with audio that has not been separated yet. The suffix is
        // lowercased first, so "a.MKV" is refused like "a.mkv".
        const bool separate = source->info()->isContainAudio() && !(video && video->isSeparateAudio()) &&
                              QFileInfo(source->filePath()).suffix().toLower() != QStringLiteral("mkv");
        clipGroup << item("Mark In & Out", false) << item("Separate Video and Audio", editable && separate);
    } else if (type == QVSource::kSourceTypeAudio) {
        clipGroup << item("Mark In & Out", false);
    }
    clipGroup << link << hide;
    addGroup(groups, clipGroup);

    // Effect items are left out when there is nothing to remove, unlike the items above, which
    // stay visible but disabled.
    if (source->isClipSource()) {
        QList<QVariantMap> effects;
        if (source->animation()->animationType() != 0) effects << item("Remove Animation", editable);
        const auto transitions = source->transitionParameter();
        const auto head = transitions->headTransition();
        const auto tail = transitions->tailTransition();
        // One item covers both ends: a nonzero type at either the head or the tail is enough.
        if ((head && head->transitionType() != 0) || (tail && tail->transitionType() != 0))
            effects << item("Remove Transition", editable);
        const auto filters = source->renderParameter()->filters();
        // Only the first filter decides; a first filter of type 0 hides the item whatever follows
        // it.
        if (!filters.isEmpty() && filters.first() && filters.first()->filterType() != 0)
            effects << item("Remove Filter", editable);
        addGroup(groups, effects);
    }
    // Stands outside the effects block, so clips that are not clip sources get the item as well
    // when they have key frames.
    if (!source->keyFramesParameter()->keyframePoints().isEmpty())
        addGroup(groups, {item("Delete Key Frame", editable)});

    QList<QVariantMap> last{item("Delete Clip", editable)};
    if (type == QVSource::kSourceTypeVideo || type == QVSource::kSourceTypeAudio ||
        (type == QVSource::kSourceTypeImage && source->subType() == 1))
        last << item("Clip Info");
    addGroup(groups, last);
    return groups;
}

void QVProjectEditManager::sourceViewRightMouseDown(const std::optional<QVariantMap>& itemDict,
                                                    const std::shared_ptr<QVSource>& source,
                                                    const std::shared_ptr<const QMouseEvent>& event,
                                                    const SourceMenuCompletion& completed,
                                                    const Localizer& localizer) const
{
    // A missing item or unknown title still completes with success true and code 0, so the
    // receiver must test the code, not the flag.
    const qint64 code = itemDict ? sourceActionCodeWithTitle(QVMenuItemDict::title(*itemDict), localizer) : 0;
    if (completed) completed(true, source, code, event);
}

qint64 QVProjectEditManager::sourceActionCodeWithTitle(const QString& title, const Localizer& localizer)
{
    return codeOf(kSourceCodes, title, localizer);
}

QVProjectEditManager::MenuGroups QVProjectEditManager::trackCellMenuItemsWithTrackItem(
    const std::shared_ptr<QVTrackItem>& track, bool isTrackView, const QVSourceList& pasteSources) const
{
    MenuGroups groups;
    if (!track) return groups;
    const auto current = project();
    const QVTrackList tracks = current ? current->tracks() : QVTrackList();
    if (isTrackView) {
        // Two or more clips enable Paste without a type check; only a lone clip is compared with
        // this track.
        bool paste = pasteSources.size() >= 2;
        if (pasteSources.size() == 1 && pasteSources.first()) {
            const qint64 index = pasteSources.first()->trackIndex();
            // The type is read from the track now at the clip's stored index. With three tracks,
            // an index of 3 is out of range and leaves Paste disabled.
            paste = index >= 0 && index < tracks.size() && tracks[index]->trackType() == track->trackType();
        }
        addGroup(groups, {item("Paste", paste)});
    }
    // The limit is per track type and both items add a track of the clicked one's type, so one
    // answer serves both.
    const bool canAdd = isCanAddTrack(track->trackType());
    addGroup(groups, {item("Add Above The Current Track", canAdd), item("Add Below The Current Track", canAdd)});
    addGroup(groups, {item("Move Up", isCanMoveUp(track)), item("Move Down", isCanMoveDown(track))});
    addGroup(groups, {item("Delete Track", isCanDelete(track)), item("Delete Empty Track", isCanDeleteEmptyTrack(track))});
    return groups;
}

QVProjectEditManager::MenuGroups QVProjectEditManager::trackMenuItems() const
{
    return {{item("Add Video Track", isCanAddTrack(QVTrackItem::kTrackTypeVideo)),
             item("Add Audio Track", isCanAddTrack(QVTrackItem::kTrackTypeAudio))}};
}

// Turns a clicked title into a code and a track record describing the request. It changes nothing
// in the project; the receiver of the completion has to carry the request out.
void QVProjectEditManager::trackHandleWithType(const QString& title, const std::shared_ptr<QVTrackItem>& track,
                                               const std::shared_ptr<const QMouseEvent>& event,
                                               const TrackMenuCompletion& completed,
                                               const Localizer& localizer) const
{
    const qint64 code = codeOf(kTrackCodes, title, localizer);
    if (code == 0) return;
    const auto current = project();
    const QVTrackList tracks = current ? current->tracks() : QVTrackList();
    auto record = QVTrackItem::create();
    // Shares the record, so what the cases below set on it reaches the receiver. Only "Delete
    // Track" hands over something else.
    std::shared_ptr<QVTrackItem> handed = record;
    // Lists the codes that work without a track. Any other code is refused on a null track, which
    // is what lets the cases below use it unchecked.
    const bool needsTrack = code != kAddVideoTrack && code != kAddAudioTrack && code != kDeleteEmptyTrack;
    if (needsTrack && !track) return;
    const qint64 index = track ? track->trackIndex() : 0;
    // Gives -1 outside the list, which equals neither the video nor the audio type, so a missing
    // neighbour never allows a move.
    const auto typeAt = [&](qint64 p) { return p >= 0 && p < tracks.size() ? tracks[p]->trackType() : -1; };
    switch (code) {
    // A new video track goes to the end of the list and a new audio track to the front: with three
    // tracks, to index 3 and index 0.
    case kAddVideoTrack:
        record->setTrackType(QVTrackItem::kTrackTypeVideo);
        record->setTrackIndex(tracks.size());
        break;
    case kAddAudioTrack:
        record->setTrackType(QVTrackItem::kTrackTypeAudio);
        record->setTrackIndex(0);
        break;
    // A higher index is further up. For a clicked track at 2, above is 3 and below is 2, the
    // clicked track's own place.
    case kAddAbove:
        record->setTrackType(track->trackType());
        record->setTrackIndex(index + 1);
        break;
    case kAddBelow:
        record->setTrackType(track->trackType());
        record->setTrackIndex(index);
        break;
    // A track only swaps with a neighbour of its own type. With audio, video, video, the track at
    // 1 may move up but not down. The record carries the present index, not the target, so the
    // receiver takes the direction from the code.
    case kMoveUp:
        if (!(index + 1 < tracks.size() && typeAt(index + 1) == track->trackType())) return;
        record->setTrackIndex(index);
        break;
    case kMoveDown:
        if (!(index > 0 && typeAt(index - 1) == track->trackType())) return;
        record->setTrackIndex(index);
        break;
    case kDeleteTrack:
        if (!isCanDelete(track)) return;
        handed = track;
        break;
    case kPaste:
        record->setTrackIndex(index);
        break;
    // Only "Delete Empty Track" arrives here; its record stays as created, since the request
    // concerns no particular track.
    default:
        break;
    }
    if (completed) completed(true, handed, code, event);
}
