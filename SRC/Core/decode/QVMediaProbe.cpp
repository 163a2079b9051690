/*
 * Turns a media file into a dictionary of facts, going to the decoder only when no earlier answer
 * exists. The static fetch calls build a short-lived probe and end in inputSourceInfo, which looks
 * in the shared cache, then at the probe's own last result, and only then runs probeFile and
 * writes the outcome back. keepProbedInfo is the way in for a caller that has already probed the
 * file; both ways share infoOfDecode, so their dictionaries have the same shape.
 */
#include "decode/QVMediaProbe.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

#include "av/FFmpegSupport.h"
#include "decode/QVMediaInfoSave.h"
#include "decode/VideoDecode.h"
#include "model/QVFileExtensions.h"
#include "model/QVStringExtensions.h"

std::shared_ptr<QVMediaProbe> QVMediaProbe::initWithInputPath(const QString& path, QVError* error)
{
    // The probe is made in either case, so the result is never null: a caller learns of a missing
    // file from `error` or from an empty inputPath. On success `error` is left as it was.
    auto probe = std::make_shared<QVMediaProbe>();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        probe->inputPath_ = path;
    } else if (error) {
        error->domain = QString::fromLatin1(kMediaProbeErrorDomain);
        error->code = 0;
        error->userInfo = {{QStringLiteral("info"), QStringLiteral("input file no exist")}};
    }
    return probe;
}

void QVMediaProbe::fetchInputSourceEncodeInfo(const InfoHandler& handler)
{
    // Computed even without a handler, so such a call still serves to fill the cache.
    const QVariantMap info = inputSourceInfo();
    if (handler) handler(info);
}

void QVMediaProbe::fetchFileEncodeInfoFromPath(const QString& path, const QString& identifier,
                                               const InfoHandler& handler)
{
    // A probe on the stack is enough, since the handler has run by the time this returns.
    QVMediaProbe probe;
    probe.setInputPath(path);
    probe.setIdentifier(identifier);
    probe.fetchInputSourceEncodeInfo(handler);
}

void QVMediaProbe::fetchFileEncodeInfoFromPath(const QString& path, const InfoHandler& handler)
{
    fetchFileEncodeInfoFromPath(path, QString(), handler);
}

QString QVMediaProbe::fileKey(const QString& path)
{
    const QFileInfo fi(path);
    // A missing file counts as size 0 and time 0, so it still gets a key. A 1000-byte /a/b.mp4
    // modified at 5000 ms gives the text Path:/a/b.mp4-FileSize:1000-Modified:5000 before hashing.
    const qint64 size = fi.exists() ? fi.size() : 0;
    const qint64 modified = fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : 0;
    const QString text = QStringLiteral("Path:%1-FileSize:%2-Modified:%3")
                             .arg(fi.absoluteFilePath())
                             .arg(size)
                             .arg(modified);
    return QVStringExtensions::MD5String(text);
}

QVariantMap QVMediaProbe::inputSourceInfo()
{
    QVMediaInfoSave& cache = QVMediaInfoSave::defaultInfoSave();
    const QString key = fileKey(inputPath_);
    const QVariantMap byFile = cache.readPlistWithIdentifier(key);
    const QVariantMap byIdentifier = cache.readPlistWithIdentifier(identifier_);
    // The identifier's entry wins when both exist; the file's own entry serves only when the
    // identifier has none.
    if (!byFile.isEmpty()) {
        inputSourceInfo_ = byIdentifier.isEmpty() ? byFile : byIdentifier;
        return inputSourceInfo_;
    }
    if (!identifier_.isEmpty() && !byIdentifier.isEmpty()) {
        inputSourceInfo_ = byIdentifier;
        return inputSourceInfo_;
    }
    // Reached when the cache has neither entry, for instance once they were dropped past its cap;
    // an earlier result, or one given to setInputSourceInfo, then saves a new probe.
    if (!inputSourceInfo_.isEmpty()) return inputSourceInfo_;

    const QString ext = QFileInfo(inputPath_).suffix();
    if (QVFileExtensions::imageFileExtensions().contains(ext.toLower())) {
        // Pictures: their size only, neither kept nor cached.
        const QSize size = QImageReader(inputPath_).size();
        // A local dictionary, so inputSourceInfo_ stays empty and the next call reads the
        // picture's size again. An unreadable size becomes zero by zero.
        QVariantMap info;
        info.insert(QString::fromLatin1(kBaseInfoVideoSize),
                    QVStringExtensions::stringFromSize(size.isValid() ? QSizeF(size) : QSizeF(0, 0)));
        return info;
    }
    // Kept in the probe before the write, whose outcome is not looked at: the facts are returned
    // even when the file could not be written.
    inputSourceInfo_ = probeFile();
    cache.writePlist(inputSourceInfo_, identifier_.isEmpty() ? key : identifier_);
    return inputSourceInfo_;
}

QVariantMap QVMediaProbe::probeFile() const
{
    const QString ext = QFileInfo(inputPath_).suffix();
    std::unique_ptr<VideoDecode> decode = VideoDecode::create();
    // Files without a video extension are probed for their sound only.
    decode->videoFailed = !QVFileExtensions::videoFileExtensions().contains(ext.toLower());
    // Whatever it could read goes into the dictionary. A movie container without a video stream (an MP4 of
    // music) is probed again for its sound, as a sound file is.
    if (decode->probe(inputPath_) == QLatin1String(VideoDecode::kNoVideoStreamText)) {
        decode = VideoDecode::create();
        decode->videoFailed = true;
        decode->probe(inputPath_);
    }
    // Taken before close(), since infoOfDecode reads the decoder's fields directly. After a second
    // probe these are its facts alone, as it ran on a fresh decoder.
    QVariantMap info = infoOfDecode(inputPath_, *decode);
    decode->close();
    return info;
}

QVariantMap QVMediaProbe::keepProbedInfo(const QString& path, const QString& keyBefore, const VideoDecode& decode)
{
    const QVariantMap info = infoOfDecode(path, decode);
    // Taken again after the probe to notice a change: a file that grew from 1000 to 2000 bytes
    // meanwhile hashes to another key. The caller gets the facts either way; only the caching is
    // skipped.
    const QString key = fileKey(path);
    // Replaced, emptied or cut short while it was probed: the facts would land under the new file's key.
    if (key != keyBefore) return info;
    QVMediaInfoSave& cache = QVMediaInfoSave::defaultInfoSave();
    // The cache file is rewritten only when its entry changes, and once for the files probed meanwhile.
    if (cache.readPlistWithIdentifier(key) != info) cache.keepPlist(info, key);
    return info;
}

QVariantMap QVMediaProbe::infoOfDecode(const QString& path, const VideoDecode& decode)
{
    const QString ext = QFileInfo(path).suffix();
    QVariantMap info;
    info.insert(QString::fromLatin1(kBaseInfoVideoSize),
                QVStringExtensions::stringFromSize(QSizeF(decode.videoWidth, decode.videoHeight)));
    // Left out rather than stored as 0, so the key's absence tells a reader that the length is
    // unknown.
    if (decode.probeDuration > 0) info.insert(QString::fromLatin1(kBaseInfoDuration), decode.probeDuration);
    if (decode.probeClaimedDuration > 0)
        info.insert(QString::fromLatin1(kBaseInfoClaimedDuration), decode.probeClaimedDuration);
    const QString videoCodec = codecString(decode.videoCodecId);
    // An id that codecString does not know leaves the key out; the container type is still worked
    // out, with the null text passed on.
    if (!videoCodec.isNull()) info.insert(QString::fromLatin1(kBaseInfoVideoCodec), videoCodec);
    info.insert(QString::fromLatin1(kBaseInfoVideoType), QVFileExtensions::fetchVideoFormatWithPath(path, videoCodec));
    info.insert(QString::fromLatin1(kBaseInfoFrameRate), decode.probeFrameRate);
    info.insert(QString::fromLatin1(kBaseInfoVideoBitRate), static_cast<qint64>(decode.videoBitRate));
    info.insert(QString::fromLatin1(kBaseInfoKeyFrameInterval), decode.keyFrameInterval);
    const QString audioCodec = codecString(decode.audioCodecId);
    if (!audioCodec.isNull()) info.insert(QString::fromLatin1(kBaseInfoAudioCodec), audioCodec);
    info.insert(QString::fromLatin1(kBaseInfoAudioBitRate), static_cast<qint64>(decode.audioBitRate));
    info.insert(QString::fromLatin1(kBaseInfoSample), decode.sampleRate);
    info.insert(QString::fromLatin1(kBaseInfoVideoAngle), decode.videoAngle);
    // A file without sound (or whose channels are unknown) counts as stereo; mono stays mono.
    info.insert(QString::fromLatin1(kBaseInfoNumberChannels), decode.channels >= 1 ? decode.channels : 2);
    info.insert(QString::fromLatin1(kBaseInfoFileExtension), ext);
    info.insert(QString::fromLatin1(kBaseInfoContainAudio), decode.hasAudio);
    return info;
}

// Video and audio ids share this table, as infoOfDecode passes both through it. The names are
// stored in cache entries, so after a change here a cached file keeps its old name until it is
// probed again.
QString QVMediaProbe::codecString(int codecId)
{
    // Switching on the int keeps identifiers outside the enumeration well defined.
    switch (codecId) {
    case AV_CODEC_ID_MPEG1VIDEO: return QStringLiteral("MPEG1");
    case AV_CODEC_ID_MPEG2VIDEO: return QStringLiteral("MPEG2");
    case AV_CODEC_ID_H263: return QStringLiteral("H263");
    case AV_CODEC_ID_MJPEG: return QStringLiteral("MJPEG");
    case AV_CODEC_ID_MPEG4: return QStringLiteral("MPEG-4");
    case AV_CODEC_ID_WMV2: return QStringLiteral("WMV2");
    case AV_CODEC_ID_FLV1: return QStringLiteral("FLV1");
    case AV_CODEC_ID_H264: return QStringLiteral("H264");
    case AV_CODEC_ID_RV40: return QStringLiteral("RV40");
    case AV_CODEC_ID_AASC: return QStringLiteral("RAAC");
    case AV_CODEC_ID_VP6: return QStringLiteral("VP6");
    case AV_CODEC_ID_PRORES: return QStringLiteral("Apple ProRes");
    case AV_CODEC_ID_HEVC: return QStringLiteral("H265");
    case AV_CODEC_ID_AVRN: return QStringLiteral("ARM");
    case AV_CODEC_ID_PCM_S16LE: return QStringLiteral("Linear PCM");
    case AV_CODEC_ID_ADPCM_YAMAHA:
    case AV_CODEC_ID_ADPCM_MTAF: return QStringLiteral("MMF");
    case AV_CODEC_ID_AMR_NB: return QStringLiteral("AMR_NB");
    case AV_CODEC_ID_AMR_WB: return QStringLiteral("AMR_WB");
    case AV_CODEC_ID_MP2: return QStringLiteral("MPEG Audio");
    case AV_CODEC_ID_MP3: return QStringLiteral("MP3");
    case AV_CODEC_ID_AAC: return QStringLiteral("AAC");
    case AV_CODEC_ID_AC3: return QStringLiteral("AC3");
    case AV_CODEC_ID_WMAV1: return QStringLiteral("WMAV1");
    case AV_CODEC_ID_WMAV2: return QStringLiteral("WMAV2");
    case AV_CODEC_ID_FLAC: return QStringLiteral("FLAC");
    case AV_CODEC_ID_COOK: return QStringLiteral("COOK");
    case AV_CODEC_ID_WAVPACK: return QStringLiteral("WV");
    case AV_CODEC_ID_MP4ALS: return QStringLiteral("M4R");
    default: return {};
    }
}

