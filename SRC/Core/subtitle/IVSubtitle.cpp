/*
 * Holds what every subtitle document can do whatever its format: choosing a reader by file
 * extension, finding a cue by time, and turning the cues into another format. The conversions
 * build a new document with new cues of the target class, while the string writers go straight
 * from the cue list to text. All of them read the list through cues(), so a document without a
 * list behaves like one with an empty list.
 */
#include "subtitle/IVSubtitle.h"

#include <QFileInfo>

#include "subtitle/IVSubtitleASS.h"
#include "subtitle/IVSubtitleASSAegisubProjectGarbage.h"
#include "subtitle/IVSubtitleASSScriptInfo.h"
#include "subtitle/IVSubtitleASSStyles.h"
#include "subtitle/IVSubtitleItemASS.h"
#include "subtitle/IVSubtitleItemLRC.h"
#include "subtitle/IVSubtitleItemSRT.h"
#include "subtitle/IVSubtitleLyric.h"
#include "subtitle/IVSubtitleLyricInfo.h"
#include "subtitle/IVSubtitleSRT.h"

namespace {

// Copies just the fields common to all formats into new items, so styling held by a derived cue
// class is not carried over, and later edits to the result do not reach the source. The list must
// not hold null pointers, since each entry is dereferenced.
template <class Item>
std::shared_ptr<IVSubtitleItemList> convertedCues(const IVSubtitleItemList& cues)
{
    auto list = std::make_shared<IVSubtitleItemList>();
    list->reserve(cues.size());
    for (const auto& cue : cues) {
        auto item = std::make_shared<Item>();
        item->layer = cue->layer;
        item->start = cue->start;
        item->end = cue->end;
        item->text = cue->text;
        item->subText = cue->subText;
        list->append(std::move(item));
    }
    return list;
}

} // namespace

std::shared_ptr<IVSubtitle> IVSubtitle::subtitleInfoWithFilePath(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    // suffix() is the part after the last dot, so "song.en.srt" gives "srt".
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QLatin1String("lrc") || suffix == QLatin1String("lrcx"))
        return IVSubtitleLyric::subtitleInfoWithLRCFilePath(path);
    if (suffix == QLatin1String("srt")) return IVSubtitleSRT::subtitleInfoWithSRTFilePath(path);
    if (suffix == QLatin1String("ass") || suffix == QLatin1String("ssa"))
        return IVSubtitleASS::subtitleInfoWithASSFilePath(path);
    return nullptr;
}

const IVSubtitleItemList& IVSubtitle::cues() const
{
    // Gives the returned reference something to refer to while items_ is null. Otherwise the
    // reference points into items_, so do not keep it across setItems().
    static const IVSubtitleItemList kEmpty;
    return items_ ? *items_ : kEmpty;
}

double IVSubtitle::lastCueEnd() const
{
    // Last in list order, not the largest end: cues ending at 10 and then at 8 give 8.
    const IVSubtitleItemList& list = cues();
    return list.isEmpty() ? 0 : list.last()->end;
}

std::shared_ptr<IVSubtitleItem> IVSubtitle::itemForTime(float time) const
{
    const double t = time;
    // A plain scan, because nothing here keeps the list sorted. Both ends count, so with cues 1 to
    // 2 and 2 to 3 a time of 2 gives the first.
    for (const auto& cue : cues())
        if (cue->start <= t && cue->end >= t) return cue;
    return nullptr;
}

std::shared_ptr<IVSubtitle> IVSubtitle::subtitleForType(qint32 type)
{
    switch (type) {
    case kIVSubtitleTypeLRC: return lrcSubtitle();
    case kIVSubtitleTypeSRT: return srtSubtitle();
    case kIVSubtitleTypeASS: return assSubtitle();
    // Null when the document is not held by a shared_ptr.
    default: return weak_from_this().lock();
    }
}

QString IVSubtitle::stringForType(qint32 type) const
{
    switch (type) {
    case kIVSubtitleTypeASS: return assString();
    case kIVSubtitleTypeSRT: return srtString();
    case kIVSubtitleTypeLRC: return lrcString();
    default: return string();
    }
}

QByteArray IVSubtitle::dataForType(qint32 type) const
{
    switch (type) {
    case kIVSubtitleTypeASS: return assData();
    case kIVSubtitleTypeSRT: return srtData();
    case kIVSubtitleTypeLRC: return lrcData();
    default: return data();
    }
}

std::shared_ptr<IVSubtitleASS> IVSubtitle::assSubtitle()
{
    // The class is tested rather than type_, which setType() can change freely.
    if (auto self = std::dynamic_pointer_cast<IVSubtitleASS>(weak_from_this().lock())) return self;
    auto doc = std::make_shared<IVSubtitleASS>();
    doc->setTitle(title_);
    auto info = std::make_shared<IVSubtitleASSScriptInfo>();
    // Taken from the source's cues, as doc has none until setItems() below.
    info->timer = lastCueEnd();
    doc->setScriptInfo(info);
    doc->setApgInfo(std::make_shared<IVSubtitleASSAegisubProjectGarbage>());
    doc->setStylesInfo(std::make_shared<IVSubtitleASSStyles>());
    doc->setItems(convertedCues<IVSubtitleItemASS>(cues()));
    return doc;
}

std::shared_ptr<IVSubtitleSRT> IVSubtitle::srtSubtitle()
{
    if (auto self = std::dynamic_pointer_cast<IVSubtitleSRT>(weak_from_this().lock())) return self;
    auto doc = std::make_shared<IVSubtitleSRT>();
    doc->setTitle(title_);
    doc->setItems(convertedCues<IVSubtitleItemSRT>(cues()));
    return doc;
}

std::shared_ptr<IVSubtitleLyric> IVSubtitle::lrcSubtitle()
{
    if (auto self = std::dynamic_pointer_cast<IVSubtitleLyric>(weak_from_this().lock())) return self;
    auto doc = std::make_shared<IVSubtitleLyric>();
    auto info = std::make_shared<IVSubtitleLyricInfo>();
    info->ti = title_;
    doc->setTitleInfo(info);
    doc->setTitle(title_);
    doc->setItems(convertedCues<IVSubtitleItemLRC>(cues()));
    return doc;
}

// Works from the cues alone, so the title is not written, unlike in assSubtitle(), which hands it
// to the new document.
QString IVSubtitle::assString() const
{
    return IVSubtitleASS::genericASSString(cues());
}

QString IVSubtitle::srtString() const
{
    return IVSubtitleSRT::srtStringForItems(cues());
}

QString IVSubtitle::lrcString() const
{
    IVSubtitleLyricInfo header;
    header.ti = title_;
    return IVSubtitleLyric::lrcStringForItems(&header, cues());
}
