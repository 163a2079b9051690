/*
 * Reads SRT text into cues and writes cues back as numbered blocks. File and byte input both
 * detect the encoding and then share decodeText(), which takes one block at a time from the block
 * reader. Only the file path sets the title, from the file's name. The writer is static and takes
 * any cue list.
 */
#include "subtitle/IVSubtitleSRT.h"

#include <QFileInfo>

#include "subtitle/IVSubtitleItemSRT.h"
#include "subtitle/IVSubtitleTextDetail.h"

using namespace subtitle_detail;

namespace {

QString srtTime(double seconds)
{
    // 3661.5 s is written as "01:01:01,500", with a comma before the milliseconds.
    const ClockTime c = roundedClockTime(seconds);
    return padded(c.hours, 2) + u':' + padded(c.minutes, 2) + u':' + padded(c.seconds, 2) + u','
           + padded(c.milliseconds, 3);
}

} // namespace

std::shared_ptr<IVSubtitleSRT> IVSubtitleSRT::subtitleInfoWithSRTFilePath(const QString& path)
{
    return initWithSRTFilePath(path);
}

std::shared_ptr<IVSubtitleSRT> IVSubtitleSRT::initWithSRTFilePath(const QString& path)
{
    auto doc = std::make_shared<IVSubtitleSRT>();
    doc->srtFilePath_ = path;
    doc->decodeSRT();
    return doc;
}

void IVSubtitleSRT::decodeSRT()
{
    title_ = QFileInfo(srtFilePath_).completeBaseName();
    // The list is emptied before the file is read, so an unreadable file leaves no cues from an
    // earlier one.
    items_ = std::make_shared<IVSubtitleItemList>();
    if (const auto text = readFileText(srtFilePath_, TextEncoding::Detected)) decodeText(*text);
}

void IVSubtitleSRT::decodeSRTData(const QByteArray& bytes)
{
    if (const auto text = decodeDetectingEncoding(bytes)) {
        decodeText(*text);
    } else {
        qCDebug(lcSubtitle) << "SRT text does not decode:" << srtFilePath_;
        items_ = std::make_shared<IVSubtitleItemList>();
    }
}

void IVSubtitleSRT::decodeText(QStringView text)
{
    // Cues gather in a local list that replaces the document's only at the end. A text over the
    // cue cap thus gives an empty list, not a cut one.
    auto list = std::make_shared<IVSubtitleItemList>();
    SrtBlockReader blocks(text);
    SrtBlock block;
    while (blocks.next(&block)) {
        if (!roomForCue(list->size(), srtFilePath_)) {
            list = std::make_shared<IVSubtitleItemList>();
            break;
        }
        auto item = std::make_shared<IVSubtitleItemSRT>();
        item->start = block.start;
        item->end = block.end;
        // The texts are moved out of the reused block, so they must not be read again before the
        // next call fills it.
        item->text = std::move(block.text);
        item->subText = std::move(block.subText);
        list->append(std::move(item));
    }
    items_ = std::move(list);
}

QString IVSubtitleSRT::srtStringForItems(const IVSubtitleItemList& items)
{
    QString out;
    qsizetype number = 0;
    for (const auto& cue : items) {
        // Numbers are counted afresh from 1 in list order.
        out += QString::number(++number) + QStringLiteral("\r\n") + srtTime(cue->start) + QStringLiteral(" --> ")
               + srtTime(cue->end) + QStringLiteral("\r\n") + cue->text + QStringLiteral("\r\n");
        // An empty second line is left out, since a blank line marks the end of a block.
        if (!cue->subText.isEmpty()) out += cue->subText + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    return out;
}
