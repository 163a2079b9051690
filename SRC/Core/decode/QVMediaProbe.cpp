#include "decode/QVMediaProbe.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

#include "av/FFmpegSupport.h"
#include "decode/QVMediaInfoSave.h"
#include "decode/VideoDecode.h"
#include "export/QVConvertManager.h"
#include "model/QVStringExtensions.h"

std::shared_ptr<QVMediaProbe> QVMediaProbe::initWithInputPath(const QString& path, QVError* error)
{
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
    const QVariantMap info = inputSourceInfo();
    if (handler) handler(info);
}

void QVMediaProbe::fetchFileEncodeInfoFromPath(const QString& path, const QString& identifier,
                                               const InfoHandler& handler)
{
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
    if (!byFile.isEmpty()) {
        inputSourceInfo_ = byIdentifier.isEmpty() ? byFile : byIdentifier;
        return inputSourceInfo_;
    }
    if (!identifier_.isEmpty() && !byIdentifier.isEmpty()) {
        inputSourceInfo_ = byIdentifier;
        return inputSourceInfo_;
    }
    if (!inputSourceInfo_.isEmpty()) return inputSourceInfo_;

    const QString ext = QFileInfo(inputPath_).suffix();
    if (QVConvertManager::imageFileExtensions().contains(ext.toLower())) {
        // Pictures: their size only, neither kept nor cached.
        const QSize size = QImageReader(inputPath_).size();
        QVariantMap info;
        info.insert(QString::fromLatin1(kBaseInfoVideoSize),
                    QVStringExtensions::stringFromSize(size.isValid() ? QSizeF(size) : QSizeF(0, 0)));
        return info;
    }
    inputSourceInfo_ = probeFile();
    cache.writePlist(inputSourceInfo_, identifier_.isEmpty() ? key : identifier_);
    return inputSourceInfo_;
}

QVariantMap QVMediaProbe::probeFile() const
{
    const QString ext = QFileInfo(inputPath_).suffix();
    std::unique_ptr<VideoDecode> decode = VideoDecode::create();
    // Files without a video extension are probed for their sound only.
    decode->videoFailed = !QVConvertManager::videoFileExtensions().contains(ext.toLower());
    // Whatever it could read goes into the dictionary. A movie container without a video stream (an MP4 of
    // music) is probed again for its sound, as a sound file is.
    if (decode->probe(inputPath_) == QLatin1String(VideoDecode::kNoVideoStreamText)) {
        decode = VideoDecode::create();
        decode->videoFailed = true;
        decode->probe(inputPath_);
    }

    QVariantMap info;
    info.insert(QString::fromLatin1(kBaseInfoVideoSize),
                QVStringExtensions::stringFromSize(QSizeF(decode->videoWidth, decode->videoHeight)));
    if (decode->probeDuration > 0) info.insert(QString::fromLatin1(kBaseInfoDuration), decode->probeDuration);
    const QString videoCodec = codecString(decode->videoCodecId);
    if (!videoCodec.isNull()) info.insert(QString::fromLatin1(kBaseInfoVideoCodec), videoCodec);
    info.insert(QString::fromLatin1(kBaseInfoVideoType), QVConvertManager::defaultManager().fetchVideoFormatWithPath(inputPath_, videoCodec));
    info.insert(QString::fromLatin1(kBaseInfoFrameRate), decode->probeFrameRate);
    info.insert(QString::fromLatin1(kBaseInfoVideoBitRate), static_cast<qint64>(decode->videoBitRate));
    info.insert(QString::fromLatin1(kBaseInfoKeyFrameInterval), decode->keyFrameInterval);
    const QString audioCodec = codecString(decode->audioCodecId);
    if (!audioCodec.isNull()) info.insert(QString::fromLatin1(kBaseInfoAudioCodec), audioCodec);
    info.insert(QString::fromLatin1(kBaseInfoAudioBitRate), static_cast<qint64>(decode->audioBitRate));
    info.insert(QString::fromLatin1(kBaseInfoSample), decode->sampleRate);
    info.insert(QString::fromLatin1(kBaseInfoVideoAngle), decode->videoAngle);
    info.insert(QString::fromLatin1(kBaseInfoNumberChannels), decode->channels >= 3 ? decode->channels : 2);
    info.insert(QString::fromLatin1(kBaseInfoFileExtension), ext);
    info.insert(QString::fromLatin1(kBaseInfoContainAudio), decode->hasAudio);
    decode->close();
    return info;
}

QString QVMediaProbe::codecString(int codecId)
{
    return QVConvertManager::codecString(codecId);
}
