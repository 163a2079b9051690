// Reads one file with one subtitle reader and prints "<cues> <bytes>": the cues (or lines) read and how far
// the resident set grew above its level just before the read (peak from VmHWM). Run by the caps tests in a
// process of its own, so that no other test's memory counts.
// Usage: subtitle_peak_memory srt|lrc|ass|srt-lines|lrc-lines|ass-lines FILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <QLoggingCategory>
#include <QString>

#include "subtitle/IVFontDatabase.h"
#include "subtitle/IVSubtitleASS.h"
#include "subtitle/IVSubtitleLyric.h"
#include "subtitle/IVSubtitleSRT.h"
#include "subtitle/QVSubtitles.h"

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when it cannot be read.
long long statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::stoll(line.substr(key.size())) * 1024;
    return -1;
}

long long cuesOf(const std::shared_ptr<IVSubtitle>& doc)
{
    return doc && doc->items() ? doc->items()->size() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    QLoggingCategory::setFilterRules(QStringLiteral("quellix.*=false"));
    const std::string kind = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    // The font list is read once per process; read it before the baseline so that it does not count.
    (void)IVFontDatabase::fontWithName(QStringLiteral("LiberationSans"), 12);

    const long long before = statusBytes("VmRSS");
    long long cues = -1;
    if (kind == "srt") cues = cuesOf(IVSubtitleSRT::subtitleInfoWithSRTFilePath(path));
    else if (kind == "lrc") cues = cuesOf(IVSubtitleLyric::subtitleInfoWithLRCFilePath(path));
    else if (kind == "ass") cues = cuesOf(IVSubtitleASS::subtitleInfoWithASSFilePath(path));
    else if (kind == "srt-lines") cues = QVSubtitles::lyricInfoForSRTFile(path).size();
    else if (kind == "lrc-lines") cues = QVSubtitles::lyricInfoForLyricFile(path).size();
    else if (kind == "ass-lines") cues = QVSubtitles::lyricInfoForASSFile(path).size();
    const long long peak = statusBytes("VmHWM");
    if (cues < 0 || before < 0 || peak < 0) return 2;
    std::printf("%lld %lld\n", cues, peak - before);
    return 0;
}
