#include "audio/QVAudioOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QLoggingCategory>
#include <QVariantMap>

#include "foundation/NotificationCenter.h"

Q_DECLARE_LOGGING_CATEGORY(lcAudioOutput)

// Runs on the audio thread: pulls in steps of at most a tenth of a second (the transfer buffer), masks and
// measures, and posts the levels.
class QVAudioOutput::Pull final : public AudioOutputDataSource {
public:
    Pull(std::weak_ptr<QVAudioOutputDataSource> source, int channels, int sampleRate, int dataType,
         const std::atomic<int>& mask)
        : source_(std::move(source)), channels_(channels), dataType_(dataType), mask_(mask),
          maxFrames_(std::max(1, sampleRate / 10))
    {
        floats_.assign(static_cast<size_t>(maxFrames_ * channels), 0.0f);
        shorts_.assign(static_cast<size_t>(maxFrames_ * channels), 0);
    }

    long fillAudioData(void* data, long frames, int channels) override
    {
        if (channels != channels_) return 0;
        auto source = source_.lock();
        long done = 0;
        while (done < frames) {
            const long n = std::min<long>(frames - done, maxFrames_);
            if (dataType_ == 2) pullShort(source.get(), static_cast<int16_t*>(data) + done * channels, n);
            else pullFloat(source.get(), static_cast<float*>(data) + done * channels, n);
            done += n;
        }
        return frames;
    }

private:
    void applyMask(auto* samples, long frames) const
    {
        const int mask = mask_.load();
        if ((mask & 3) == 3) return;
        for (long f = 0; f < frames; ++f)
            for (int k = 0; k < channels_; ++k)
                if (((k % 2 == 0) && !(mask & 1)) || ((k % 2 == 1) && !(mask & 2))) samples[f * channels_ + k] = 0;
    }

    void pullFloat(QVAudioOutputDataSource* source, float* out, long n)
    {
        std::fill_n(floats_.data(), n * channels_, 0.0f);
        const long got = source ? std::clamp<long>(source->fillFloatAudioData(floats_.data(), n, channels_), 0, n) : 0;
        std::memcpy(out, floats_.data(), static_cast<size_t>(got * channels_) * sizeof(float));
        std::fill(out + got * channels_, out + n * channels_, 0.0f);
        applyMask(out, got);
        // Over every frame asked, filled or not.
        double sum = 0;
        for (long i = 0; i < n * channels_; ++i) sum += double(out[i]) * out[i];
        const float rms = static_cast<float>(std::sqrt(sum / double(n * channels_)));
        if (rms == 0.0f) return;
        const double level = 20.0 * std::log10(double(rms));
        NotificationCenter::defaultCenter().postNotification(kDBDataNotification, nullptr,
                                                             {{kDBValueKey, level}, {kDBChannelKey, "left"}});
        NotificationCenter::defaultCenter().postNotification(kDBDataNotification, nullptr,
                                                             {{kDBValueKey, level}, {kDBChannelKey, "right"}});
    }

    void pullShort(QVAudioOutputDataSource* source, int16_t* out, long n)
    {
        std::fill_n(shorts_.data(), n * channels_, int16_t{0});
        const long got = source ? std::clamp<long>(source->fillAudioData(shorts_.data(), n, channels_), 0, n) : 0;
        std::memcpy(out, shorts_.data(), static_cast<size_t>(got * channels_) * sizeof(int16_t));
        std::fill(out + got * channels_, out + n * channels_, int16_t{0});
        applyMask(out, got);
        // The samples at even positions (the left ones of a stereo buffer), over every frame asked.
        const long count = n * channels_;
        int64_t sum = 0;
        for (long i = 0; i < count; i += 2) sum += std::abs(static_cast<int>(out[i]));
        const long divisor = count / 2;
        const int64_t mean = divisor > 0 ? sum / divisor : 0;
        if (mean <= 0) return;
        const int level = static_cast<int>(20.0 * std::log10(double(mean)));
        if (level == 0) return;
        NotificationCenter::defaultCenter().postNotification(kDBDataNotification, nullptr,
                                                             {{kDBValueKey, level}, {kDBChannelKey, "left"}});
    }

    const std::weak_ptr<QVAudioOutputDataSource> source_;
    const int channels_;
    const int dataType_;
    const std::atomic<int>& mask_;
    const long maxFrames_;
    std::vector<float> floats_;
    std::vector<int16_t> shorts_;
};

QVAudioOutput::QVAudioOutput(int channels, int sampleRate, std::weak_ptr<QVAudioOutputDataSource> source,
                             int audioDataType, AudioOutput::Backend backend)
    : channels_(channels > 0 ? channels : 2), sampleRate_(sampleRate), dataType_(audioDataType == 2 ? 2 : 4),
      wanted_(backend)
{
    pull_ = std::make_shared<Pull>(std::move(source), channels_, sampleRate_, dataType_, mask_);
}

QVAudioOutput::~QVAudioOutput() { stop(); }

void QVAudioOutput::ensureOutputLocked()
{
    if (output_) return;
    AudioOutputFormat format;
    format.sampleRate = sampleRate_;
    format.channels = channels_;
    format.sampleFormat = dataType_ == 2 ? SampleFormat::Int16 : SampleFormat::Float32;
    output_ = AudioOutput::create(format, pull_, wanted_);
    if (!output_) {
        lastError_ = QStringLiteral("cannot open a sound device for %1 Hz, %2 channels").arg(sampleRate_).arg(channels_);
        qCWarning(lcAudioOutput) << lastError_ << "; playing silence";
        // The null output keeps the pace; it takes any format the device refused only when the format is sane.
        output_ = AudioOutput::create(format, pull_, AudioOutput::Backend::Null);
    } else if (output_->backend() == AudioOutput::Backend::Null && wanted_ != AudioOutput::Backend::Null) {
        lastError_ = QStringLiteral("no sound device; playing silence");
    }
}

bool QVAudioOutput::play()
{
    ensureOutputLocked();
    if (!output_ || output_->isPlaying()) return true;
    if (!output_->play()) {
        lastError_ = QStringLiteral("the sound device did not start");
        qCWarning(lcAudioOutput) << lastError_ << "; playing silence";
        output_ = AudioOutput::create(output_->format(), pull_, AudioOutput::Backend::Null);
        if (output_) output_->play();
    }
    return true;
}

void QVAudioOutput::stop()
{
    if (output_) output_->stop();
}

bool QVAudioOutput::isPlaying() const { return output_ && output_->isPlaying(); }

AudioOutput::Backend QVAudioOutput::backend() const { return output_ ? output_->backend() : AudioOutput::Backend::Null; }

QString QVAudioOutput::lastError() const { return lastError_; }

int64_t QVAudioOutput::framesPulled() const { return output_ ? output_->framesPulled() : 0; }
