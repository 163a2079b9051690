/*
 * Turns a preset or a record into the strings its row displays, and a row's state into its
 * background colour. Optional fields pass through text() first, so a field that is not set reads
 * as an empty string and the formatting below needs no further checks.
 */
#include "presets/ConfigRowModel.h"

#include "controls/services/LocalizedText.h"
#include "controls/theme/DarkTheme.h"
#include "export/QVConvertManager.h"
#include "tasks/VideoParams.h"

using app_detail::localizedString;

namespace {

constexpr ThemeColor kRowHover{"#484652"};
constexpr ThemeColor kGroupSelected{"#0DD4C3", 0.4};
constexpr ThemeColor kGroupNormal{"#3F3D47"};
constexpr ThemeColor kPresetSelected{"#0DD4C3", 0.15};
constexpr ThemeColor kPresetNormal{"#36343D"};

QString text(const VideoParams::Text& value)
{
    return value.value_or(QString());
}

} // namespace

ConfigRowModel::PresetTexts ConfigRowModel::presetTexts(VideoParams& preset)
{
    PresetTexts t;
    const QString name = text(preset.name);
    // An empty name skips the string table and stays empty.
    t.typeText = name.isEmpty() ? QString() : localizedString(name);
    const QString format = text(preset.formatType);
    const QString channels = localizedString(text(preset.channels));
    t.isVideo = QVConvertManager::deafultManager().videoFormat().contains(format) || preset.supportVideo;
    if (t.isVideo) {
        t.image = QStringLiteral("convert_ic_video");
        // With format MKV, channels Stereo, resolution 1920*1080 and bit rate 2000 this gives
        // ",MKV,Stereo" and the size text "1920*1080,2000kbps". Passing the values in one arg call
        // keeps a percent sign inside one of them from being taken for a placeholder.
        t.encodeText = QStringLiteral(",%1,%2").arg(format, channels);
        t.sizeText = QStringLiteral("%1,%2%3").arg(text(preset.resolutions), text(preset.video_bitrates),
                                                    QStringLiteral("kbps"));
    } else {
        t.image = QStringLiteral("convert_ic_format_audio");
        t.sizeText = text(preset.audio_bitrates) + QStringLiteral("kbps");
        t.encodeText = QStringLiteral("%1,%2").arg(format, channels);
    }
    return t;
}

// The record's format goes into name and its own name into quality. quality and kbps are filled
// first and then overwritten when the resolution or the bit rate calls for another wording, so
// those checks must stay after the assignments.
ConfigRowModel::RecentTexts ConfigRowModel::recentTexts(const VideoParams& record)
{
    RecentTexts t;
    t.name = text(record.formatType);
    t.quality = text(record.name);
    t.kbps = text(record.video_bitrates) + QStringLiteral("kbps");
    if (record.resolutions && *record.resolutions == localizedString("Original"))
        t.quality = localizedString("Same As Origion");
    // An empty or non-numeric bit rate reads as 0.
    if (text(record.video_bitrates).trimmed().toLongLong() == 0) t.kbps = localizedString("Original");
    t.stereo = QStringLiteral("%1,%2").arg(text(record.formatType), localizedString(text(record.channels)));
    return t;
}

QColor ConfigRowModel::groupRowColor(bool selected, bool hovered)
{
    // Selection is tested first, so hovering has no effect on a selected row.
    if (selected) return kGroupSelected.color();
    return hovered ? kRowHover.color() : kGroupNormal.color();
}

QColor ConfigRowModel::presetRowColor(bool selected, bool hovered)
{
    if (selected) return kPresetSelected.color();
    return hovered ? kRowHover.color() : kPresetNormal.color();
}

QColor ConfigRowModel::recentRowColor(bool hovered)
{
    return hovered ? kRowHover.color() : QColor(Qt::transparent);
}
