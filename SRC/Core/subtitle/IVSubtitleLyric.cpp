/*
 * Reads lyric text into a header and a list of cues, and writes both back as text. File and byte
 * input meet in decodeText(), which installs a new header and list and has readLines() fill them
 * line by line. A cue's end is known only once the next timed line is read, so each cue starts out
 * endless and is closed by its successor. The writer is static and works on whatever header and
 * cues it is given.
 */
#include "subtitle/IVSubtitleLyric.h"

#include "subtitle/IVSubtitleItemLRC.h"
#include "subtitle/IVSubtitleTextDetail.h"

using namespace subtitle_detail;

namespace {

// "mm:ss.xx": whole minutes with at least two digits, the rest with two decimals; a rest that rounds up to
// 60.00 moves into the minutes.
QString lyricTime(double seconds)
{
    const double t = writableTime(seconds);
    qint64 minutes = static_cast<qint64>(t / 60);
    QString rest = fixed(t - static_cast<double>(minutes) * 60, 2);
    // 119.996 s splits into 1 minute and 59.996, which rounds to "60.00". The carry turns that
    // into "02:00.00".
    if (rest.startsWith(QLatin1String("60."))) {
        ++minutes;
        rest = QStringLiteral("00.00");
    }
    // 65.5 s leaves the rest "5.50", one character short of five, and becomes "01:05.50".
    if (rest.size() < 5) rest.prepend(QString(5 - rest.size(), u'0'));
    return padded(minutes, 2) + u':' + rest;
}

struct Tag {
    QLatin1String key;
    std::optional<QString> IVSubtitleLyricInfo::*field; // null for the offset
};

} // namespace

std::shared_ptr<IVSubtitleLyric> IVSubtitleLyric::subtitleInfoWithLRCFilePath(const QString& path)
{
    return initWithLRCFilePath(path);
}

std::shared_ptr<IVSubtitleLyric> IVSubtitleLyric::initWithLRCFilePath(const QString& path)
{
    auto doc = std::make_shared<IVSubtitleLyric>();
    doc->lrcFilePath_ = path;
    doc->decodeLRC();
    return doc;
}

void IVSubtitleLyric::decodeLRC()
{
    decodeText(readFileText(lrcFilePath_, TextEncoding::Utf8));
}

void IVSubtitleLyric::decodeLRCData(const QByteArray& bytes)
{
    decodeText(decodeUtf8(bytes));
}

void IVSubtitleLyric::decodeText(const std::optional<QString>& text)
{
    title_ = QString(QLatin1String(""));
    // readLines() writes straight into these two objects, so they must exist before it runs. Being
    // new ones, they leave a list or header that a caller still holds untouched.
    items_ = std::make_shared<IVSubtitleItemList>();
    titleInfo_ = std::make_shared<IVSubtitleLyricInfo>();
    if (!text || !readLines(*text)) {
        // Unreadable: no cues and a header without encoding.
        items_ = std::make_shared<IVSubtitleItemList>();
        titleInfo_ = std::make_shared<IVSubtitleLyricInfo>();
        titleInfo_->encoding.reset();
    }
}

bool IVSubtitleLyric::readLines(QStringView text)
{
    IVSubtitleLyricInfo& header = *titleInfo_;
    LineSplitter lines(text);
    QStringView line;
    // The first line is taken as the encoding name whatever it holds. Tags and cues are looked for
    // from the second line on.
    lines.next(&line);
    header.encoding = line.toString();

    static const Tag kTags[] = {{QLatin1String("ti:"), &IVSubtitleLyricInfo::ti},
                                {QLatin1String("ar:"), &IVSubtitleLyricInfo::ar},
                                {QLatin1String("al:"), &IVSubtitleLyricInfo::al},
                                {QLatin1String("by:"), &IVSubtitleLyricInfo::by},
                                {QLatin1String("offset:"), nullptr}};
    // Points to the cue added last. The list owns that cue, so the pointer stays valid while the
    // list grows.
    IVSubtitleItem* previous = nullptr;
    while (lines.next(&line)) {
        const qsizetype close = line.indexOf(u']');
        // A line without "]" is neither tag nor cue. This also passes over the "offset=" trailer
        // that lrcStringForItems() writes.
        if (close < 0) continue;
        // A tag counts only when its name stands before the first "]": "[00:10.00]Baby: come" is a lyric line.
        bool isTag = false;
        for (const Tag& tag : kTags) {
            const qsizetype at = line.left(close).indexOf(tag.key);
            if (at < 0 || at + tag.key.size() > close) continue;
            // In "[ti:Song]" the key is at 1 and the bracket at 8, so the value is the 4
            // characters from position 4, "Song".
            const QStringView value = line.mid(at + tag.key.size(), close - at - tag.key.size());
            if (tag.field) header.*tag.field = value.toString();
            else header.offset = floatValue(value);
            isTag = true;
            break;
        }
        if (isTag) continue;
        // Stopping here leaves the cues read so far in the list, and decodeText() then discards
        // them together with the header.
        if (!roomForCue(items_->size(), lrcFilePath_)) return false;
        // "[00:10.00]" closes at 9, so the 8 characters "00:10.00" are read as the time. With
        // nothing between the brackets an empty text is passed.
        const double start = timeValue(close > 1 ? line.mid(1, close - 1) : QStringView());
        if (previous) previous->end = start;
        auto item = std::make_shared<IVSubtitleItemLRC>();
        item->start = start;
        item->end = kEndless;
        item->text = line.mid(close + 1).toString();
        // The pointer is taken before the move below, which leaves `item` null.
        previous = item.get();
        items_->append(std::move(item));
    }
    return true;
}

QString IVSubtitleLyric::lrcStringForItems(const IVSubtitleLyricInfo* header, const IVSubtitleItemList& items)
{
    const IVSubtitleLyricInfo none{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0};
    const IVSubtitleLyricInfo& h = header ? *header : none;
    const QString offset = fixed(h.offset, 0);
    // The encoding line is never left blank: without a header, or with an absent encoding, it says
    // "utf8".
    QString out = h.encoding.value_or(QStringLiteral("utf8")) + u'\n';
    out += QStringLiteral("[ti:") + h.ti.value_or(QString()) + QStringLiteral("]\n");
    out += QStringLiteral("[ar:") + h.ar.value_or(QString()) + QStringLiteral("]\n");
    out += QStringLiteral("[al:") + h.al.value_or(QString()) + QStringLiteral("]\n");
    out += QStringLiteral("[by:") + h.by.value_or(QString()) + QStringLiteral("]\n");
    out += QStringLiteral("[offset:") + offset + QStringLiteral("]\n");
    // Only the start and the first line of a cue are written. Its end is implied by the next
    // line's time.
    for (const auto& cue : items) out += u'[' + lyricTime(cue->start) + u']' + cue->text + u'\n';
    out += QStringLiteral("\noffset=") + offset + u'\n';
    return out;
}
