// Fuzz entry of the LRC/LRCX reader and, over what it read, of every writer.
#include "FuzzSupport.h"
#include "subtitle/IVSubtitleLyric.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto doc = std::make_shared<IVSubtitleLyric>();
    doc->decodeLRCData(SubtitleFuzz::bytes(data, size));
    SubtitleFuzz::exercise(*doc);
    return 0;
}
