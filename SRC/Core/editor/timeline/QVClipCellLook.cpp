/*
 * Maps a clip to the kind of its timeline cell, and the kind to colours and a class name; it also
 * computes the content rectangle. kindForSource reads only the clip's type and sub-type, while
 * colorsForSource checks the clip against the kind again and falls back to greys. Nothing is
 * stored between calls.
 */
#include "Core/editor/timeline/QVClipCellLook.h"

#include "Core/editor/QVColorConfig.h"
#include "Core/editor/timeline/ClipSubTypes.h"
#include "model/QVColorHexString.h"
#include "model/QVSource.h"

using namespace timeline_detail;

// An image clip with any other sub-type gets no kind, whereas a filter clip always gets one: every
// sub-type but the mosaic code falls to Filter. Callers must handle the empty result.
std::optional<QVClipCellKind> QVClipCellLook::kindForSource(const QVSource& source) {
    switch (source.sourceType()) {
    case QVSource::kSourceTypeVideo: return QVClipCellKind::Video;
    case QVSource::kSourceTypeImage:
        if (source.subType() == kSubTypePicture) return QVClipCellKind::Image;
        if (source.subType() == kSubTypeSticker) return QVClipCellKind::Sticker;
        return std::nullopt;
    case QVSource::kSourceTypeText: return QVClipCellKind::Text;
    case QVSource::kSourceTypeAudio: return QVClipCellKind::Audio;
    case QVSource::kSourceTypeFilter:
        return source.subType() == kSubTypeMosaic ? QVClipCellKind::Mosaic : QVClipCellKind::Filter;
    default: return std::nullopt;
    }
}

QVClipCellLook::Colors QVClipCellLook::colorsForSource(QVClipCellKind kind, const QVSource& source) {
    const QVColorConfig& theme = QVColorConfig::config();
    const qint32 type = source.sourceType();
    const bool exists = source.isFileExist();
    // A case whose condition fails leaves the switch and reaches the greys below. An Audio cell
    // whose file does not exist therefore turns grey, while text and filter clips are matched by
    // type alone, without the file check.
    switch (kind) {
    case QVClipCellKind::Video:
        if (type == QVSource::kSourceTypeVideo && exists) return {theme.trackVideoBG(), theme.trackVideoLine()};
        break;
    case QVClipCellKind::Image:
        if (type == QVSource::kSourceTypeImage && exists && source.subType() == kSubTypePicture)
            return {theme.trackPictureBG(), theme.trackPictureLine()};
        break;
    case QVClipCellKind::Sticker:
        if (type == QVSource::kSourceTypeImage && exists && source.subType() == kSubTypeSticker)
            return {theme.trackStickerBG(), theme.trackStickerLine()};
        break;
    case QVClipCellKind::Text:
        if (type == QVSource::kSourceTypeText) return {theme.trackTextBG(), theme.trackTextLine()};
        break;
    case QVClipCellKind::Audio:
        if (type == QVSource::kSourceTypeAudio && exists) return {theme.trackAudioBG(), theme.trackAudioLine()};
        break;
    case QVClipCellKind::Filter:
    case QVClipCellKind::Mosaic:
        if (type == QVSource::kSourceTypeFilter) return {theme.trackFilterBG(), theme.trackFilterLine()};
        break;
    }
    return {QVColorHexString::colorWithHexLiteral("#404040"), QVColorHexString::colorWithHexLiteral("#666666")};
}

QRectF QVClipCellLook::contentViewFrame(const QRectF& bounds, const QMarginsF& insets) {
    // With y pointing up, the origin moves by the bottom inset. Bounds 0, 0, 100, 76 with insets
    // left 2, top 3, right 4, bottom 5 give 2, 5, 94, 68.
    return QRectF(bounds.x() + insets.left(), bounds.y() + insets.bottom(),
                  bounds.width() - insets.left() - insets.right(), bounds.height() - insets.top() - insets.bottom());
}

const char* QVClipCellLook::className(QVClipCellKind kind) {
    switch (kind) {
    case QVClipCellKind::Video: return "QVTrackVideoSourceCell";
    case QVClipCellKind::Image: return "QVTrackImageSourceCell";
    case QVClipCellKind::Sticker: return "QVTrackStickerSourceCell";
    case QVClipCellKind::Text: return "QVTrackTextSourceCell";
    case QVClipCellKind::Audio: return "QVTrackAudioSourceCell";
    case QVClipCellKind::Filter: return "QVTrackFilterSourceCell";
    case QVClipCellKind::Mosaic: return "QVTrackMosaicSourceCell";
    }
    // Reached only by a value outside the named kinds, as each of those returns above.
    return "";
}
