#include "av/MediaInputGuard.h"

#include <cstring>

#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/Dispatch.h"

Q_LOGGING_CATEGORY(lcMediaInputGuard, "quellix.av.inputguard")

namespace {

std::atomic<bool> mainThreadCheckArmed{false};
std::atomic<int> mainThreadOpenCount{0};

// The demuxer names that open further files, addresses or programs of their own.
constexpr const char* kReferencingFormats[] = {"concat", "hls",     "applehttp", "dash",  "imf",   "ffmetadata",
                                               "tee",    "sdp",     "rtsp",      "rtp",   "sap",   "avisynth",
                                               "vapoursynth", "lavfi"};

using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// The library's own open of a context's files, the same for every context.
std::atomic<IoOpen> libraryIoOpen{nullptr};

// Lets a context open its own file and nothing else, for its whole life. While the open runs, `opaque` holds a
// flag that notes a refusal.
int guardedIoOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    const IoOpen open = libraryIoOpen.load();
    if (!open || !url || !s->url || std::strcmp(url, s->url) != 0) {
        if (auto* refused = static_cast<bool*>(s->opaque)) *refused = true;
        return AVERROR(EPERM);
    }
    return open(s, pb, url, flags, options);
}

int readInterrupted(void* flag)
{
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

QVError guardError(MediaInputGuard::ErrorCode code, const QString& path, const QString& why)
{
    QVError e = QVError::make(MediaInputGuard::kErrorDomain, code, why);
    e.userInfo.insert(QStringLiteral("path"), path);
    return e;
}

QVError refusal(const QString& path)
{
    return guardError(MediaInputGuard::kRefusedReference, path,
                      QStringLiteral("The file is a list of other files or addresses, which are not opened."));
}

// The demuxer the library picks from the first bytes and the name, read through an AVIO of our own on the file;
// null when nothing fits.
const AVInputFormat* probedFormat(const QByteArray& url, const AVIOInterruptCB* interrupt)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVIOContext* pb = nullptr;
    const int rc = avio_open2(&pb, url.constData(), AVIO_FLAG_READ, interrupt, &options);
    av_dict_free(&options);
    if (rc < 0) return nullptr;
    const AVInputFormat* format = nullptr;
    av_probe_input_buffer2(pb, &format, url.constData(), nullptr, 0, 0);
    avio_closep(&pb);
    return format;
}

} // namespace

bool MediaInputGuard::isReferencingFormat(const char* name)
{
    if (!name) return false;
    // A demuxer's name may list several ("hls,applehttp").
    const QList<QByteArray> names = QByteArray(name).split(',');
    for (const QByteArray& n : names)
        for (const char* denied : kReferencingFormats)
            if (n == denied) return true;
    return false;
}

void MediaInputGuard::armMainThreadCheck(bool armed)
{
    mainThreadOpenCount = 0;
    mainThreadCheckArmed = armed;
}

int MediaInputGuard::mainThreadOpens()
{
    return mainThreadOpenCount.load();
}

QVResult<ff::InputContextPtr> MediaInputGuard::open(const QString& path, const Options& options)
{
    if (mainThreadCheckArmed.load(std::memory_order_relaxed) && DispatchQueue::isMainThread()) {
        ++mainThreadOpenCount;
        qCWarning(lcMediaInputGuard) << "media opened on the main thread:" << path;
    }
    ff::installLogCallback();
    if (const auto regular = RegularFile::check(path); !regular) return regular.error();
    // An absolute name behind the file protocol: a name with a colon is never read as another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    AVIOInterruptCB interrupt{};
    if (options.interrupted) {
        interrupt.callback = readInterrupted;
        interrupt.opaque = const_cast<std::atomic<bool>*>(options.interrupted);
    }
    // A list of parts may fail to open once its entries are refused: it is known as a list from its bytes first.
    const AVInputFormat* format = probedFormat(url, options.interrupted ? &interrupt : nullptr);
    if (format && isReferencingFormat(format->name)) return refusal(path);

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return ff::error("avformat_alloc_context", AVERROR(ENOMEM));
    raw->interrupt_callback = interrupt;
    if (!libraryIoOpen.load()) libraryIoOpen.store(raw->io_open);
    bool refused = false;
    raw->opaque = &refused;
    raw->io_open = guardedIoOpen;
    AVDictionary* dict = nullptr;
    for (const auto& [key, value] : options.extra) av_dict_set(&dict, key.constData(), value.constData(), 0);
    av_dict_set(&dict, "protocol_whitelist", "file", 0);
    // A picture's name is the one picture, never a pattern of numbered files.
    av_dict_set(&dict, "pattern_type", "none", 0);
    ff::clearLastLogError();
    const int rc = avformat_open_input(&raw, url.constData(), format, &dict); // frees raw on failure
    av_dict_free(&dict);
    if (rc < 0) {
        if (refused) return refusal(path);
        return ff::error("avformat_open_input", rc);
    }
    ff::InputContextPtr context(raw);
    context->opaque = nullptr;
    if (refused || isReferencingFormat(context->iformat->name)) return refusal(path);
    return context;
}
