#include "audio/QVAudioDenoiseFilter.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "audio/AudioLogging.h"
#include "audio/AudioMixFunctions.h"

namespace {

constexpr int kSupportedRates[] = {8000, 16000, 32000, 44100, 48000, 88200, 96000, 192000};
constexpr int kMinBlock = 32;
constexpr int kMaxBlock = 1000;
constexpr int kFallbackBlock = 80;

bool strengthInRange(int strength) { return strength >= 0 && strength <= 3; }

} // namespace

// One single-channel suppressor: the library's processing module with only noise suppression on, fed 10 ms
// frames. Blocks of the caller's length go in and come out through two FIFOs; the output FIFO starts with
// `delay` samples of silence, which is exactly enough that a full block is always ready.
class QVAudioDenoiseFilter::Suppressor {
public:
    bool init(int sampleRate, int blockLength)
    {
        apm_.reset(webrtc::AudioProcessing::Create());
        if (!apm_) return false;
        if (apm_->noise_suppression()->Enable(true) != webrtc::AudioProcessing::kNoError) return false;
        const webrtc::StreamConfig mono(sampleRate, 1);
        const webrtc::ProcessingConfig config = {{mono, mono, mono, mono}};
        if (apm_->Initialize(config) != webrtc::AudioProcessing::kNoError) return false;
        stream_ = mono;
        blockLength_ = blockLength;
        frameLength_ = sampleRate / 100;
        const int delay = blockLength % frameLength_ == 0 ? 0 : frameLength_ - std::gcd(blockLength, frameLength_);
        in_.assign(static_cast<size_t>(frameLength_ + blockLength), 0.0f);
        inCount_ = 0;
        out_.assign(static_cast<size_t>(delay + 2 * (blockLength + frameLength_)), 0.0f);
        outStart_ = 0;
        outCount_ = static_cast<size_t>(delay);
        return true;
    }

    bool setPolicy(int mode)
    {
        static constexpr webrtc::NoiseSuppression::Level kLevels[] = {
            webrtc::NoiseSuppression::kLow, webrtc::NoiseSuppression::kModerate, webrtc::NoiseSuppression::kHigh,
            webrtc::NoiseSuppression::kVeryHigh};
        if (!strengthInRange(mode)) return false;
        return apm_->noise_suppression()->set_level(kLevels[mode]) == webrtc::AudioProcessing::kNoError;
    }

    int blockLength() const { return blockLength_; }

    // Processes `length` samples in place.
    void process(int16_t* block, int length)
    {
        const size_t n = static_cast<size_t>(length);
        if (in_.size() < inCount_ + n) in_.resize(inCount_ + n); // only for a block longer than set up for
        for (size_t i = 0; i < n; ++i) in_[inCount_ + i] = short_to_processor_sample(block[i]);
        inCount_ += n;

        const size_t frame = static_cast<size_t>(frameLength_);
        size_t read = 0;
        while (inCount_ - read >= frame) {
            float* p = in_.data() + read;
            if (apm_->ProcessStream(&p, stream_, stream_, &p) != webrtc::AudioProcessing::kNoError) {
                // Keep the stream's timing: an unprocessed frame passes through.
                if (!loggedFailure_) qCWarning(lcAudio) << "noise suppression: frame not processed";
                loggedFailure_ = true;
            }
            pushOutput(p, frame);
            read += frame;
        }
        inCount_ -= read;
        if (read > 0 && inCount_ > 0) std::memmove(in_.data(), in_.data() + read, inCount_ * sizeof(float));

        // A shortfall (only after the block length changed) is filled with silence in front, which lengthens the
        // delay instead of tearing the stream.
        const size_t ready = std::min(outCount_, n);
        const size_t silence = n - ready;
        std::fill(block, block + silence, int16_t{0});
        const float* src = out_.data() + outStart_;
        for (size_t i = 0; i < ready; ++i) block[silence + i] = processor_to_short_sample(src[i]);
        outStart_ += ready;
        outCount_ -= ready;
    }

private:
    void pushOutput(const float* samples, size_t n)
    {
        if (outStart_ + outCount_ + n > out_.size()) {
            std::memmove(out_.data(), out_.data() + outStart_, outCount_ * sizeof(float));
            outStart_ = 0;
            if (outCount_ + n > out_.size()) out_.resize(outCount_ + n);
        }
        std::memcpy(out_.data() + outStart_ + outCount_, samples, n * sizeof(float));
        outCount_ += n;
    }

    std::unique_ptr<webrtc::AudioProcessing> apm_;
    webrtc::StreamConfig stream_;
    int blockLength_ = 0;
    int frameLength_ = 0;
    std::vector<float> in_;
    size_t inCount_ = 0;
    std::vector<float> out_;
    size_t outStart_ = 0;
    size_t outCount_ = 0;
    bool loggedFailure_ = false;
};

QVAudioDenoiseFilter::QVAudioDenoiseFilter() = default;
QVAudioDenoiseFilter::~QVAudioDenoiseFilter() = default;

bool QVAudioDenoiseFilter::isSupportedSampleRate(int sampleRate)
{
    return std::find(std::begin(kSupportedRates), std::end(kSupportedRates), sampleRate) != std::end(kSupportedRates);
}

int QVAudioDenoiseFilter::denoiseBlockLength(int64_t n)
{
    for (int i = kMaxBlock; i >= kMinBlock; --i)
        if (n >= i && n % i == 0) return i;
    return kFallbackBlock;
}

int QVAudioDenoiseFilter::blockLength(int channel) const
{
    if (channel < 0 || channel >= kMaxChannels || !nsHandle_[channel]) return 0;
    return nsHandle_[channel]->blockLength();
}

bool QVAudioDenoiseFilter::ensureInstance(int channel, int blockLength, bool replaceOnOtherLength)
{
    auto& slot = nsHandle_[channel];
    if (slot && (!replaceOnOtherLength || slot->blockLength() == blockLength)) return true;
    slot.reset();
    auto s = std::make_unique<Suppressor>();
    if (!isSupportedSampleRate(sampleRate_) || !s->init(sampleRate_, blockLength)) {
        // Called per buffer from the audio thread: say it once per filter.
        if (!warnedSetup_) qCWarning(lcAudio) << "noise suppression: cannot set up" << sampleRate_ << "Hz";
        warnedSetup_ = true;
        return false;
    }
    slot = std::move(s);
    return true;
}

int16_t* QVAudioDenoiseFilter::blockBuffer(int channel, int length)
{
    std::vector<int16_t>& b = datas_[channel];
    if (static_cast<int>(b.size()) < length) b.assign(static_cast<size_t>(length), 0);
    return b.data();
}

bool QVAudioDenoiseFilter::webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength,
                                                               int channels)
{
    if (!strengthInRange(strength) || channels < 1 || channels > kMaxChannels) return false;
    if (bufferSize <= 0) return true;
    if (!buffer) return false;
    const int64_t n = bufferSize / channels;
    const int length = denoiseBlockLength(n);
    for (int c = 0; c < channels; ++c) {
        if (!ensureInstance(c, length, false)) return false;
        if (!nsHandle_[c]->setPolicy(strength)) return false;
    }
    const int block = nsHandle_[0]->blockLength();
    for (int64_t start = 0; start + block <= n; start += block) {
        for (int c = 0; c < channels; ++c) {
            int16_t* data = blockBuffer(c, block);
            int16_t* src = buffer + start * channels + c;
            for (int j = 0; j < block; ++j) data[j] = src[static_cast<int64_t>(j) * channels];
            nsHandle_[c]->process(data, block);
            for (int j = 0; j < block; ++j) src[static_cast<int64_t>(j) * channels] = data[j];
        }
    }
    return true;
}

bool QVAudioDenoiseFilter::webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength)
{
    return webrtcDenoiseProcessWithAudioBuffer(buffer, bufferSize, strength, 1);
}

bool QVAudioDenoiseFilter::webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength,
                                                               ChannelIndex channel)
{
    const int c = channel.value;
    if (!strengthInRange(strength) || c < 0 || c >= kMaxChannels) return false;
    if (bufferSize <= 0) return true;
    if (!buffer) return false;
    const int length = denoiseBlockLength(bufferSize);
    if (!ensureInstance(c, length, true)) return false;
    if (!nsHandle_[c]->setPolicy(strength)) return false;
    for (int64_t start = 0; start + length <= bufferSize; start += length) {
        int16_t* data = blockBuffer(c, length);
        std::memcpy(data, buffer + start, static_cast<size_t>(length) * sizeof(int16_t));
        nsHandle_[c]->process(data, length);
        std::memcpy(buffer + start, data, static_cast<size_t>(length) * sizeof(int16_t));
    }
    return true;
}
