#include "Platform/audio/QVAudioControl.h"

#include <algorithm>
#include <vector>

#include "Platform/audio/QVAudioOutput.h"
#include "foundation/Dispatch.h"

// Calls the block on the output's mix thread; silence while paused or without a block.
class QVAudioControl::Source final : public QVAudioOutputDataSource {
public:
    explicit Source(QVAudioControl& owner) : owner_(owner) { buffer_.assign(kMaxFrames, 0.0f); }

    long fillFloatAudioData(float* data, long frames, int channels) override
    {
        OutputBlock block;
        {
            std::scoped_lock lock(mutex_);
            block = block_;
        }
        if (!owner_.playing_.load() || !block || channels != 1) return 0;
        long done = 0;
        const float volume = owner_.volume_.load();
        while (done < frames) {
            const unsigned n = static_cast<unsigned>(std::min<long>(frames - done, kMaxFrames));
            std::fill_n(buffer_.data(), n, 0.0f);
            block(buffer_.data(), n, 1);
            for (unsigned i = 0; i < n; ++i) data[done + i] = buffer_[i] * volume;
            done += n;
        }
        return frames;
    }

    void setBlock(OutputBlock block)
    {
        std::scoped_lock lock(mutex_);
        block_ = std::move(block);
    }

private:
    QVAudioControl& owner_;
    // Guards block_ (set by the owner, read by the mix thread).
    std::mutex mutex_;
    OutputBlock block_;
    std::vector<float> buffer_;
};

QVAudioControl& QVAudioControl::defaultControl()
{
    static QVAudioControl control;
    return control;
}

QVAudioControl::QVAudioControl() : source_(std::make_shared<Source>(*this))
{
    state_->output = std::make_unique<QVAudioOutput>(1, 44100, source_);
}

QVAudioControl::~QVAudioControl() { state_->output.reset(); }

void QVAudioControl::setOutputBlock(OutputBlock block) { source_->setBlock(std::move(block)); }

bool QVAudioControl::play()
{
    ++state_->pauseGeneration; // a pending stop of an earlier pause no longer applies
    if (!playing_.load() && state_->output) {
        state_->output->flush(); // the silence mixed ahead while paused is not played first
        state_->output->play();
        playing_.store(true);
    }
    return playing_.load();
}

void QVAudioControl::pause()
{
    playing_.store(false); // silent from the next block on
    if (state_->output) state_->output->flush(); // what was mixed ahead is not heard
    const unsigned generation = ++state_->pauseGeneration;
    std::weak_ptr<State> weak = state_;
    DispatchQueue::main()->after(0.01, [weak, generation] {
        const auto state = weak.lock();
        if (state && generation == state->pauseGeneration.load() && state->output) state->output->stop();
    });
}
