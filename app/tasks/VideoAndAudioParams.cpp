/*
 * Moves a quality-indexed preset between its dictionary form and its fields, and asks the format
 * catalogue for sizes and bit rates. videoParamsWithInfo goes through initWithInfo, which keeps
 * the dictionary, to updateWithInfo, which fills the fields; info() writes the same keys back from
 * the fields, not from the kept dictionary. The ID is created on first reading, and info() and
 * copy() both read it, so neither is const and either one can fix the ID of the record it is
 * called on.
 */
#include "tasks/VideoAndAudioParams.h"

#include <algorithm>

#include <QDateTime>

#include "export/QVConvertManager.h"
#include "model/QVGeometryText.h"
#include "model/QVDictionaryValues.h"
#include "tasks/VideoParams.h"
#include "controls/services/OptionalText.h"

using app_detail::insertText;
using app_detail::orEmpty;
using app_detail::textValue;

namespace {

using Text = VideoAndAudioParams::Text;

} // namespace

std::shared_ptr<VideoAndAudioParams> VideoAndAudioParams::defaultParams()
{
    // Every text starts unset and both support flags start false, unlike a new VideoParams, which
    // begins with a format, channels and an audio bit rate.
    return std::make_shared<VideoAndAudioParams>();
}

std::shared_ptr<VideoAndAudioParams> VideoAndAudioParams::videoParamsWithInfo(const std::optional<QVariantMap>& info)
{
    // Only a missing map gives a null pointer; a map without entries still gives a record, with
    // its texts unset.
    if (!info) return nullptr;
    auto params = defaultParams();
    params->initWithInfo(*info);
    return params;
}

std::shared_ptr<VideoAndAudioParams> VideoAndAudioParams::defaultParamsForAudio()
{
    auto p = defaultParams();
    // Shared by six fields below. They become set texts, which is not the same as the unset state
    // that defaultParams leaves.
    const QString empty(QLatin1String(""));
    p->qualityIndex = 0;
    p->formatType = QStringLiteral("MP3");
    p->supportVideo = false;
    p->videoFormart = empty;
    p->supportAudio = true;
    p->audioFormart = QStringLiteral("MP3");
    p->channels = QStringLiteral("Stereo");
    p->video_codes = p->resolutions = p->frame_rates = p->sample_rates = p->audio_bitrates = empty;
    p->video_bitrates = QStringLiteral("5000000");
    p->audio_codes = QStringLiteral("AAC");
    return p;
}

std::shared_ptr<VideoAndAudioParams> VideoAndAudioParams::defaultParamsForFileType(const QString&)
{
    // formatType, videoFormart and audioFormart stay unset, so the caller has to fill them before
    // the catalogue queries can give an answer for a particular format.
    auto p = defaultParams();
    p->qualityIndex = 0;
    p->supportVideo = true;
    p->supportAudio = true;
    p->channels = QStringLiteral("Stereo");
    return p;
}

void VideoAndAudioParams::initWithInfo(const QVariantMap& info)
{
    // A snapshot of what was read: later changes to the fields, or a direct updateWithInfo, do not
    // reach it.
    infoDict = info;
    updateWithInfo(info);
}

void VideoAndAudioParams::updateWithInfo(const QVariantMap& d)
{
    const qint64 id = qvdict::integerValue(d, QLatin1String(kVideoParamsIDKey));
    // A negative number is stored as 0, since a plain cast would wrap -1 to the largest quint64.
    // As 0 means "no ID yet", ID() then creates a new one.
    ID_ = id < 0 ? 0 : static_cast<quint64>(id);
    qualityIndex = qvdict::integerValue(d, QLatin1String(kVideoParamsQualityIndexKey));
    formatType = textValue(d, kVideoParamsTypeKey);
    supportVideo = qvdict::boolValue(d, QLatin1String(kVideoParamsSupportVideoKey));
    videoFormart = textValue(d, kVideoParamsVideoFormartKey);
    const Text size = textValue(d, kVideoParamsVideoSizeKey);
    // The size is stored as point text with the width in x and the height in y; info() writes it
    // the same way. A missing size starts from 0 x 0.
    const QPointF wh = size ? QVGeometryText::pointFromString(*size) : QPointF();
    videoSize = qvdict::clampSize(QSizeF(wh.x(), wh.y()));
    supportAudio = qvdict::boolValue(d, QLatin1String(kVideoParamsSupportAudioKey));
    audioFormart = textValue(d, kVideoParamsAudioFormartKey);
    channels = textValue(d, kVideoParamsAudioChannelKey);
    video_codes = textValue(d, kVideoParamsVideoCodesKey);
    resolutions = textValue(d, kVideoParamsResolutionsKey);
    frame_rates = textValue(d, kVideoParamsFrameRatesKey);
    video_bitrates = textValue(d, kVideoParamsVideoBitRatesKey);
    audio_codes = textValue(d, kVideoParamsAudioCodesKey);
    sample_rates = textValue(d, kVideoParamsSampleRatesKey);
    audio_bitrates = textValue(d, kVideoParamsAudioBitRatesKey);
}

QVariantMap VideoAndAudioParams::info()
{
    QVariantMap d;
    // Read through ID(), not ID_, so the written ID is never 0 and a second info() gives the same
    // one.
    d.insert(QLatin1String(kVideoParamsIDKey), QVariant::fromValue<quint64>(ID()));
    d.insert(QLatin1String(kVideoParamsQualityIndexKey), QVariant::fromValue<qlonglong>(qualityIndex));
    insertText(d, kVideoParamsTypeKey, formatType);
    d.insert(QLatin1String(kVideoParamsSupportVideoKey), supportVideo);
    insertText(d, kVideoParamsVideoFormartKey, videoFormart);
    d.insert(QLatin1String(kVideoParamsVideoSizeKey),
             QVGeometryText::stringFromPoint(QPointF(videoSize.width(), videoSize.height())));
    d.insert(QLatin1String(kVideoParamsSupportAudioKey), supportAudio);
    insertText(d, kVideoParamsAudioFormartKey, audioFormart);
    insertText(d, kVideoParamsAudioChannelKey, channels);
    insertText(d, kVideoParamsVideoCodesKey, video_codes);
    insertText(d, kVideoParamsResolutionsKey, resolutions);
    insertText(d, kVideoParamsFrameRatesKey, frame_rates);
    insertText(d, kVideoParamsVideoBitRatesKey, video_bitrates);
    insertText(d, kVideoParamsAudioCodesKey, audio_codes);
    insertText(d, kVideoParamsSampleRatesKey, sample_rates);
    insertText(d, kVideoParamsAudioBitRatesKey, audio_bitrates);
    return d;
}

std::shared_ptr<VideoAndAudioParams> VideoAndAudioParams::copy()
{
    auto p = defaultParams();
    // ID() first fixes this record's own ID if it has none, so the original and the copy share one
    // number. Copying a raw 0 would let each create its own later.
    p->ID_ = ID();
    p->qualityIndex = qualityIndex;
    p->formatType = formatType;
    p->supportVideo = supportVideo;
    p->videoFormart = videoFormart;
    p->videoSize = videoSize;
    p->supportAudio = supportAudio;
    p->audioFormart = audioFormart;
    p->channels = channels;
    p->video_codes = video_codes;
    p->resolutions = resolutions;
    p->frame_rates = frame_rates;
    p->video_bitrates = video_bitrates;
    p->audio_codes = audio_codes;
    p->sample_rates = sample_rates;
    p->audio_bitrates = audio_bitrates;
    return p;
}

quint64 VideoAndAudioParams::ID()
{
    // Zero doubles as "not given", so setID(0) makes the next reading create a new number. The
    // fourteen digits need a 64-bit type.
    if (ID_ == 0)
        ID_ = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toULongLong();
    return ID_;
}

QString VideoAndAudioParams::allValuesInfoString() const
{
    // Unset fields keep their position, so there are always five parts: MP4, H264, AAC, Stereo and
    // 128 give "MP4-H264-AAC-Stereo-128".
    return QStringList{orEmpty(formatType), orEmpty(videoFormart), orEmpty(audioFormart), orEmpty(channels),
                       orEmpty(audio_bitrates)}
        .join(QLatin1Char('-'));
}

bool VideoAndAudioParams::supportCustomOutputSize() const
{
    // Asks about videoFormart, whereas VideoParams asks about video_codes.
    return QVConvertManager::defaultManager().canSupportCustomSize(orEmpty(videoFormart));
}

QStringList VideoAndAudioParams::supportSizes() const
{
    if (!supportCustomOutputSize())
        return QVConvertManager::defaultManager().videoSizes(orEmpty(videoFormart), orEmpty(formatType));
    // The same seven names as a VideoParams record that allows a free size.
    return VideoParams().supportSizes();
}

QString VideoAndAudioParams::defaultVideoKPSForVideoSize(const QSizeF& size, quint64 qualityIndex) const
{
    // Written as a negated comparison so that a NaN area is turned away too. 5 x 1 gives no text,
    // 5 x 2 goes on.
    if (!(size.width() * size.height() >= 10)) return QString();
    auto& catalogue = QVConvertManager::defaultManager();
    // Turns the index round for the catalogue: 0 becomes 2, 1 stays 1, and 2 or more becomes 0.
    // The limit is applied before the cast, so a negative index that wrapped to a huge quint64
    // also ends as 0.
    const int quality = 2 - static_cast<int>(std::min<quint64>(qualityIndex, 2));
    const float fps = static_cast<float>(qvdict::toDouble(QVariant(orEmpty(frame_rates))));
    const qint64 estimate = catalogue.videoBitRateWithExportSize(size, fps, quality);
    const QStringList rates = catalogue.videoBitRates(orEmpty(videoFormart), orEmpty(formatType));
    const auto integer = [](const QString& text) { return qvdict::toInteger(QVariant(text)); };
    // Starting from the last entry gives the fallback when no rate reaches the estimate, so the
    // list has to be in rising order. With 1000, 2500 and 5000, an estimate of 2000 picks 2500,
    // while 9000 stays at 5000.
    qint64 best = rates.isEmpty() ? 0 : integer(rates.last());
    // Listed rates and the estimate are both kbit/s: the smallest listed rate that reaches the estimate.
    for (const QString& rate : rates)
        if (integer(rate) >= estimate) best = std::min(best, integer(rate));
    // From kbit/s to bit/s: 2500 becomes "2500000". A format without listed rates gives "0", not
    // an empty text.
    return QString::number(best * 1000);
}
