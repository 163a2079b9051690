#pragma once

#include <memory>

#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include "model/detail/QVGuarded.h"

// What is known about the media behind a clip: names, sound, duration, picture size, rates and bit rates.
// Owned by its clip (created on first read); filled by the probe on the thread that makes the clip, written on
// the main thread, read from any thread (guarded fields).
class QVSourceInfo {
public:
    QVSourceInfo(); // fps 25, "H264", "AAC", 48000 Hz, 2 channels, bit rates 12500 and 12800, with sound
    static std::shared_ptr<QVSourceInfo> create() { return std::make_shared<QVSourceInfo>(); }
    // Starts from the defaults; a present dictionary sets every field, a missing key giving 0, NO, a zero size
    // or none (a stored record without "fps" reads back with frame rate 0).
    static std::shared_ptr<QVSourceInfo> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVSourceInfo> copy() const;

    QString assetName() const { return assetName_.get(); }
    void setAssetName(const QString& v) { assetName_.set(v); }
    QString tempTagName() const { return tempTagName_.get(); }
    void setTempTagName(const QString& v) { tempTagName_.set(v); }
    bool isContainAudio() const { return isContainAudio_.get(); }
    void setIsContainAudio(bool v) { isContainAudio_.set(v); }
    // Seconds, single precision.
    float originalDuration() const { return originalDuration_.get(); }
    void setOriginalDuration(float v) { originalDuration_.set(v); }
    // The picture size as displayed; each side within 0..32768.
    QSizeF originalSize() const { return originalSize_.get(); }
    void setOriginalSize(const QSizeF& v);
    float volume() const { return volume_.get(); }
    void setVolume(float v) { volume_.set(v); }
    float fps() const { return fps_.get(); }
    void setFps(float v) { fps_.set(v); }
    QString videoCodec() const { return videoCodec_.get(); }
    void setVideoCodec(const QString& v) { videoCodec_.set(v); }
    QString audioCodec() const { return audioCodec_.get(); }
    void setAudioCodec(const QString& v) { audioCodec_.set(v); }
    qint32 audioSampleRate() const { return audioSampleRate_.get(); }
    void setAudioSampleRate(qint32 v) { audioSampleRate_.set(v); }
    qint32 audioChannel() const { return audioChannel_.get(); }
    void setAudioChannel(qint32 v) { audioChannel_.set(v); }
    // As the probe reports them (kbit/s).
    qint32 videoBitRate() const { return videoBitRate_.get(); }
    void setVideoBitRate(qint32 v) { videoBitRate_.set(v); }
    qint32 audioBitRate() const { return audioBitRate_.get(); }
    void setAudioBitRate(qint32 v) { audioBitRate_.set(v); }

    // Bounds applied to stored and probed values that size audio buffers and frame loops downstream.
    static constexpr qint32 kMaxSampleRate = 768000;
    static constexpr qint32 kMaxChannels = 64;
    static constexpr float kMaxFps = 1000;

private:
    QVGuarded<QString> assetName_;
    QVGuarded<QString> tempTagName_;
    QVGuarded<bool> isContainAudio_{true};
    QVGuarded<float> originalDuration_;
    QVGuarded<QSizeF> originalSize_{QSizeF(0, 0)};
    QVGuarded<float> volume_{1.0f};
    QVGuarded<float> fps_{25.0f};
    QVGuarded<QString> videoCodec_;
    QVGuarded<QString> audioCodec_;
    QVGuarded<qint32> audioSampleRate_{48000};
    QVGuarded<qint32> audioChannel_{2};
    QVGuarded<qint32> videoBitRate_{12500};
    QVGuarded<qint32> audioBitRate_{12800};
};
