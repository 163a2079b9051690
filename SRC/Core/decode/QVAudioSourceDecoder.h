#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QString>

#include "values/CMTime.h"

class DispatchQueue;
class QVAudioData;
class QVSource;
class VideoDecode;

// One point of a clip's speed curve: from `time` (media seconds after the trim offset) on, the media runs
// `value` times as fast as play time.
struct QVSpeedPoint {
    double time = 0;
    double value = 1;
};

// The sound of one clip as interleaved float samples (or 16-bit ones narrowed from them) at a fixed rate and
// channel count, handed out from a
// play clock (seconds since the clip's start) mapped to media time through the clip's trim offset and speed
// curve. Owns one VideoDecode, which after the open is driven only from its own serial queue
// "audioFrameDecode"; the queue decodes up to 40 blocks ahead. Reads and seeks may come from any thread and
// are serialised by the decoder's own lock; the block cache and the decode-ahead state have a lock of their
// own, under which a read waits (bounded) for a block after a seek. Held by one reader at a time
// (QVAudioSourceReader) and parked in QVAudioSourceDecoderCache in between.
class QVAudioSourceDecoder {
public:
    static constexpr int32_t kTimescale = 2147483647;
    static constexpr int kMaxCachedBlocks = 40;
    static constexpr int kToleranceLimit = 41;

    // A decoder opened for the clip; channels or rate 0 take the file's own (mono as stereo, more than six
    // channels as stereo).
    static std::shared_ptr<QVAudioSourceDecoder> decoderForSource(std::shared_ptr<QVSource> source, int channels = 0,
                                                                  int sampleRate = 0,
                                                                  CMTime currentTime = CMTime::make(0, kTimescale));
    QVAudioSourceDecoder(std::shared_ptr<QVSource> source, int channels, int sampleRate, CMTime currentTime);
    ~QVAudioSourceDecoder();
    QVAudioSourceDecoder(const QVAudioSourceDecoder&) = delete;
    QVAudioSourceDecoder& operator=(const QVAudioSourceDecoder&) = delete;

    // A path with a leading "~" expanded to the home folder.
    static QString expandedPath(const QString& path);

    // ---- source and clock ----
    std::shared_ptr<QVSource> source() const;
    // Stores the clip and, when set, takes its trim and speed curve, rewinds the clock and opens the file.
    void setSource(std::shared_ptr<QVSource> source);
    void updateSource();
    // Rebinds to another clip of the same file without reopening; clips of other files are ignored.
    void updateInfoWithSource(const std::shared_ptr<QVSource>& source);
    void loadDecode();

    double trimTime() const;
    void setTrimTime(double v);
    std::vector<QVSpeedPoint> speeds() const;
    // Points in ascending time.
    void setSpeeds(std::vector<QVSpeedPoint> v);

    int sampleRate() const { return sampleRate_.load(); }
    int channels() const { return channels_.load(); }
    // True once the file was opened and found mono: its samples are handed out copied to every channel.
    bool isMonoSource() const { return monoSource_.load(); }
    bool isVisiable() const { return visible_.load(); }
    bool hasAudio() const { return hasAudio_.load(); }
    bool decodeSmooth() const { return decodeSmooth_.load(); }
    void setDecodeSmooth(bool v) { decodeSmooth_.store(v); }
    bool isReverse() const;
    // While set, decoded blocks are thrown away; setting it empties the cache.
    void setIsReverse(bool v);
    // How often the file was opened (or an open was tried).
    int openAttempts() const { return openAttempts_.load(); }

    CMTime currentTime() const;
    // Seeks when the time is more than 1 ms from the clock.
    void setCurrentTime(CMTime t);
    void seekTime(CMTime t, bool force = false);

    // ---- reads ----
    // Fills up to `frames` frames from the clock and moves the clock on by `frames`. Returns the frames
    // written (a leading gap and a short tail keep the caller's content); 0 without sound.
    int64_t readShortSamples(int16_t* buffer, int64_t frames);
    int64_t readFloatSamples(float* buffer, int64_t frames);
    int64_t readShortSamples(int16_t* buffer, int64_t frames, CMTime fromTime);
    // The samples of a play-time range (silence where none came); empty when nothing was read. The clock
    // ends at the range's end.
    QByteArray shortDataForTimeRange(const CMTimeRange& range);
    QByteArray floatDataForTimeRange(const CMTimeRange& range);
    QByteArray shortDataToTime(CMTime t);
    // Media frames spanned by a play-time range.
    int64_t sampleCountForRange(const CMTimeRange& range) const;
    bool hasMagicSpeed() const { return true; }

    // ---- speed map ----
    double videoTimeForPlayTime(double p) const;
    double playTimeForVideoTime(double m) const;
    float speedForVideoTime(float m) const;
    float speedForPlayTime(float p) const;

private:
    // Takes the clip's trim offset and speed curve (lock_ held, a clip set).
    void takeClipTiming();
    // The reads of both sample types (the chunks hold float).
    template <class T>
    int64_t readSamples(T* buffer, int64_t frames);
    // `frames` frames read from the clock; empty when nothing was read.
    template <class T>
    QByteArray readData(int64_t frames);
    QByteArray readShortData(int64_t frames);
    template <class T>
    QByteArray dataForTimeRange(const CMTimeRange& range);
    void advanceClock(int64_t frames);
    void kickDecodeLocked();  // stateMutex_ held
    void decodeStep(uint64_t generation);
    void seekWork(double mediaTime, uint64_t generation);
    double clipEndMediaTime() const;

    mutable std::recursive_mutex lock_;
    std::shared_ptr<QVSource> source_;
    double trimTime_ = 0;
    std::vector<QVSpeedPoint> speeds_;
    CMTime clock_;
    std::shared_ptr<QVAudioData> currentData_;
    int currentReadMark_ = 0;
    bool needAdjustPosition_ = true;
    int dataTolerance_ = 0;
    QString failedPath_;  // the file whose open failed; not retried until the clip's file changes

    std::atomic<int> sampleRate_{0};
    std::atomic<int> channels_{0};
    std::atomic<bool> monoSource_{false};
    std::atomic<bool> visible_{false};
    std::atomic<bool> hasAudio_{true};
    std::atomic<bool> decodeSmooth_{true};
    std::atomic<int> openAttempts_{0};

    // Used only on queue_ once open; created and destroyed while no work is queued.
    std::unique_ptr<VideoDecode> videoDecode_;
    std::shared_ptr<DispatchQueue> queue_;
    int emptyRecords_ = 0;  // queue only: decoded records in a row without samples

    mutable std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    std::deque<std::shared_ptr<QVAudioData>> cache_;
    uint64_t generation_ = 0;  // bumped by every seek; blocks of older generations are dropped
    bool decoding_ = false;    // the decode-ahead is alive (a step or the seek work is queued or running)
    bool ended_ = false;       // the stream ended after the last seek
    bool reverse_ = false;
    bool stopping_ = false;
};
