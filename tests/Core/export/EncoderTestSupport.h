/*
 * Makes a short moving picture and a 440 Hz tone, encodes them and judges the file that results.
 * encodeClip() chooses between two encoders that take different input: one gets planar pictures
 * and 16-bit sound, the other BGRA pictures and float sound. Both draw their picture times from
 * frameTimes(), and expectedFrames() works from the same times, so the check follows what was
 * handed over. checkWritten() then reads the file back through readWritten() and compares stream
 * presence, picture count, size, sound length and timestamp order. Failures travel as text, and an
 * empty string means success.
 */
#pragma once

// Helpers of the encoder tests: a short synthetic clip driven through the encoder the export would pick,
// the way the export job drives it, and what a written file holds, read back with libavformat.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include "av/FFmpegSupport.h"
#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"
#include "decode/AudioBufferObject.h"
#include "values/DecodeFrame.h"
#include "decode/VideoBufferObject.h"
#include "export/TechAssetEncoder.h"
#include "export/VideoEncode.h"
#include "QVTestSupport.h"

namespace encodertest {

// One clip to write. Bit rates are in kbit/s, the sample rate is in Hz and the length in seconds;
// channel is a layout name that channelCount() turns into a number.
struct ClipRequest {
    QString extension;
    QString videoCodec; // empty: sound only
    QString audioCodec;
    int width = 320;
    int height = 240;
    float fps = 25;
    int videoKbps = 1000;
    int audioKbps = 128;
    int sampleRate = 44100;
    QString channel = QStringLiteral("Stereo");
    double seconds = 1.0;
};

// What one stream of a file holds. Fields that do not apply to the stream's kind carry whatever
// its codec parameters say.
struct Written {
    QString codec;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int64_t packets = 0;
    int64_t decodedSamples = 0; // sound: samples per channel the decoder gives back
    bool rising = true;         // every packet's decoding time after the previous one's
};

// A stream the file lacks stays empty. When error is set, both are empty, so callers must look at
// error first.
struct WrittenFile {
    QString error;
    std::optional<Written> video;
    std::optional<Written> audio;
};

// Reads every packet of the file; decodes the sound to count its samples.
inline WrittenFile readWritten(const QString& path)
{
    WrittenFile out;
    AVFormatContext* raw = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // On failure avformat_open_input leaves nothing to close, so returning before the owner below
    // exists is fine.
    if (avformat_open_input(&raw, file.constData(), nullptr, nullptr) < 0) {
        out.error = QStringLiteral("cannot open %1").arg(path);
        return out;
    }
    ff::InputContextPtr ic(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        out.error = QStringLiteral("no stream info");
        return out;
    }
    // The result is negative when there is no such stream. Packet stream indexes start at 0, so a
    // negative value never matches one in the read loop.
    const int vi = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ai = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ff::CodecContextPtr adec;
    auto describe = [&](int index) {
        Written w;
        const AVCodecParameters* p = raw->streams[index]->codecpar;
        w.codec = QString::fromLatin1(avcodec_get_name(p->codec_id));
        w.width = p->width;
        w.height = p->height;
        w.sampleRate = p->sample_rate;
        w.channels = p->ch_layout.nb_channels;
        return w;
    };
    if (vi >= 0) out.video = describe(vi);
    if (ai >= 0) {
        out.audio = describe(ai);
        const AVCodec* codec = avcodec_find_decoder(raw->streams[ai]->codecpar->codec_id);
        adec.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(adec.get(), raw->streams[ai]->codecpar);
        // Without a working decoder the packets are still counted, but the sample count stays 0
        // and checkWritten() reports the sound as too short.
        if (avcodec_open2(adec.get(), codec, nullptr) < 0) adec.reset();
    }
    // One entry for video and one for sound. Starting from the lowest value lets the first
    // timestamp count as rising, even when it is negative.
    int64_t lastDts[2] = {INT64_MIN, INT64_MIN};
    ff::PacketPtr pkt = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    // Takes frames until the decoder wants more input or has ended. Running it after each packet
    // keeps the decoder from refusing the next one because its output is full.
    auto drain = [&] {
        while (adec && avcodec_receive_frame(adec.get(), frame.get()) >= 0) {
            out.audio->decodedSamples += frame->nb_samples;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(raw, pkt.get()) >= 0) {
        const int slot = pkt->stream_index == vi ? 0 : pkt->stream_index == ai ? 1 : -1;
        if (slot >= 0) {
            Written& w = slot == 0 ? *out.video : *out.audio;
            ++w.packets;
            // Uses the presentation time when there is no decoding time. A packet with neither is
            // counted but not judged for order.
            const int64_t dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            if (dts != AV_NOPTS_VALUE) {
                // Equal times fail as well: the order must be strict within a stream. The two
                // streams are not compared with each other.
                if (dts <= lastDts[slot]) w.rising = false;
                lastDts[slot] = dts;
            }
            if (slot == 1 && adec && avcodec_send_packet(adec.get(), pkt.get()) >= 0) drain();
        }
        av_packet_unref(pkt.get());
    }
    // The null packet tells the decoder that the input has ended, so it releases the frames it
    // still holds. Without this the last samples would be missing from the count.
    if (adec && avcodec_send_packet(adec.get(), nullptr) >= 0) drain();
    return out;
}

// A moving picture: the luma ramp shifts by `frame` pixels, chroma is flat.
inline void fillPlanes(std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v, int width, int height,
                       int frame)
{
    // Chroma has half the size, rounded up, so an odd width of 5 still gets 3 chroma samples. Rows
    // are packed with no padding.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    y.resize(size_t(width) * size_t(height));
    u.assign(size_t(cw) * size_t(ch), 100);
    v.assign(size_t(cw) * size_t(ch), 160);
    // The remainder keeps luma between 16 and 234, within the usual video range. The ramp moves on
    // by 4 for each frame, so neighbouring pictures differ.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) y[size_t(r) * size_t(width) + size_t(c)] = uint8_t(16 + (c + r + frame * 4) % 219);
}

inline std::shared_ptr<PixelBuffer> bgraPicture(int width, int height, int frame)
{
    auto buffer = PixelBuffer::create(kPixelFormat32BGRA, width, height);
    for (int r = 0; r < height; ++r) {
        // Steps by the buffer's own row length, which can be larger than width * 4 because of
        // padding.
        uint8_t* row = buffer->baseAddressOfPlane(0) + size_t(r) * size_t(buffer->bytesPerRowOfPlane(0));
        for (int c = 0; c < width; ++c) {
            // Bytes go in the order blue, green, red, alpha. Blue moves by 4 and green by 1 for
            // each frame, both wrapping at 256; alpha is fully opaque.
            row[c * 4 + 0] = uint8_t((c + frame * 4) & 0xff);
            row[c * 4 + 1] = uint8_t((r + frame) & 0xff);
            row[c * 4 + 2] = 128;
            row[c * 4 + 3] = 255;
        }
    }
    return buffer;
}

// n interleaved float frames of a 440 Hz tone starting at sample `first`.
inline std::vector<float> tone(int64_t first, int n, int channels, int rate)
{
    std::vector<float> s(size_t(n) * size_t(channels));
    for (int i = 0; i < n; ++i) {
        // The phase comes from the absolute sample number, so a block starting at sample 1024
        // continues the wave of the block before it without a jump.
        const float x = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(first + i) / rate));
        for (int c = 0; c < channels; ++c) s[size_t(i) * size_t(channels) + size_t(c)] = x;
    }
    return s;
}

// The export job's float-to-16-bit rule.
inline std::vector<int16_t> toInt16(const std::vector<float>& in)
{
    std::vector<int16_t> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const float x = in[i];
        // Shifts the range -1 to 1 up to 0 to 65534; the exclusive-or then moves the middle back
        // to zero. For 0.5 this is 1.5 * 32767 = 49150 after truncation, which becomes 16382.
        // Silence gives 32767 and ends as -1, not 0. Input outside the range is clamped.
        const float v = x < -1.0f ? 0.0f : (std::min(x, 1.0f) + 1.0f) * 32767.0f;
        out[i] = int16_t(int(v) ^ 0x8000);
    }
    return out;
}

// Any name other than Mono and Stereo counts as six channels.
inline int channelCount(const QString& name) { return name == QLatin1String("Mono") ? 1 : name == QLatin1String("Stereo") ? 2 : 6; }

// Project time steps of the export: 1 / max(30, fps).
inline std::vector<double> frameTimes(const ClipRequest& r)
{
    std::vector<double> times;
    // Steps are never longer than 1/30 s, so 25 fps still gets 30 times in one second, while 60
    // fps gets 60. Each time is a multiple of the step, so rounding errors do not add up, and the
    // small margin keeps out a time that lands on the clip's end.
    const double step = 1.0 / std::max(30.0, double(r.fps));
    for (int64_t k = 0; double(k) * step < r.seconds - 1e-9; ++k) times.push_back(double(k) * step);
    return times;
}

// Pictures the output should hold: one per frame slot that some project time falls into.
inline int64_t expectedFrames(const ClipRequest& r)
{
    // Rounds each time to its nearest frame slot and counts a slot once. At 25 fps over one
    // second, 30 times fall into slots 0 to 24, so 25 pictures are expected.
    int64_t last = -1, count = 0;
    for (double t : frameTimes(r)) {
        const int64_t slot = std::llround(t * r.fps);
        if (slot > last) ++count, last = slot;
    }
    return count;
}

// Collects what the encoder reports through its callback while a clip is being written.
struct CallbackState {
    bool error = false;
    QString message;
};
inline void recordCallback(void* owner, bool, bool error, const QString& message, float)
{
    // The owner is the state pointer that was handed to openOutput().
    auto* s = static_cast<CallbackState*>(owner);
    if (error) {
        s->error = true;
        // Keeps the first message, since later ones are often only consequences of it.
        if (s->message.isEmpty()) s->message = message;
    }
}

// Writes the clip through the media-library encoder; empty on success, else the reported failure.
inline QString encodeWithVideoEncode(const ClipRequest& r, const QString& path)
{
    // Declared before the encoder and therefore destroyed after it, so the pointer given to the
    // callback stays valid for the encoder's whole life.
    CallbackState state;
    VideoEncode enc;
    if (!enc.openOutput(path, r.videoCodec, r.videoKbps, r.audioCodec, r.sampleRate, float(r.width), float(r.height), r.fps,
                        r.channel, r.audioKbps, recordCallback, &state))
        return state.message.isEmpty() ? QStringLiteral("open failed without a report") : state.message;
    const int channels = channelCount(r.channel);
    // Sound is handed over in the codec's own frame size, or in blocks of 1024 when it names none.
    // The size is known only after the output has been opened.
    const int block = enc.audioFrameSize() > 0 ? enc.audioFrameSize() : 1024;
    int64_t audioSample = 0;
    const int64_t totalSamples = std::llround(r.seconds * r.sampleRate);
    auto writeBlock = [&] {
        // The last block may be shorter: 44100 samples in blocks of 1024 leave 68. The buffer is
        // still filled for a whole block, and only the count passed on is cut.
        const int n = int(std::min<int64_t>(block, totalSamples - audioSample));
        std::vector<int16_t> s = toInt16(tone(audioSample, block, channels, r.sampleRate));
        DecodeFrame rec;
        rec.data = s.data();
        // Counts samples per channel, not bytes and not single values over all channels.
        rec.dataSize = n;
        rec.time = double(audioSample) / r.sampleRate;
        enc.writeAudio(&rec, 1, r.sampleRate, channels, n, float(rec.time));
        audioSample += n;
    };
    const QString ext = r.extension.toLower();
    // For these containers, sound is written between the pictures, up to the time of the picture
    // just sent. At 44100 Hz the picture at 1/30 s stands at sample 1470, so the block starting at
    // 1024 follows it. The others get all their sound after the last picture.
    const bool interleaved = ext == QLatin1String("mkv") || ext == QLatin1String("flv") || ext == QLatin1String("swf") ||
                             ext == QLatin1String("ts");
    if (!r.videoCodec.isEmpty()) {
        std::vector<uint8_t> y, u, v;
        int frame = 0;
        for (double t : frameTimes(r)) {
            // The planes must have the size the encoder settled on, which can differ from the
            // requested one; a buffer of the requested width would not match the record's width
            // and height.
            fillPlanes(y, u, v, enc.encodedWidth(), enc.encodedHeight(), frame++);
            DecodeFrame rec;
            rec.type = DecodeFrameType::YUV420;
            rec.width = enc.encodedWidth();
            rec.height = enc.encodedHeight();
            rec.plane0 = y.data();
            rec.plane1 = u.data();
            rec.plane2 = v.data();
            rec.time = t;
            enc.writeVideoFrame(rec);
            while (interleaved && audioSample < totalSamples && double(audioSample) / r.sampleRate <= t) writeBlock();
        }
    }
    while (audioSample < totalSamples) writeBlock();
    // The reported message says more than the failed result, so it is preferred, with a fixed text
    // when nothing was reported.
    if (!enc.finish()) return state.message.isEmpty() ? QStringLiteral("finish failed without a report") : state.message;
    // An error reported during the writes comes out here, even though finish() succeeded.
    return state.message;
}

// Writes the clip through the asset-writer encoder; empty on success, else the reported failure.
inline QString encodeWithAssetEncoder(const ClipRequest& r, const QString& path)
{
    auto enc = TechAssetEncoder::create();
    const int channels = channelCount(r.channel);
    // The audio bit rate goes in as bit/s, hence the factor of 1000, while the video bit rate
    // stays in kbit/s.
    if (!enc->exportWithPath(path, QSizeF(r.width, r.height), r.fps, r.videoCodec, r.videoKbps, r.audioCodec,
                             r.audioKbps * 1000, r.sampleRate, channels))
        return QStringLiteral("configuration refused");
    enc->startVideoSession();
    int frame = 0;
    // Time is given as a whole number of ticks with 2147483647 to the second. Cutting off the
    // fraction costs less than one tick, under half a nanosecond.
    for (double t : frameTimes(r))
        enc->encodeFrameWithBuffer(VideoBufferObject::objectForPixbuffer(bgraPicture(r.width, r.height, frame++)),
                                   QVMediaTime::make(int64_t(t * 2147483647.0), 2147483647));
    // The sound session starts after every picture has been handed over, and finishing comes after
    // both.
    enc->startAudioSession();
    const int64_t totalSamples = std::llround(r.seconds * r.sampleRate);
    // The last block holds only what remains, and here the tone is made for exactly that many
    // samples.
    for (int64_t at = 0; at < totalSamples; at += 1024) {
        const int n = int(std::min<int64_t>(1024, totalSamples - at));
        const std::vector<float> s = tone(at, n, channels, r.sampleRate);
        const double t = double(at) / r.sampleRate;
        auto sample = enc->createAudioSample(s.data(), uint64_t(n), uint64_t(channels), t, 4);
        if (!sample) return QStringLiteral("no sample buffer");
        enc->encodeAudioFrameWithBuffer(AudioBufferObject::objectForSampleBuffer(sample),
                                        QVMediaTime::make(int64_t(t * 2147483647.0), 2147483647));
    }
    bool done = false;
    QString failure;
    // The handler writes to the two locals above, so the function must wait for it before reading
    // the result.
    enc->finishSessionWithHander(
        [&](const QString&, const std::optional<QVError>& error) {
            done = true;
            if (error) failure = error->localizedDescription();
        },
        nullptr);
    // The wait has a limit, so an encoder that never reports becomes a failure text instead of a
    // test that hangs.
    if (!QVTest::waitUntil([&] { return done; }, 60000)) return QStringLiteral("finish never reported");
    return failure;
}

// The encoder the export picks for the request.
inline QString encodeClip(const ClipRequest& r, const QString& path)
{
    // The choice depends on extension and both codecs together, so changing only the audio codec
    // can move a clip to the other encoder.
    if (TechAssetEncoder::isSupportWithFormat(r.extension, r.videoCodec, r.audioCodec)) return encodeWithAssetEncoder(r, path);
    return encodeWithVideoEncode(r, path);
}

// How much shorter than handed over the decoded sound may be, in seconds. WMA's encoder keeps back part of its
// last frame (the ffmpeg program's output is as short), and the SWF muxer writes sound with pictures only, so
// sound past the last picture (MP3's encoder delay) is cut: one encoder frame or one picture for those,
// else 2 ms.
inline double audioTolerance(const ClipRequest& r)
{
    // At 44100 Hz this allows about 46 ms.
    if (r.audioCodec.startsWith(QLatin1String("WMA"))) return 2048.0 / r.sampleRate;
    // At 25 fps and 44100 Hz the picture is the longer of the two, 40 ms against 26 ms. Without
    // pictures only the sound frame counts, which also avoids using the frame rate.
    if (r.extension.toLower() == QLatin1String("swf"))
        return std::max(1152.0 / r.sampleRate, r.videoCodec.isEmpty() ? 0.0 : 1.0 / r.fps);
    return 0.002;
}

// What is wrong with the written file for the request; empty when it is as expected.
inline QString checkWritten(const ClipRequest& r, const QString& path, int expectWidth = 0, int expectHeight = 0)
{
    const WrittenFile f = readWritten(path);
    // An unreadable file or a missing video stream ends the check at once, because nothing further
    // could be compared. Other problems are gathered and joined into one text.
    if (!f.error.isEmpty()) return f.error;
    QStringList problems;
    if (!r.videoCodec.isEmpty()) {
        if (!f.video) return QStringLiteral("no video stream");
        const int64_t frames = expectedFrames(r);
        // One picture more or less is accepted; a difference of two is a failure.
        if (std::llabs(f.video->packets - frames) > 1)
            problems << QStringLiteral("%1 pictures, %2 expected").arg(f.video->packets).arg(frames);
        // A width of 0, the default, skips the size check, and the expected height is then
        // ignored.
        if (expectWidth && (f.video->width != expectWidth || f.video->height != expectHeight))
            problems << QStringLiteral("size %1x%2").arg(f.video->width).arg(f.video->height);
        if (!f.video->rising) problems << QStringLiteral("video timestamps do not rise");
    }
    // Sound is required for every request, with or without pictures.
    if (!f.audio) {
        problems << QStringLiteral("no audio stream");
    } else {
        // The lower bound of 1 avoids dividing by zero when the stream gives no sample rate.
        const double seconds = double(f.audio->decodedSamples) / std::max(1, f.audio->sampleRate);
        // Only missing sound is a failure. Sound that runs longer passes, since encoders commonly
        // pad the last frame.
        if (seconds < r.seconds - audioTolerance(r))
            problems << QStringLiteral("audio lasts %1 s of %2 s").arg(seconds, 0, 'f', 4).arg(r.seconds);
        if (!f.audio->rising) problems << QStringLiteral("audio timestamps do not rise");
    }
    return problems.join(QStringLiteral("; "));
}

} // namespace encodertest
