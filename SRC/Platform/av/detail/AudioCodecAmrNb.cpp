// AMR-NB through opencore-amrnb: 8000 Hz mono 16-bit frames of 160 samples, one storage-format packet each.
#include "av/detail/AudioCodec.h"

#include <array>
#include <cstring>
#include <cstdlib>

#include <opencore-amrnb/interf_enc.h>

namespace av_detail {

namespace {

constexpr int kAmrRate = 8000;
constexpr int kAmrFrame = 160;
// The largest storage-format frame (12.2 kbit/s: 31 bytes plus the header byte), with room to spare.
constexpr int kAmrMaxPacket = 64;

struct ModeRate {
    Mode mode;
    int bitRate;
};
// Must stay in the numeric order of Mode, because copyParameters() uses the mode as an index into
// this table.
constexpr std::array<ModeRate, 8> kModes{{{MR475, 4750}, {MR515, 5150}, {MR59, 5900}, {MR67, 6700},
                                           {MR74, 7400}, {MR795, 7950}, {MR102, 10200}, {MR122, 12200}}};

// The mode of the rate nearest to the request (12.2 kbit/s for none).
Mode modeForBitRate(int64_t bitRate)
{
    if (bitRate <= 0) return MR122;
    ModeRate best = kModes[0];
    // For 7000 the distances to 6700 and 7400 are 300 and 400, so MR67 is taken. The strict
    // comparison keeps the lower rate on a tie, as with 7050.
    for (const ModeRate& m : kModes)
        if (std::llabs(m.bitRate - bitRate) < std::llabs(best.bitRate - bitRate)) best = m;
    return best.mode;
}

class AmrNbCodec final : public AudioCodec {
public:
    // Takes over `state`, which must come from Encoder_Interface_init; the destructor releases it.
    AmrNbCodec(void* state, Mode mode) : state_(state), mode_(mode) { av_channel_layout_default(&layout_, 1); }
    ~AmrNbCodec() override
    {
        Encoder_Interface_exit(state_);
        av_channel_layout_uninit(&layout_);
    }

    AVSampleFormat sampleFormat() const override { return AV_SAMPLE_FMT_S16; }
    int sampleRate() const override { return kAmrRate; }
    const AVChannelLayout& channelLayout() const override { return layout_; }
    int frameSize() const override { return kAmrFrame; }
    // encode() refuses any frame that is not exactly 160 samples, so the caller has to fill up the
    // last one.
    bool acceptsShortLastFrame() const override { return false; }
    // Timestamps count samples at 8000 Hz; one packet of 160 lasts 20 ms.
    AVRational timeBase() const override { return AVRational{1, kAmrRate}; }
    QVResult<void> copyParameters(AVCodecParameters* par) const override
    {
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_AMR_NB;
        par->sample_rate = kAmrRate;
        par->frame_size = kAmrFrame;
        par->bit_rate = kModes[size_t(mode_)].bitRate;
        if (const int rc = av_channel_layout_copy(&par->ch_layout, &layout_); rc < 0)
            return ff::error("copy audio encoder parameters", rc);
        return {};
    }
    QVResult<void> encode(const AVFrame* frame, const PacketSink& sink) override
    {
        if (!frame) return {}; // nothing held back
        if (frame->nb_samples != kAmrFrame || frame->format != AV_SAMPLE_FMT_S16)
            return QVError::make(QStringLiteral("FFmpeg"), AVERROR(EINVAL),
                                 QStringLiteral("AMR-NB encoder: frames of 160 16-bit samples only"));
        // The packet's size is known only after encoding, so the library writes here first and the
        // AVPacket is then allocated at the exact length.
        std::array<unsigned char, kAmrMaxPacket> out{};
        const int bytes = Encoder_Interface_Encode(state_, mode_, reinterpret_cast<const short*>(frame->data[0]),
                                                   out.data(), 0);
        if (bytes <= 0 || bytes > kAmrMaxPacket)
            return QVError::make(QStringLiteral("FFmpeg"), AVERROR_EXTERNAL, QStringLiteral("AMR-NB encoder failed"));
        ff::PacketPtr pkt = ff::makePacket();
        if (const int rc = av_new_packet(pkt.get(), bytes); rc < 0) return ff::error("allocate packet", rc);
        std::memcpy(pkt->data, out.data(), size_t(bytes));
        // Each frame gives one packet at once and in order, so decoding and presentation times are
        // the same.
        pkt->pts = pkt->dts = frame->pts;
        pkt->duration = kAmrFrame;
        // The sink only borrows the packet, which is freed when `pkt` goes out of scope.
        return sink(pkt.get());
    }

private:
    void* state_;
    Mode mode_;
    AVChannelLayout layout_{};
};

} // namespace

std::unique_ptr<AudioCodec> makeAmrNbCodec(const AudioCodecParams& params, QVError& error)
{
    // The 0 leaves discontinuous transmission off.
    void* state = Encoder_Interface_init(0);
    if (!state) {
        error = QVError::make(QStringLiteral("FFmpeg"), AVERROR_EXTERNAL, QStringLiteral("AMR-NB encoder did not start"));
        return nullptr;
    }
    // Only the bit rate of the request counts. Rate, channels and frame size are fixed, so the
    // caller must read them from the getters.
    return std::make_unique<AmrNbCodec>(state, modeForBitRate(params.bitRate));
}

} // namespace av_detail
