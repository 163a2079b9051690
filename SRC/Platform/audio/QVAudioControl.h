#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "Platform/audio/QVAudioOutput.h"

// A shared player of mono float sound that a block produces: the block fills the transfer buffer on the
// output's mix thread and the output posts the same level notifications as the player's output. pause()
// silences at once (what was mixed ahead is dropped) and stops the output 10 ms later on the main queue (a
// play() in between cancels that stop). play, pause, setVolume and setOutputBlock from the owner's thread; the
// block runs on the mix thread.
class QVAudioControl {
public:
    using OutputBlock = std::function<void(float* samples, unsigned frames, unsigned channels)>;
    // Frames the block may write per call.
    static constexpr unsigned kMaxFrames = 8192;

    static QVAudioControl& defaultControl();
    QVAudioControl();
    ~QVAudioControl();

    double samplingRate() const { return 44100; }
    unsigned numOutputChannels() const { return 1; }
    bool activated() const { return state_->output != nullptr; }
    bool playing() const { return playing_.load(); }
    void setOutputBlock(OutputBlock block);
    // Starts the output when activated and not playing; answers playing().
    bool play();
    void pause();
    void setVolume(float volume) { volume_.store(volume); }
    float outputVolume() const { return volume_.load(); }

private:
    class Source;
    // What the delayed stop of a pause reaches, held weakly by it so the control may go first.
    struct State {
        std::unique_ptr<QVAudioOutput> output;
        std::atomic<unsigned> pauseGeneration{0};
    };
    std::shared_ptr<Source> source_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::atomic<bool> playing_{false};
    std::atomic<float> volume_{1.0f};
};
