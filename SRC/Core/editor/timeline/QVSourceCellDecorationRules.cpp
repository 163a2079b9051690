/*
 * Derives what a timeline clip shows on its body from the clip's source type, sub-type, link flag,
 * speed, animation and filters. title() picks a raw text by kind and passes it through
 * shortenedTitle(), while offsets() relies on speedBadgeShown(), so the room left for the speed
 * badge follows the same test as the badge itself. Nothing is kept between calls, so each result
 * describes the clip as it is at that moment.
 */
#include "Core/editor/timeline/QVSourceCellDecorationRules.h"

#include <QCoreApplication>

#include "Core/editor/timeline/ClipSubTypes.h"
#include "model/QVAnimation.h"
#include "model/QVFilterSource.h"
#include "model/QVRenderParameter.h"
#include "model/QVSource.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextSource.h"
#include "model/QVTimedSoundSource.h"

using namespace timeline_detail;

namespace {

QString localized(const char* text) { return QCoreApplication::translate("Localizable", text); }

bool isTimed(const QVSource& s) {
    return s.sourceType() == QVSource::kSourceTypeVideo || s.sourceType() == QVSource::kSourceTypeAudio;
}

// A video or audio clip whose object is not a QVTimedSoundSource counts as speed 1 and so gets no
// badge.
double speedOf(const QVSource& s) {
    const auto* timed = dynamic_cast<const QVTimedSoundSource*>(&s);
    return timed ? timed->speed() : 1.0;
}

QString mediaName(const QVSource& s) {
    const auto info = s.info();
    if (!info) return QString();
    // A non-empty temporary tag name wins over the asset name.
    return info->tempTagName().isEmpty() ? info->assetName() : info->tempTagName();
}

}  // namespace

QString QVSourceCellDecorationRules::title(const QVSource& source) {
    QString text;
    switch (source.sourceType()) {
    case QVSource::kSourceTypeVideo:
    case QVSource::kSourceTypeAudio: text = mediaName(source); break;
    case QVSource::kSourceTypeFilter:
        text = source.subType() == kSubTypeMosaic ? localized("Mosaic") : localized("Filter");
        break;
    case QVSource::kSourceTypeText:
        if (source.subType() == kSubTypeTextAnimation) {
            const auto animation = source.animation();
            // A missing animation is passed on as kind 0, which gives an empty title.
            text = textAnimationTitle(animation ? animation->inAnimationTypeBaseType() : 0);
        } else if (const auto* t = dynamic_cast<const QVTextSource*>(&source)) {
            text = t->text().value_or(QString());
        }
        break;
    case QVSource::kSourceTypeImage:
        if (source.subType() == kSubTypePicture) text = mediaName(source);
        else if (source.subType() == kSubTypeSticker) text = localized("Stickers");
        break;
    default: break;
    }
    return shortenedTitle(text);
}

QString QVSourceCellDecorationRules::shortenedTitle(const QString& title) {
    if (title.size() <= kTitleLimit) return title;
    // A 51-character title becomes 22 + 3 + 22 = 47 characters. The two-argument arg() fills both
    // places in one pass, so a "%2" inside the title itself is left alone.
    return QStringLiteral("%1...%2").arg(title.left(kTitleKeep), title.right(kTitleKeep));
}

QString QVSourceCellDecorationRules::textAnimationTitle(qint64 type) {
    // The position in the table is the animation kind, so entries must keep their places; 0 and 14
    // have no name. The English words are the translation keys, looked up on each call.
    static const char* const kNames[] = {nullptr,          "Fade",          "Right",           "Left",
                                         "Up",             "Down",          "Fade Zoom In",    "Fade Zoom Out",
                                         "Scroll to Right", "Scroll to Left", "Scroll to Top", "Scroll to Down",
                                         "Blur",           "Vertical",      nullptr,           "Typewriter"};
    if (type < 0 || type >= qint64(std::size(kNames)) || !kNames[type]) return QString();
    return localized(kNames[type]);
}

QString QVSourceCellDecorationRules::iconName(const QVSource& source) {
    switch (source.sourceType()) {
    case QVSource::kSourceTypeFilter:
        return source.subType() == kSubTypeMosaic ? QStringLiteral("ic_axis_mosaic_nor")
                                                  : QStringLiteral("ic_axis_filter");
    case QVSource::kSourceTypeText: return QStringLiteral("ic_axis_text");
    case QVSource::kSourceTypeImage:
        if (source.subType() == kSubTypePicture) return QStringLiteral("ic_edit_picture");
        if (source.subType() == kSubTypeSticker) return QStringLiteral("ic_axis_stickers");
        return QString();
    default: return QString();
    }
}

bool QVSourceCellDecorationRules::speedBadgeShown(const QVSource& source) {
    return isTimed(source) && speedOf(source) != 1.0;
}

QString QVSourceCellDecorationRules::speedText(double speed) {
    // One decimal cannot hold 0.25, so speeds up to that get two: 0.25 gives "0.25x", 0.5 gives
    // "0.5x".
    return QString::asprintf(speed > 0.25 ? "%.1fx" : "%.2fx", speed);
}

QVSourceCellDecorationRules::Offsets QVSourceCellDecorationRules::offsets(const QVSource& source) {
    Offsets o;
    double linkBase = 8;
    double titleBase = 28;
    // Video and audio have no kind icon, so their title starts where the link mark would: 66 past
    // the badge, 8 without it. A link adds 16, giving 82 or 24; a linked filter clip has its icon
    // at 24 and its title at 28 + 16 = 44.
    if (isTimed(source)) linkBase = titleBase = speedBadgeShown(source) ? 66 : 8;
    o.link = linkBase;
    o.icon = source.isLink() ? 24 : 8;
    o.title = titleBase + (source.isLink() ? 16 : 0);
    return o;
}

QList<QVSourceCellDecorationRules::EffectButton> QVSourceCellDecorationRules::effectButtons(const QVSource& source,
                                                                                            double viewWidth) {
    QList<EffectButton> buttons;
    const auto animation = source.animation();
    const qint64 type = animation ? animation->animationType() : 0;
    const bool hasIn = animation && animation->inAnimationTypeBaseType() != 0;
    const bool hasOut = animation && animation->outAnimationTypeBaseType() != 0;
    const QString effect = QStringLiteral("ic_effect");
    const QString effectSel = QStringLiteral("ic_effect_select");
    const double w = kEffectButtonSize.width();
    const double h = kEffectButtonSize.height();

    // The first animation button called for by the animation kind (none for type 1 without an entrance).
    int firstTag = type == 2 ? 5 : type == 3 ? 6 : (type == 1 && hasIn) ? 3 : 0;
    // Left edge of the next filter button. A first button 24 wide moves it from 8 to 40; a text
    // animation clip gets no button for its animation and starts its filters at 16.
    double x = 8;
    if (firstTag != 0) {
        if (source.subType() != kSubTypeTextAnimation) {
            buttons.append({firstTag, effect, effectSel, QRectF(8, 0, w, h)});
            x = 8 + w + 8;
        } else {
            x = 16;
        }
    }
    // Placed from the right edge with a margin of 8: in a view 200 wide it spans 168 to 192. It
    // leaves x alone, so the filters still line up from the left.
    if (type == 1 && hasOut && source.subType() != kSubTypeTextAnimation)
        buttons.append({4, effect, effectSel, QRectF(viewWidth - 32, 0, w, h)});
    if (const auto params = source.renderParameter()) {
        for (const auto& filter : params->filters()) {
            // Skipped filters take up no place, so after a first button the filters sit at 40, 72,
            // 104 without gaps.
            if (!filter || filter->filterType() == 0) continue;
            buttons.append({1, QStringLiteral("ic_axis_filter"), QStringLiteral("ic_axis_track_filter_sel"),
                            QRectF(x, 0, w, h)});
            x += w + 8;
        }
    }
    return buttons;
}
