#include "av/KeyFrameSeek.h"

#include <algorithm>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeySeek, "quellix.av.seek", QtInfoMsg)

namespace ff {

namespace {

// Timestamp seeks before the last resort, each twice as far back as the one before: the eighth goes 128 s
// back, past any group of pictures a real file has; the seek to the start then catches the rest.
constexpr int kMaxTimestampRetries = 8;

// What one seek learns of the stream's reordering, for key packets that carry no presentation timestamp
// (MPEG-PS muxers leave it out now and then): such a picture is shown after its decode time by the largest
// gap between the two seen so far (anchor pictures of one stream share it), or by kMinReorderFrames frames
// before any was seen, so that a key picture shown after the target is not taken for one shown before it.
// Guessing late only costs decoding one more group.
struct ReorderClock {
    static constexpr int64_t kMinReorderFrames = 4;
    int64_t frameTicks = 1;
    int64_t gap = 0;

    explicit ReorderClock(const AVStream* s)
    {
        AVRational rate = s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) frameTicks = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), s->time_base));
    }
    void see(const AVPacket* p)
    {
        if (p->pts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE) gap = std::max(gap, p->pts - p->dts);
    }
    // The presentation time of a packet, estimated when it has none.
    int64_t presentation(const AVPacket* p) const
    {
        if (p->pts != AV_NOPTS_VALUE || p->dts == AV_NOPTS_VALUE) return p->pts;
        return p->dts + (gap > 0 ? gap : kMinReorderFrames * frameTicks);
    }
};

void noteKey(const AVPacket* p, const ReorderClock& clock, KeyFrameSeekResult& r)
{
    r.keyTimestamp = clock.presentation(p);
    r.keyTimestampEstimated = p->pts == AV_NOPTS_VALUE && r.keyTimestamp != AV_NOPTS_VALUE;
}

int64_t streamStart(const AVFormatContext* c, const AVStream* s)
{
    if (s->start_time != AV_NOPTS_VALUE) return s->start_time;
    if (c->start_time != AV_NOPTS_VALUE) return av_rescale_q(c->start_time, AV_TIME_BASE_Q, s->time_base);
    return 0;
}

int seekTimestamp(AVFormatContext* c, int streamIndex, int64_t ts)
{
    int rc = av_seek_frame(c, streamIndex, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        // Some demuxers seek only on their default stream, in microseconds.
        const int64_t us = av_rescale_q(ts, c->streams[streamIndex]->time_base, AV_TIME_BASE_Q);
        rc = av_seek_frame(c, -1, us, AVSEEK_FLAG_BACKWARD);
    }
    return rc;
}

// The start of the file: a forward seek to an hour before the stream's first timestamp, which every demuxer
// answers with its first position: searching ones (MPEG-TS, MPEG-PS, whose clock runs ahead of the pictures'
// timestamps, so a search for the first picture itself lands after it) take the first timestamp they find,
// indexed ones (MP4, Matroska) their first entry. A byte seek to the first byte is the fallback; demuxers
// that read from their own index (MP4) ignore byte positions, so it is not the first try.
int seekToStart(AVFormatContext* c, int streamIndex, int64_t start)
{
    const AVStream* s = c->streams[streamIndex];
    const int64_t early = start - av_rescale_q(3600, AVRational{1, 1}, s->time_base);
    int rc = av_seek_frame(c, streamIndex, early, 0);
    if (rc < 0) rc = av_seek_frame(c, -1, av_rescale_q(early, s->time_base, AV_TIME_BASE_Q), 0);
    if (rc < 0 && !(c->iformat->flags & AVFMT_NO_BYTE_SEEK)) rc = av_seek_frame(c, -1, 0, AVSEEK_FLAG_BYTE);
    return rc;
}

enum class Scan { Found, Later, End, Aborted };

// Reads up to the next packet of the stream into `pkt`; packets of other streams read on the way are kept in
// r.others. End at the end of the file (or a read error), Aborted when asked to stop.
Scan readStreamPacket(AVFormatContext* c, int streamIndex, AVPacket* pkt, const std::function<bool()>& aborted,
                      ReorderClock& clock, KeyFrameSeekResult& r)
{
    for (;;) {
        if (aborted && aborted()) return Scan::Aborted;
        const int rc = av_read_frame(c, pkt);
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) return Scan::End;
        if (pkt->stream_index == streamIndex) {
            clock.see(pkt);
            return Scan::Found;
        }
        r.others.push_back(makePacket());
        av_packet_move_ref(r.others.back().get(), pkt);
        if (r.others.size() > kMaxOtherPackets) r.others.erase(r.others.begin());
    }
}

// Reads from the current position to the first key packet of the stream. Later: the key packets from here
// on are shown after `target` (or none has a timestamp), so the seek landed too late.
Scan scanForKey(AVFormatContext* c, int streamIndex, int64_t target, bool fromStart, AVPacket* pkt,
                const std::function<bool()>& aborted, ReorderClock& clock, KeyFrameSeekResult& r)
{
    r.others.clear();
    for (;;) {
        const Scan read = readStreamPacket(c, streamIndex, pkt, aborted, clock, r);
        if (read != Scan::Found) return read;
        const int64_t ts = clock.presentation(pkt);
        if (pkt->flags & AV_PKT_FLAG_KEY) {
            // From the start the first key packet is the answer, whatever its time.
            if (fromStart || (ts != AV_NOPTS_VALUE && ts <= target)) {
                noteKey(pkt, clock, r);
                r.afterTarget = ts != AV_NOPTS_VALUE && ts > target;
                return Scan::Found;
            }
            if (ts != AV_NOPTS_VALUE) {
                av_packet_unref(pkt);
                return Scan::Later;
            }
        }
        // Packets come in decode order and a picture is shown no earlier than it is decoded: once one
        // decodes after the target, every key packet from here on is shown after it too.
        const bool past = pkt->dts != AV_NOPTS_VALUE && pkt->dts > target;
        av_packet_unref(pkt);
        if (past && !fromStart) return Scan::Later;
    }
}

// Demuxers that find positions by searching timestamps (MPEG-TS, MPEG-PS) may land well before the last key
// packet at or before the target, and they can go back to a packet by its byte position.
bool searchesByTimestamp(const AVFormatContext* c)
{
    return (c->iformat->flags & AVFMT_TS_DISCONT) && !(c->iformat->flags & AVFMT_NO_BYTE_SEEK);
}

// After a key packet at or before the target was read: reads on to the target and moves to the last key
// packet at or before it, reading that packet into `pkt` again. False when the demuxer cannot get back to
// one (the caller then starts over further back).
bool refineToLastKey(AVFormatContext* c, int streamIndex, int64_t target, AVPacket* pkt,
                     const std::function<bool()>& aborted, ReorderClock& clock, KeyFrameSeekResult& r)
{
    int64_t bestPos = pkt->pos;
    bool ownPos = true; // bestPos is the key packet's own position, not one read before it
    int64_t bestPts = pkt->pts, bestDts = pkt->dts; // its timestamps and size as read in file order
    int bestSize = pkt->size;
    av_packet_unref(pkt);
    PacketPtr p = makePacket();
    // A packet without a byte position of its own (MPEG-PS leaves some out) is found again from the last
    // position read before it.
    int64_t lastPos = -1;
    for (;;) {
        if (aborted && aborted()) return false;
        const int rc = av_read_frame(c, p.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) break;
        const int64_t before = lastPos;
        if (p->pos >= 0) lastPos = p->pos;
        if (p->stream_index != streamIndex) {
            av_packet_unref(p.get());
            continue;
        }
        clock.see(p.get());
        const int64_t ts = clock.presentation(p.get());
        const bool key = p->flags & AV_PKT_FLAG_KEY;
        const bool past =
            (p->dts != AV_NOPTS_VALUE && p->dts > target) || (key && ts != AV_NOPTS_VALUE && ts > target);
        const int64_t pos = p->pos >= 0 ? p->pos : before;
        if (!past && key && ts != AV_NOPTS_VALUE && pos >= 0) {
            bestPos = pos;
            ownPos = p->pos >= 0;
            bestPts = p->pts;
            bestDts = p->dts;
            bestSize = p->size;
        }
        av_packet_unref(p.get());
        if (past) break;
    }
    if (bestPos < 0 || av_seek_frame(c, -1, bestPos, AVSEEK_FLAG_BYTE) < 0) return false;
    ++r.demuxerSeeks;
    r.others.clear();
    bool stolen = false;
    for (;;) {
        if (readStreamPacket(c, streamIndex, pkt, aborted, clock, r) != Scan::Found) return false;
        const bool key = pkt->flags & AV_PKT_FLAG_KEY;
        // The block at the chosen position may open with the tail of the picture before the key picture
        // (MPEG-PS): the parser, starting there after the byte seek, hands that tail the block's position
        // and timestamps, and the key picture after it made-up ones. The tail is dropped and the key
        // picture gets its timestamps back. (Of the same size, it is the key picture itself, its flag lost.)
        if (ownPos && !key && !stolen && pkt->pos == bestPos && pkt->pts == bestPts && pkt->dts == bestDts
            && bestPts != AV_NOPTS_VALUE && pkt->size != bestSize) {
            stolen = true;
            av_packet_unref(pkt);
            continue;
        }
        if (stolen && key) {
            pkt->pts = bestPts;
            pkt->dts = bestDts;
            pkt->pos = bestPos;
        }
        // The packet at the chosen position, or else the first key packet: none lies between the position
        // and the one chosen. After a byte seek the parser may cut the picture's data differently and lose
        // the key flag or the timestamps; the packets that follow carry the rest of it.
        if ((ownPos && pkt->pos == bestPos) || key) {
            noteKey(pkt, clock, r);
            return true;
        }
        av_packet_unref(pkt);
    }
}

} // namespace

KeyFrameSeekResult seekToKeyFrame(AVFormatContext* context, int streamIndex, int64_t target,
                                  const std::function<bool()>& aborted)
{
    KeyFrameSeekResult r;
    if (!context || streamIndex < 0 || streamIndex >= static_cast<int>(context->nb_streams)) return r;
    const AVStream* stream = context->streams[streamIndex];
    const int64_t start = streamStart(context, stream);
    const int64_t second = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, stream->time_base));
    PacketPtr pkt = makePacket();
    ReorderClock clock(stream);
    int64_t back = 0;
    for (int attempt = 0;; ++attempt) {
        const int64_t point = target - back;
        const bool fromStart = point <= start || attempt > kMaxTimestampRetries;
        const int rc =
            fromStart ? seekToStart(context, streamIndex, start) : seekTimestamp(context, streamIndex, point);
        ++r.demuxerSeeks;
        if (rc >= 0 || fromStart) {
            // A failed seek to the start still reads on from wherever the demuxer is.
            const Scan s = scanForKey(context, streamIndex, target, fromStart, pkt.get(), aborted, clock, r);
            qCDebug(lcKeySeek) << "seek to" << point << "for" << target << (fromStart ? "(start)" : "") << "->"
                               << static_cast<int>(s) << r.keyTimestamp;
            if (s == Scan::Aborted) {
                r.status = KeyFrameSeekResult::Status::Aborted;
                r.others.clear();
                return r;
            }
            bool found = s == Scan::Found;
            if (found && !r.afterTarget && searchesByTimestamp(context)
                && !refineToLastKey(context, streamIndex, target, pkt.get(), aborted, clock, r)) {
                if (aborted && aborted()) {
                    r.status = KeyFrameSeekResult::Status::Aborted;
                    r.others.clear();
                    return r;
                }
                // Could not get back to the later key packet: read this attempt's one again.
                const int again = fromStart ? seekToStart(context, streamIndex, start)
                                            : seekTimestamp(context, streamIndex, point);
                found = again >= 0 && scanForKey(context, streamIndex, target, fromStart, pkt.get(), aborted, clock, r)
                                          == Scan::Found;
            }
            if (found) {
                r.status = KeyFrameSeekResult::Status::Found;
                r.keyPacket = std::move(pkt);
                return r;
            }
        }
        if (fromStart) {
            qCInfo(lcKeySeek) << "no key frame in stream" << streamIndex;
            r.others.clear();
            return r;
        }
        back = back == 0 ? second : back * 2;
    }
}

LeadingPictures LeadingPictures::forKeyPacket(const AVPacket* key)
{
    LeadingPictures l;
    l.keyTimestamp_ = key->pts != AV_NOPTS_VALUE ? key->pts : key->dts;
    l.estimated_ = key->pts == AV_NOPTS_VALUE;
    return l;
}

bool LeadingPictures::drop(const AVFrame* frame, bool alsoDamaged)
{
    if (!active()) return false;
    // Damaged: the decoder flags the picture corrupt or reports errors in it.
    const bool damaged = alsoDamaged && ((frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags != 0);
    bool leading;
    if (estimated_) {
        leading = !frame->key_frame || damaged;
        if (leading && ++dropped_ > kMaxLeadingPictures) leading = false;
    } else {
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = frame->pts;
        leading = (ts != AV_NOPTS_VALUE && ts < keyTimestamp_) || damaged;
    }
    if (!leading) keyTimestamp_ = AV_NOPTS_VALUE;
    return leading;
}

} // namespace ff
