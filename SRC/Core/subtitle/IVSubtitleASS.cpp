/*
 * Reads ASS text into script information, styles and styled cues, and writes them back as text. A
 * whole file goes through readSections() and formatKeys(), then through itemFromEventLine() for
 * its dialogue lines. Text that arrives in parts takes the same path in two steps:
 * appendHeadInfoWithString() must come first, because it leaves in keys_ the field names that
 * appendItemWithString() needs. Writing joins header() with one stringForItem() line per cue,
 * while genericASSString() writes cues of any class under default header sections without a
 * document.
 */
#include "subtitle/IVSubtitleASS.h"

#include <algorithm>
#include <cmath>

#include <QHash>

#include "subtitle/IVSubtitleASSAegisubProjectGarbage.h"
#include "subtitle/IVSubtitleASSScriptInfo.h"
#include "subtitle/IVSubtitleASSStyles.h"
#include "subtitle/IVSubtitleItemASS.h"
#include "subtitle/IVSubtitleTextDetail.h"

using namespace subtitle_detail;

namespace {

// The trailing space belongs to the match, and the length is also where itemFromEventLine() starts
// cutting fields.
const QLatin1String kDialogue("Dialogue: ");
// The column order must match the order in which eventPrefix(), stringForItem() and
// genericASSString() write their values. The string has no final line end; assString() and
// genericASSString() add it.
const QLatin1String kEventsFormat(
    "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text");

// "h:mm:ss.mmm": three digits of milliseconds, cut from the single-precision remainder.
QString assTime(double seconds)
{
    // For example, 3725.5 seconds becomes "1:02:05.500".
    const ClockTime c = truncatedClockTime(seconds);
    return QString::number(c.hours) + u':' + padded(c.minutes, 2) + u':' + padded(c.seconds, 2) + u'.'
           + padded(c.milliseconds, 3);
}

// Writes the first three columns and the comma after them, so the caller goes on with the style.
QString eventPrefix(const IVSubtitleItem& item)
{
    // The layer is written as a signed number, so a layer read from "-1" is written as -1 again.
    return kDialogue + QString::number(static_cast<qint64>(item.layer)) + u',' + assTime(item.start) + u','
           + assTime(item.end) + u',';
}

// The override state of one text line while its blocks are read.
struct LineStyling {
    QString text;
    // Unset means that no "\fn" tag was seen, and the line then gets a null font.
    std::optional<QString> fontName;
    // Kept as text until the font is made, because the size tag may come before or after the name
    // tag.
    QString sizeText;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // Stays an invalid QColor without a colour tag, and tags() then writes no colour.
    QColor color;
};

// "\b0" is looked for before "\b1": a block holding both clears the flag.
void applyFlag(QStringView block, QLatin1String off, QLatin1String on, bool* flag)
{
    if (block.contains(off)) *flag = false;
    else if (block.contains(on)) *flag = true;
}

// Lays one block's tags over the state so far. A tag the block lacks leaves the earlier value, so
// the last block to set something decides it for the whole line.
void applyBlock(QStringView block, LineStyling* s)
{
    qsizetype at = block.indexOf(QLatin1String("\\fn"));
    if (at >= 0) {
        // The name runs to the next backslash or the end of the block, so it may contain spaces:
        // "\fnTimes New Roman\b1" gives "Times New Roman".
        QStringView name = block.mid(at + 3);
        const qsizetype slash = name.indexOf(u'\\');
        if (slash >= 0) name.truncate(slash);
        s->fontName = name.toString();
    }
    at = block.indexOf(QLatin1String("\\fs"));
    if (at >= 0) s->sizeText = block.mid(at + 3).toString();
    applyFlag(block, QLatin1String("\\b0"), QLatin1String("\\b1"), &s->bold);
    applyFlag(block, QLatin1String("\\i0"), QLatin1String("\\i1"), &s->italic);
    applyFlag(block, QLatin1String("\\u0"), QLatin1String("\\u1"), &s->underline);
    at = block.indexOf(QLatin1String("\\c&H"));
    if (at >= 0) {
        // Skips the four characters of the tag and stops at the closing ampersand: "\c&H00FF00&"
        // leaves "00FF00".
        QStringView colour = block.mid(at + 4);
        const qsizetype amp = colour.indexOf(u'&');
        if (amp >= 0) colour.truncate(amp);
        s->color = IVSubtitleASSStyles::colorWithHexString(colour.toString());
    }
}

LineStyling readLine(QStringView piece)
{
    LineStyling s;
    // Each fragment after a brace starts with a block. "{\b1}Hi{\i1} you" splits into an empty
    // fragment, "\b1}Hi" and "\i1} you", which gives the text "Hi you" with bold and italic both
    // set.
    for (const QStringView fragment : piece.split(u'{')) {
        const qsizetype close = fragment.indexOf(u'}');
        if (close < 0) {
            s.text += fragment;
            continue;
        }
        applyBlock(fragment.left(close), &s);
        s.text += fragment.mid(close + 1);
    }
    return s;
}

// Fonts already looked up while one text is read, by tag name and bold and italic flags: a file names a
// handful of fonts in many lines, and each lookup goes through every installed face.
class FontCache {
public:
    // Entries kept at most; later names are looked up each time.
    static constexpr qsizetype kMaxEntries = 256;

    IVFont font(const LineStyling& s);

private:
    QHash<QString, IVFont> fonts_;
};

// The font of a line: the family member matching the bold and italic tags when one is set, else the tag's
// name; null without a "\fn" tag or when the name is not installed.
IVFont lineFont(const LineStyling& s)
{
    if (!s.fontName) return {};
    QString name = *s.fontName;
    if (s.bold || s.italic) {
        // Both words must agree with the flags: with bold alone set, "Bold" matches and "Bold
        // Italic" does not. When no member matches, the name from the tag is looked up as it
        // stands.
        for (const IVFontMember& m : IVFontDatabase::fontNamesWithFamilyName(name)) {
            if (m.styleName.contains(QLatin1String("Bold")) == s.bold
                && m.styleName.contains(QLatin1String("Italic")) == s.italic) {
                name = m.fontName;
                break;
            }
        }
    }
    return IVFontDatabase::fontWithName(name, floatValue(s.sizeText));
}

IVFont FontCache::font(const LineStyling& s)
{
    if (!s.fontName) return {};
    // The size is left out of the key because a hit is given the current line's size: bold Arial
    // is stored once, as "Arial/b-", for all its sizes.
    const QString key = *s.fontName + u'/' + QLatin1Char(s.bold ? 'b' : '-') + QLatin1Char(s.italic ? 'i' : '-');
    const auto found = fonts_.constFind(key);
    if (found != fonts_.constEnd()) return found->withPointSize(floatValue(s.sizeText));
    IVFont font = lineFont(s);
    // Null results are stored too, so a name that is not installed is searched for once rather
    // than on each line. Nothing is evicted when the cache is full.
    if (fonts_.size() < kMaxEntries) fonts_.insert(key, font);
    return font;
}

// The text before the first "\N" fills the main line and the piece after it the second line. Each
// piece starts from a fresh LineStyling, so tags do not carry over the break; stringForItem()
// accordingly writes tags for both lines.
void applyText(QStringView field, IVSubtitleItemASS* item, FontCache* fonts)
{
    const QList<QStringView> pieces = field.split(QStringLiteral("\\N"));
    const LineStyling first = readLine(pieces.at(0));
    item->text = first.text;
    item->setTextFont(fonts->font(first));
    item->bold = first.bold;
    item->italic = first.italic;
    item->underline = first.underline;
    item->textColor = first.color;
    // Without a break the second line's fields keep their defaults.
    if (pieces.size() < 2) return;
    const LineStyling second = readLine(pieces.at(1));
    item->subText = second.text;
    item->setSubTextFont(fonts->font(second));
    item->subBold = second.bold;
    item->subItalic = second.italic;
    item->subUnderline = second.underline;
    item->subTextColor = second.color;
}

quint64 margin(QStringView text)
{
    // The clamp comes before the cast, since a negative number would turn into a huge unsigned
    // one: "-5" gives 0.
    return static_cast<quint64>(std::max<qint64>(0, longLongValue(text)));
}

// Positions of the known event fields among a format line's keys (-1 for a key it lacks), found once per
// format line rather than once per event.
struct FieldPositions {
    explicit FieldPositions(const QStringList& keys)
        : count(keys.size()), layer(keys.indexOf(QLatin1String("Layer"))), start(keys.indexOf(QLatin1String("Start"))),
          end(keys.indexOf(QLatin1String("End"))), style(keys.indexOf(QLatin1String("Style"))),
          name(keys.indexOf(QLatin1String("Name"))), marginL(keys.indexOf(QLatin1String("MarginL"))),
          marginR(keys.indexOf(QLatin1String("MarginR"))), marginV(keys.indexOf(QLatin1String("MarginV"))),
          effect(keys.indexOf(QLatin1String("Effect"))), text(keys.indexOf(QLatin1String("Text")))
    {
    }
    // Includes keys not known here, because they still take up a field in each event line.
    qsizetype count;
    qsizetype layer, start, end, style, name, marginL, marginR, marginV, effect, text;
};

// A cue from an event line cut into as many fields as there are keys (the last field keeps its commas);
// null when the line has too few fields.
std::shared_ptr<IVSubtitleItemASS> itemFromEventLine(QStringView line, const FieldPositions& keys, FontCache* fonts)
{
    const QStringView rest = line.mid(kDialogue.size());
    QList<QStringView> fields;
    fields.reserve(keys.count);
    qsizetype pos = 0;
    // Cuts at one comma fewer than there are keys, so with ten keys the ninth comma is the last
    // cut and a text such as "Yes, sir" stays whole.
    for (qsizetype i = 0; i + 1 < keys.count; ++i) {
        const qsizetype comma = rest.indexOf(u',', pos);
        if (comma < 0) return nullptr;
        fields.append(rest.mid(pos, comma - pos));
        pos = comma + 1;
    }
    fields.append(rest.mid(pos));

    // A key missing from the format line gives nothing, and the item then keeps its default for
    // that field.
    const auto field = [&](qsizetype at) -> std::optional<QStringView> {
        if (at < 0 || at >= fields.size()) return std::nullopt;
        return fields.at(at);
    };
    auto item = std::make_shared<IVSubtitleItemASS>();
    // Parsed as signed and stored as unsigned; eventPrefix() casts back, which restores a negative
    // layer.
    if (const auto v = field(keys.layer)) item->layer = static_cast<quint64>(longLongValue(*v));
    if (const auto v = field(keys.start)) item->start = timeValue(*v);
    if (const auto v = field(keys.end)) item->end = timeValue(*v);
    if (const auto v = field(keys.style)) item->style = v->toString();
    if (const auto v = field(keys.name)) item->name = v->toString();
    if (const auto v = field(keys.marginL)) item->marginL = margin(*v);
    if (const auto v = field(keys.marginR)) item->marginR = margin(*v);
    if (const auto v = field(keys.marginV)) item->marginV = margin(*v);
    if (const auto v = field(keys.effect)) item->effect = v->toString();
    if (const auto v = field(keys.text)) applyText(*v, item.get(), fonts);
    return item;
}

// Field names of the first "Format: " line of an events section.
std::optional<QStringList> formatKeys(QStringView events, LineEnds ends)
{
    LineSplitter lines(events, ends);
    QStringView line;
    while (lines.next(&line))
        if (line.startsWith(QLatin1String("Format: "))) return line.mid(8).toString().split(QStringLiteral(", "));
    return std::nullopt;
}

// The sections of a header or a whole file. Each runs from its header to the nearest later header of the
// other three, or to the end; `events` is a view into the text read.
struct Sections {
    std::shared_ptr<IVSubtitleASSScriptInfo> scriptInfo;
    std::shared_ptr<IVSubtitleASSAegisubProjectGarbage> apg;
    std::shared_ptr<IVSubtitleASSStyles> styles;
    std::optional<QStringView> events;
};

// Finds the four headers by position, so the sections may come in any order. The returned events
// view points into the given text, which must outlive it.
Sections readSections(QStringView text, LineEnds ends)
{
    // The styles header varies in its first word, so the whole line is searched for and the
    // section then starts at the line's beginning. If no line matches, this short form is not
    // found either and the section is absent.
    QStringView stylesHeader = QStringView(u" Styles]");
    LineSplitter lines(text, ends);
    QStringView line;
    while (lines.next(&line)) {
        if (line.contains(QLatin1String(" Styles]"))) {
            stylesHeader = line;
            break;
        }
    }
    const qsizetype starts[4] = {text.indexOf(QLatin1String("[Script Info]")),
                                 text.indexOf(QLatin1String("[Aegisub Project Garbage]")), text.indexOf(stylesHeader),
                                 text.indexOf(QLatin1String("[Events]"))};
    const auto section = [&](int which) -> std::optional<QStringView> {
        const qsizetype from = starts[which];
        if (from < 0) return std::nullopt;
        qsizetype to = text.size();
        // With headers at 0, 200 and 500, the first section ends at 200. A missing header has
        // position -1, which is never greater than `from`, so it cannot cut a section short.
        for (int other = 0; other < 4; ++other)
            if (other != which && starts[other] > from && starts[other] < to) to = starts[other];
        return text.sliced(from, to - from);
    };
    Sections out;
    if (const auto s = section(0)) out.scriptInfo = IVSubtitleASSScriptInfo::scriptInfoWithString(*s, ends);
    if (const auto s = section(1)) out.apg = IVSubtitleASSAegisubProjectGarbage::apgWithString(*s, ends);
    if (const auto s = section(2)) out.styles = IVSubtitleASSStyles::stylesWithString(*s, ends);
    out.events = section(3);
    return out;
}

// Writes the tags that applyBlock() reads back, each in its own block, for instance "{\b1}{\i1}".
// Flags that are off are not written, since readLine() starts with them cleared.
QString tags(const IVFont& font, bool bold, bool italic, bool underline, const QColor& color)
{
    QString out;
    if (!font.isNull()) {
        // The family is preferred because lineFont() picks the member again from the family and
        // the bold and italic tags. The full name serves when the font reports no family.
        const QString family = font.familyName().isEmpty() ? font.fontName() : font.familyName();
        out += QStringLiteral("{\\fn") + family + QStringLiteral("}{\\fs") + fixed(font.pointSize(), 0) + u'}';
    }
    if (bold) out += QStringLiteral("{\\b1}");
    if (italic) out += QStringLiteral("{\\i1}");
    if (underline) out += QStringLiteral("{\\u1}");
    if (color.isValid()) out += QStringLiteral("{\\c") + IVSubtitleASSStyles::stringWithColor(color) + QStringLiteral("&}");
    return out;
}

} // namespace

std::shared_ptr<IVSubtitleASS> IVSubtitleASS::subtitleInfoWithASSFilePath(const QString& path)
{
    return initWithASSFilePath(path);
}

std::shared_ptr<IVSubtitleASS> IVSubtitleASS::initWithASSFilePath(const QString& path)
{
    auto doc = std::make_shared<IVSubtitleASS>();
    // Must be set before decodeAss(), which reads from this path. The document is returned even if
    // the file cannot be read.
    doc->assFilePath_ = path;
    doc->decodeAss();
    return doc;
}

void IVSubtitleASS::decodeAss()
{
    // `text` owns the characters that decodeText() views, so it has to live until that call
    // returns.
    if (const auto text = readFileText(assFilePath_, TextEncoding::Detected)) decodeText(*text);
}

void IVSubtitleASS::decodeAssData(const QByteArray& bytes)
{
    if (const auto text = decodeDetectingEncoding(bytes)) decodeText(*text);
    else qCDebug(lcSubtitle) << "ASS text does not decode:" << assFilePath_;
}

void IVSubtitleASS::decodeText(QStringView text)
{
    // Everything is read into locals first, so that a text over the cue cap leaves the document as an
    // unreadable file does.
    const Sections sections = readSections(text, LineEnds::CRLFOrLF);
    std::optional<QStringList> keys =
        sections.events ? formatKeys(*sections.events, LineEnds::CRLFOrLF) : std::nullopt;
    std::shared_ptr<IVSubtitleItemList> list;
    if (keys) {
        list = std::make_shared<IVSubtitleItemList>();
        const FieldPositions positions(*keys);
        // One cache for the whole text, so lines that share a font share its lookup.
        FontCache fonts;
        LineSplitter lines(*sections.events);
        QStringView line;
        while (lines.next(&line)) {
            if (!line.contains(kDialogue)) continue;
            auto item = itemFromEventLine(line, positions, &fonts);
            // A line with too few fields is skipped and reading goes on with the next.
            if (!item) continue;
            // Leaves before any member has been assigned, so the document stays as it was.
            if (!roomForCue(list->size(), assFilePath_)) return;
            list->append(std::move(item));
        }
    }
    if (sections.scriptInfo) {
        scriptInfo_ = sections.scriptInfo;
        title_ = scriptInfo_->title;
    }
    if (sections.apg) apgInfo_ = sections.apg;
    if (sections.styles) stylesInfo_ = sections.styles;
    // Replaced even when no format line was found; appendItemWithString() then refuses lines until
    // a header supplies one. The cue list below is replaced just when there was a format line, and
    // may then be empty.
    keys_ = std::move(keys);
    if (list) items_ = std::move(list);
}

// Takes over the sections the header contains and keeps the document's present ones for those it
// lacks. Without an events section the field names and cues also stay as they are.
void IVSubtitleASS::appendHeadInfoWithString(const QString& headerText)
{
    const Sections sections = readSections(headerText, LineEnds::CRLF);
    if (sections.scriptInfo) {
        scriptInfo_ = sections.scriptInfo;
        title_ = scriptInfo_->title;
    }
    if (sections.apg) apgInfo_ = sections.apg;
    if (sections.styles) stylesInfo_ = sections.styles;
    if (!sections.events) return;
    keys_ = formatKeys(*sections.events, LineEnds::CRLF);
    // A new list rather than a cleared one, so anyone holding the old list keeps its cues.
    items_ = std::make_shared<IVSubtitleItemList>();
}

// Adds one event line to the cues and returns the new item, which the list shares with the caller.
// Null means that nothing was added: there are no field names yet, the line is not a complete
// dialogue line, or it repeats the last cue.
std::shared_ptr<IVSubtitleItemASS> IVSubtitleASS::appendItemWithString(const QString& line)
{
    if (!keys_ || keys_->isEmpty() || !line.contains(kDialogue)) return nullptr;
    FontCache fonts;
    auto item = itemFromEventLine(line, FieldPositions(*keys_), &fonts);
    if (!item) return nullptr;
    if (items_ && !items_->isEmpty()) {
        const auto& last = items_->last();
        // Compared with the last cue alone. Times less than 0.01 apart count as equal, so 1.000
        // and 1.004 with the same text are one cue, while the same text at a later time is added.
        if (std::fabs(last->start - item->start) < 0.01 && std::fabs(last->end - item->end) < 0.01
            && last->text == item->text)
            return nullptr;
    }
    // A list someone else also holds is replaced by a copy, so their list does not change under them; the
    // document's own list grows in place.
    if (!items_) items_ = std::make_shared<IVSubtitleItemList>();
    else if (items_.use_count() > 1) items_ = std::make_shared<IVSubtitleItemList>(*items_);
    items_->append(item);
    return item;
}

// Missing sections are written from temporary defaults, which are not stored in the document.
QString IVSubtitleASS::header() const
{
    const auto info = scriptInfo_ ? scriptInfo_ : std::make_shared<IVSubtitleASSScriptInfo>();
    // When scriptInfo_ is set, `info` is that same object, so the raised timer stays in the
    // document after this const call. It is never lowered: a timer of 90 with a last cue ending at
    // 60 remains 90.
    if (!cues().isEmpty()) info->timer = std::max(info->timer, lastCueEnd());
    const auto apg = apgInfo_ ? apgInfo_ : std::make_shared<IVSubtitleASSAegisubProjectGarbage>();
    const auto styles = stylesInfo_ ? stylesInfo_ : std::make_shared<IVSubtitleASSStyles>();
    return info->description() + apg->description() + styles->description() + kEventsFormat;
}

QString IVSubtitleASS::headInfoString() const
{
    return header();
}

QString IVSubtitleASS::stringForItem(const IVSubtitleItem& item) const
{
    // Stands in for the ASS fields of a cue of another class. Layer, times and both texts still
    // come from the cue itself.
    static const IVSubtitleItemASS kDefaults;
    const auto* assItem = dynamic_cast<const IVSubtitleItemASS*>(&item);
    const IVSubtitleItemASS& a = assItem ? *assItem : kDefaults;
    QString line = eventPrefix(item) + a.style.value_or(QStringLiteral("*Default")) + u',' + a.name + u','
                   + QString::number(a.marginL) + u',' + QString::number(a.marginR) + u','
                   + QString::number(a.marginV) + u',' + a.effect + u',';
    line += tags(a.textFont(), a.bold, a.italic, a.underline, a.textColor) + item.text;
    // An empty second line is left out together with its break and tags, so its styling is not
    // written.
    if (!item.subText.isEmpty()) {
        line += QStringLiteral("\\N") + tags(a.subTextFont(), a.subBold, a.subItalic, a.subUnderline, a.subTextColor)
                + item.subText;
    }
    return line;
}

QString IVSubtitleASS::stringForIndex(qsizetype index) const
{
    const IVSubtitleItemList& list = cues();
    // Checked first because QList::at() requires a valid index.
    if (index < 0 || index >= list.size()) return QString(QLatin1String(""));
    return stringForItem(*list.at(index));
}

QString IVSubtitleASS::assString() const
{
    QString out = header() + QStringLiteral("\r\n");
    for (const auto& cue : cues()) out += stringForItem(*cue) + QStringLiteral("\r\n");
    return out;
}

QList<IVFontMember> IVSubtitleASS::fontNamesWithFamilyName(const QString& familyName)
{
    return IVFontDatabase::fontNamesWithFamilyName(familyName);
}

// Reads just the fields common to all cue classes, so fonts, flags and colours of ASS cues are not
// written. The timer is the end of the last cue in list order, or 0 for an empty list.
QString IVSubtitleASS::genericASSString(const IVSubtitleItemList& items)
{
    IVSubtitleASSScriptInfo info;
    info.timer = items.isEmpty() ? 0 : items.last()->end;
    QString out = info.description() + IVSubtitleASSAegisubProjectGarbage().description()
                  + IVSubtitleASSStyles().description() + kEventsFormat + QStringLiteral("\r\n");
    // Looked up once before the loop, since the name is the same for all cues.
    const QString subFont = IVFontDatabase::systemFont(14).fontName();
    for (const auto& cue : items) {
        // The fixed values fill style, name, the three margins and an empty effect, in the order
        // of kEventsFormat. The text comes last, so its commas need no escaping.
        out += eventPrefix(*cue) + QStringLiteral("*Default,NTP,0,0,0,,") + cue->text;
        if (!cue->subText.isEmpty()) out += QStringLiteral("\\N{\\fn") + subFont + QStringLiteral("}{\\fs14}") + cue->subText;
        out += QStringLiteral("\r\n");
    }
    return out;
}
