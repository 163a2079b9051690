// Fuzz entry of the line-dictionary readers (lyric, SRT and ASS) and their accessors.
#include "FuzzSupport.h"
#include "subtitle/ActivityInfo.h"
#include "subtitle/QVSubtitles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = SubtitleFuzz::bytes(data, size);
    // All three readers parse the same bytes, whatever their format, before the first line is
    // visited.
    for (const auto& lines : {QVSubtitles::lyricInfoForLyricData(input), QVSubtitles::lyricInfoForSRTData(input),
                              QVSubtitles::lyricInfoForASSData(input)}) {
        // The values are discarded: only a crash or a sanitizer report counts as a failure, so
        // mismatched input needs no expected result.
        for (const QVariantMap& line : lines) {
            (void)ActivityInfo::beginTime(line);
            (void)ActivityInfo::endTime(line);
            (void)ActivityInfo::speaker(line);
            (void)ActivityInfo::string(line);
        }
    }
    return 0;
}
