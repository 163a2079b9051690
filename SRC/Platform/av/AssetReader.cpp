/*
 * Decodes the tracks of a media file into timed sample buffers, each output with an input, decoder
 * and converter of its own. AssetReader collects outputs and a range while the status is Unknown;
 * startReading() then freezes the output count and has every output open and seek. From there the
 * caller drives everything: copyNextSampleBuffer() reads packets until decoding has queued a
 * buffer or the range is over. The outputs meet only in the mutex-guarded Shared state, where one
 * output's failure or a cancel stops them all and the last one to finish turns Reading into
 * Completed.
 */
#include "av/AssetReader.h"

#include <cmath>
#include <deque>
#include <mutex>

#include <QLoggingCategory>

#include "av/FFmpegSupport.h"
#include "av/detail/StreamDecoding.h"

Q_LOGGING_CATEGORY(lcAssetReader, "quellix.av.reader")

namespace {
// Decoder threads per output: readers run beside the render and export work, so they stay small.
constexpr int kReaderDecodeThreads = 4;
} // namespace

// State the reader shares with its outputs.
struct AssetReader::Shared {
    mutable std::mutex mutex;
    // Guarded by mutex:
    Status status = Status::Unknown;
    QVError error;
    int outputsDone = 0;
    int outputCount = 0;

    // Only the first failure is kept, and a status that is already Cancelled or Completed is not
    // overwritten by an error that arrives later.
    void fail(const QVError& e)
    {
        std::scoped_lock lock(mutex);
        if (status == Status::Reading || status == Status::Unknown) {
            status = Status::Failed;
            error = e;
        }
    }
    // Counts one output as done. With two outputs the first call leaves 1 of 2 and the status
    // alone, the second completes the reading. A failed or cancelled reader keeps its status
    // whatever the count says.
    void outputFinished()
    {
        std::scoped_lock lock(mutex);
        if (++outputsDone >= outputCount && status == Status::Reading) status = Status::Completed;
    }
    bool reading() const
    {
        std::scoped_lock lock(mutex);
        return status == Status::Reading || status == Status::Completed;
    }
};

struct AssetReaderTrackOutput::Impl {
    std::shared_ptr<AssetReader::Shared> shared;
    QString path;
    MediaInputLimits limits;
    MediaType type = MediaType::Video;
    int stream = -1;
    AssetReaderAudioSettings audio;
    AssetReaderVideoSettings video;

    ff::InputContextPtr input;
    ff::CodecContextPtr codec;
    ff::PacketPtr packet = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    std::unique_ptr<av_detail::VideoFrameConverter> videoConverter;
    std::unique_ptr<av_detail::AudioFrameConverter> audioConverter;
    double startTime = 0; // container start
    double rangeStart = 0;
    double rangeEnd = 0;
    // Time of the next sample the converter will give, counted on from the samples already given;
    // NaN until the first decoded frame sets it.
    double nextAudioTime = std::nan("");
    double lastVideoTime = std::nan("");
    std::deque<std::shared_ptr<SampleBuffer>> ready; // decoded from the last packet, not yet handed out
    // Nothing more will be read from the file, though `ready` may still hold buffers to hand out;
    // `finished` is the later state in which next() answers null at once.
    bool drained = false;
    bool finished = false;

    bool start(double from, double to)
    {
        rangeStart = from;
        rangeEnd = to;
        if (!open()) return false;
        // A range from 0 needs no seek, because open() has just left the input at its start.
        if (from > 0 && av_detail::seekBackward(input.get(), stream, from, startTime) < 0) {
            // The demuxer refuses the seek (and may have read on while trying): the file is read forward from
            // its start again, the pictures and sound before the range dropped.
            qCInfo(lcAssetReader) << "no seek in" << path << "- reading forward from the start to" << from;
            if (!open()) return false;
        }
        return true;
    }

    // Opens the input and the stream's decoder and converter, positioned at the file's start.
    bool open()
    {
        // start() may call this a second time, so the old decoder and input go first and reading
        // begins with fresh ones.
        codec.reset();
        input.reset();
        auto opened = av_detail::openInput(path, nullptr, limits);
        if (!opened) {
            shared->fail(opened.error());
            return false;
        }
        input = std::move(opened).value();
        if (stream < 0 || stream >= static_cast<int>(input->nb_streams)) {
            shared->fail(QVError::make(QStringLiteral("AssetReader"), 1, QStringLiteral("track not found")));
            return false;
        }
        // The demuxer is told to drop the packets of the other streams, which saves reading work;
        // next() still checks the stream index of what arrives.
        for (unsigned i = 0; i < input->nb_streams; ++i)
            input->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        auto dec = av_detail::openDecoder(input->streams[stream], kReaderDecodeThreads);
        if (!dec) {
            shared->fail(dec.error());
            return false;
        }
        codec = std::move(dec).value();
        startTime = av_detail::containerStartTime(input.get());
        if (type == MediaType::Video)
            videoConverter = std::make_unique<av_detail::VideoFrameConverter>(
                av_detail::VideoFormat{video.pixelFormat, video.width, video.height});
        else
            audioConverter =
                std::make_unique<av_detail::AudioFrameConverter>(audio.sampleRate, audio.channels, audio.sampleFormat);
        return true;
    }

    // The `finished` test makes an output count once in outputsDone however often this is reached;
    // counting twice would complete the reader while another output still has buffers.
    void finish()
    {
        if (finished) return;
        finished = true;
        ready.clear();
        shared->outputFinished();
    }

    // Queues a picture when the time it is shown, t to t + d, overlaps the range. For a range from
    // 1.0 and pictures of 0.04 s, the one at 0.96 ends at 1.0 and is dropped, while one at 0.98 is
    // kept with its own time.
    void takeVideo(AVFrame* f)
    {
        if (finished) return;
        const AVStream* s = input->streams[stream];
        double t = av_detail::frameTime(f, s, startTime);
        const double d = av_detail::frameDuration(f, s);
        // A picture without a usable time follows the last one by its own duration; the first one
        // is put at 0.
        if (!std::isfinite(t)) t = std::isfinite(lastVideoTime) ? lastVideoTime + d : 0;
        // Kept before the range tests, so dropped pictures move the clock on for a following
        // picture that has no time.
        lastVideoTime = t;
        if (t >= rangeEnd) {
            drained = true; // nothing later can be in the range
            return;
        }
        // The small tolerance drops a picture that ends at the range start but for floating-point
        // rounding.
        if (t + d <= rangeStart + 1e-9) return;
        if (auto pb = videoConverter->convert(f)) ready.push_back(SampleBuffer::makeVideo(std::move(pb), t, d));
    }

    // Queues the part of a converted block that lies in the range. Times come from counting
    // samples, and a frame's own timestamp is taken only at the first frame or after a jump larger
    // than kAudioGapSeconds, so small timestamp rounding leaves no gaps or overlaps between
    // buffers. A null frame fetches the converter's remainder, which goes on from the counted
    // time.
    void takeAudio(const AVFrame* f)
    {
        if (finished) return;
        const int n = audioConverter->convert(f);
        if (n <= 0) return;
        const int rate = audioConverter->sampleRate();
        if (f) {
            const double t = av_detail::frameTime(f, input->streams[stream], startTime);
            // While nextAudioTime is NaN this comparison is false, so the first frame is caught by
            // the separate isfinite test below.
            const bool gap = std::isfinite(t) && std::fabs(t - nextAudioTime) > av_detail::kAudioGapSeconds;
            if (!std::isfinite(nextAudioTime) || gap) nextAudioTime = std::isfinite(t) ? t : rangeStart;
        }
        const double begin = nextAudioTime;
        nextAudioTime += static_cast<double>(n) / rate;
        if (begin >= rangeEnd) {
            drained = true;
            return;
        }
        int skip = 0;
        // At 44100 Hz a block of 1024 samples beginning at 0.99 with a range start of 1.0 skips
        // 441 samples; the 583 left are stamped 1.0.
        if (begin < rangeStart) skip = static_cast<int>(std::llround((rangeStart - begin) * rate));
        int count = n - skip;
        // The tail beyond the range is cut the same way: with an end of 2.0, 1024 samples
        // beginning at 1.99 lose their last 583 and keep 441. An endless range has nothing to cut.
        if (std::isfinite(rangeEnd) && nextAudioTime > rangeEnd)
            count -= static_cast<int>(std::llround((nextAudioTime - rangeEnd) * rate));
        if (count <= 0) return;
        const uint8_t* data = audioConverter->data() + static_cast<size_t>(skip) * audioConverter->bytesPerFrame();
        ready.push_back(SampleBuffer::makeAudio(data, count, audioConverter->channels(), rate,
                                                audioConverter->sampleFormat(), begin + static_cast<double>(skip) / rate));
    }

    // One packet may give no frame or several, which is why the frames go through the `ready`
    // queue. A null packet flushes the frames the decoder holds back.
    bool decode(const AVPacket* pkt)
    {
        return av_detail::decodePacket(codec.get(), pkt, frame.get(), [this](AVFrame* f) {
            if (type == MediaType::Video)
                takeVideo(f);
            else
                takeAudio(f);
        });
    }

    std::shared_ptr<SampleBuffer> next()
    {
        if (finished || !shared->reading()) return nullptr;
        while (ready.empty()) {
            // Looked at only with an empty queue, so buffers queued before the end of the range
            // was noticed are still handed out first.
            if (drained) {
                finish();
                return nullptr;
            }
            const int rc = av_read_frame(input.get(), packet.get());
            // A read error of the EIO kind is treated like the end of the file: what was decoded
            // up to there is still delivered.
            if (rc == AVERROR_EOF || rc == AVERROR(EIO)) {
                decode(nullptr);
                if (type == MediaType::Audio) takeAudio(nullptr); // what the resampler held back
                // Set after the flush; the loop then hands out what the flush queued before it
                // finishes.
                drained = true;
                continue;
            }
            if (rc < 0) {
                qCWarning(lcAssetReader) << "read failed in" << path << ff::errorText(rc);
                shared->fail(ff::error("av_read_frame", rc));
                // Set directly and not through finish(), so an output that failed is never counted
                // as done.
                finished = true;
                return nullptr;
            }
            const bool ours = packet->stream_index == stream;
            if (ours && !decode(packet.get())) {
                av_packet_unref(packet.get());
                shared->fail(QVError::make(QStringLiteral("AssetReader"), 2, QStringLiteral("decoder failed")));
                finished = true;
                return nullptr;
            }
            av_packet_unref(packet.get());
        }
        auto out = std::move(ready.front());
        ready.pop_front();
        return out;
    }
};

// --- AssetReader

AssetReader::AssetReader(std::shared_ptr<const MediaAsset> asset)
    : asset_(std::move(asset)), shared_(std::make_shared<Shared>())
{
}

AssetReader::~AssetReader() = default;

QVResult<std::shared_ptr<AssetReader>> AssetReader::create(const QString& path)
{
    auto asset = MediaAsset::load(path);
    if (!asset) return asset.error();
    return create(std::move(asset).value());
}

std::shared_ptr<AssetReader> AssetReader::create(std::shared_ptr<const MediaAsset> asset)
{
    if (!asset) return nullptr;
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<AssetReader>(new AssetReader(std::move(asset)));
}

std::shared_ptr<AssetReaderTrackOutput> AssetReader::addOutput(MediaType type, const AssetReaderAudioSettings& audio,
                                                               const AssetReaderVideoSettings& video)
{
    const MediaTrack* track = asset_->firstTrack(type);
    // Outputs are accepted only before the start, because startReading() fixes the number of
    // outputs that must finish.
    if (!track || status() != Status::Unknown) return nullptr;
    auto impl = std::make_unique<AssetReaderTrackOutput::Impl>();
    impl->shared = shared_;
    impl->path = asset_->path();
    impl->limits = asset_->inputLimits();
    impl->type = type;
    impl->stream = track->streamIndex;
    impl->audio = audio;
    impl->video = video;
    outputs_.push_back(std::shared_ptr<AssetReaderTrackOutput>(new AssetReaderTrackOutput(std::move(impl))));
    return outputs_.back();
}

std::shared_ptr<AssetReaderTrackOutput> AssetReader::addAudioOutput(const AssetReaderAudioSettings& settings)
{
    if (settings.channels < 1 || settings.channels > 8 || settings.sampleRate < 8000 || settings.sampleRate > 384000)
        return nullptr;
    return addOutput(MediaType::Audio, settings, {});
}

std::shared_ptr<AssetReaderTrackOutput> AssetReader::addVideoOutput(const AssetReaderVideoSettings& settings)
{
    if (settings.width < 0 || settings.height < 0 || settings.width > PixelBuffer::kMaxSide
        || settings.height > PixelBuffer::kMaxSide)
        return nullptr;
    return addOutput(MediaType::Video, {}, settings);
}

// A start that is not finite or is negative becomes 0, and a NaN duration means no end. The
// duration is applied to the corrected start: -1 with 3 seconds reads 0 to 3.
void AssetReader::setTimeRange(double start, double duration)
{
    rangeStart_ = std::isfinite(start) ? std::max(0.0, start) : 0.0;
    rangeDuration_ = std::isnan(duration) ? std::numeric_limits<double>::infinity() : std::max(0.0, duration);
}

bool AssetReader::startReading()
{
    {
        std::scoped_lock lock(shared_->mutex);
        // A second call opens nothing again and only tells whether reading is still going on.
        if (shared_->status != Status::Unknown) return shared_->status == Status::Reading;
        shared_->status = Status::Reading;
        // The lock ends with this block, before the outputs start: their failures go through
        // Shared::fail(), which takes the same non-recursive mutex.
        shared_->outputCount = static_cast<int>(outputs_.size());
    }
    const double end = rangeStart_ + rangeDuration_;
    for (auto& o : outputs_)
        if (!o->d_->start(rangeStart_, end)) return false;
    // Without outputs nobody would ever call outputFinished(), so the reader is completed here.
    if (outputs_.empty()) {
        std::scoped_lock lock(shared_->mutex);
        shared_->status = Status::Completed;
    }
    return true;
}

void AssetReader::cancelReading()
{
    std::scoped_lock lock(shared_->mutex);
    // A reader that has already completed or failed keeps that status.
    if (shared_->status == Status::Unknown || shared_->status == Status::Reading) shared_->status = Status::Cancelled;
}

AssetReader::Status AssetReader::status() const
{
    std::scoped_lock lock(shared_->mutex);
    return shared_->status;
}

QVError AssetReader::error() const
{
    std::scoped_lock lock(shared_->mutex);
    return shared_->error;
}

// --- AssetReaderTrackOutput

AssetReaderTrackOutput::AssetReaderTrackOutput(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
AssetReaderTrackOutput::~AssetReaderTrackOutput() = default;

MediaType AssetReaderTrackOutput::mediaType() const
{
    return d_->type;
}

int AssetReaderTrackOutput::streamIndex() const
{
    return d_->stream;
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::copyNextSampleBuffer()
{
    return d_->next();
}
