/*
 * Encodes one black picture over and over through FFmpeg into an MP4 file. The order is fixed:
 * muxer, encoder, stream, file, header, frames, flush, trailer, since each step needs what the
 * previous ones filled in. One frame and one packet are reused throughout, and only the frame's
 * timestamp changes. A failing step returns its reason at once, which can leave a partly written
 * file at the path.
 */
#include "BlankClip.h"

#include <cstring>

#include "av/FFmpegSupport.h"

namespace {

// Sends one frame (or the end of stream for none) and writes every packet the encoder gives back.
int encodeAndWrite(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, const AVFrame* frame,
                   AVPacket* packet)
{
    // A null frame starts draining. Because the loop below empties the encoder after each send,
    // the next send is not refused for pending output.
    int ret = avcodec_send_frame(codec, frame);
    if (ret < 0) return ret;
    while (true) {
        ret = avcodec_receive_packet(codec, packet);
        // Both codes are normal ends: EAGAIN asks for another frame, EOF follows the last packet
        // of the drain.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
        if (ret < 0) return ret;
        // The muxer may change the stream's time base while writing the header. If it picks
        // 1/12800 at 25 fps, packet time 3 becomes 3 * 512 = 1536.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so it can be filled
        // again without an unref.
        ret = av_interleaved_write_frame(format, packet);
        if (ret < 0) return ret;
    }
}

} // namespace

QString writeBlankClip(const QString& path, int width, int height, int fps, int seconds)
{
    const QByteArray file = path.toLocal8Bit();
    AVFormatContext* rawFormat = nullptr;
    int ret = avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", file.constData());
    if (ret < 0 || !rawFormat) return ff::errorText(ret);
    ff::OutputContextPtr format(rawFormat);

    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    // For H.264 only libx264 is tried, and the options set below are meant for it alone.
    if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) return QStringLiteral("no video encoder");
    ff::CodecContextPtr codec(avcodec_alloc_context3(encoder));
    if (!codec) return QStringLiteral("no memory");
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so the frame index serves directly as pts.
    codec->time_base = AVRational{1, fps};
    codec->framerate = AVRational{fps, 1};
    codec->gop_size = 10 * fps;
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->colorspace = AVCOL_SPC_BT470BG;
    codec->color_primaries = AVCOL_PRI_BT470BG;
    codec->color_trc = AVCOL_TRC_BT709;
    codec->thread_count = 1;
    // Must be set before the encoder opens: it moves the codec headers out of the packets into
    // extradata, where MP4 stores them.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* rawOptions = nullptr;
    if (std::strcmp(encoder->name, "libx264") == 0) {
        av_dict_set(&rawOptions, "preset", "ultrafast", 0);
        av_dict_set(&rawOptions, "crf", "30", 0);
    }
    std::unique_ptr<AVDictionary, ff::DictionaryDeleter> options(rawOptions);
    // avcodec_open2 replaces the dictionary with the entries it did not use, so ownership is given
    // up for the call and taken back afterwards.
    rawOptions = options.release();
    ret = avcodec_open2(codec.get(), encoder, &rawOptions);
    options.reset(rawOptions);
    if (ret < 0) return ff::errorText(ret);

    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    if (!stream) return QStringLiteral("no memory");
    stream->time_base = codec->time_base;
    // Copied after opening, because only an open encoder has its extradata.
    ret = avcodec_parameters_from_context(stream->codecpar, codec.get());
    if (ret < 0) return ff::errorText(ret);
    if (!(format->oformat->flags & AVFMT_NOFILE)) {
        ret = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE);
        if (ret < 0) return ff::errorText(ret);
    }
    ret = avformat_write_header(format.get(), nullptr);
    if (ret < 0) return ff::errorText(ret);

    ff::FramePtr frame = ff::makeFrame();
    ff::PacketPtr packet = ff::makePacket();
    if (!frame || !packet) return QStringLiteral("no memory");
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    // The buffer's size follows from the width, height and format set above.
    ret = av_frame_get_buffer(frame.get(), 0);
    if (ret < 0) return ff::errorText(ret);
    // Video-range black.
    for (int y = 0; y < height; ++y) std::memset(frame->data[0] + y * frame->linesize[0], 16, width);
    // Chroma planes are half size, rounded up: 160 x 96 gives 80 x 48, and a width of 97 would
    // give 49. The value 128 is neutral.
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < (height + 1) / 2; ++y)
            std::memset(frame->data[plane] + y * frame->linesize[plane], 128, (width + 1) / 2);

    // Widened before multiplying to avoid int overflow; 600 seconds at 25 fps make 15000 frames.
    const int64_t frames = int64_t(seconds) * fps;
    for (int64_t i = 0; i < frames; ++i) {
        frame->pts = i; // the encoder copies the picture, so the one black frame serves every time
        ret = encodeAndWrite(codec.get(), format.get(), stream, frame.get(), packet.get());
        if (ret < 0) return ff::errorText(ret);
    }
    // Collects the packets the encoder still holds back; this has to come before the trailer,
    // which completes the MP4 index.
    ret = encodeAndWrite(codec.get(), format.get(), stream, nullptr, packet.get());
    if (ret < 0) return ff::errorText(ret);
    ret = av_write_trailer(format.get());
    if (ret < 0) return ff::errorText(ret);
    return {};
}
