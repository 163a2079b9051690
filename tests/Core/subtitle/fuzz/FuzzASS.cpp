// Fuzz entry of the ASS/SSA readers: the whole-file reader, and the piecewise reader fed the text before the
// first NUL as its header and every line after it as an event line.
#include "FuzzSupport.h"
#include "subtitle/IVSubtitleASS.h"
#include "subtitle/IVSubtitleASSStyles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = SubtitleFuzz::bytes(data, size);
    auto doc = std::make_shared<IVSubtitleASS>();
    doc->decodeAssData(input);
    SubtitleFuzz::exercise(*doc);

    const QString text = QString::fromUtf8(input);
    const qsizetype split = text.indexOf(QChar(0));
    auto stream = std::make_shared<IVSubtitleASS>();
    stream->appendHeadInfoWithString(split < 0 ? text : text.left(split));
    if (split >= 0)
        for (const QString& line : text.mid(split + 1).split(u'\n')) (void)stream->appendItemWithString(line);
    (void)stream->headInfoString();
    (void)stream->stringForIndex(0);
    SubtitleFuzz::exercise(*stream);
    (void)IVSubtitleASSStyles::colorWithHexString(text.left(16));
    return 0;
}
