// Fuzz entry of the SRT reader and, over what it read, of every writer.
#include "FuzzSupport.h"
#include "subtitle/IVSubtitleSRT.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto doc = std::make_shared<IVSubtitleSRT>();
    doc->decodeSRTData(SubtitleFuzz::bytes(data, size));
    SubtitleFuzz::exercise(*doc);
    return 0;
}
