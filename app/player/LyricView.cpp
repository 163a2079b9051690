/*
 * Turns play times into the text of two labels. A time, a line list or a document is stored in the
 * shared state under its mutex; choosing takes a snapshot of that state, picks one entry by its
 * time span, and stores and reads out that entry. The two texts then go through the main-thread
 * handler to the labels, which are measured, stacked and placed with the view in its parent.
 * Labels, fonts and geometry are outside the mutex, so only the main thread may touch them.
 */
#include "app/player/LyricView.h"

#include <algorithm>
#include <mutex>

#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "decode/QVVideoGeneral.h"
#include "model/QVTextAttributes.h"
#include "model/QVTextSource.h"
#include "subtitle/ActivityInfo.h"
#include "subtitle/IVFontDatabase.h"
#include "subtitle/IVSubtitle.h"
#include "subtitle/LyricLineChoice.h"

namespace {

constexpr double kLabelInset = 20;      // the labels are this much narrower than the view
constexpr double kMeasureHeight = 2000; // height bound of measuring a label's text
constexpr double kDefaultPoints = 20;

QLabel* makeLabel(QWidget* parent, double points)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(TextMeasurer::systemFont(points));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    // Readable over any picture.
    auto* shadow = new QGraphicsDropShadowEffect(label);
    shadow->setColor(QColor(0, 0, 0, 200));
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    label->setGraphicsEffect(shadow);
    return label;
}

QString textOf(const QVariant& value)
{
    return value.isValid() ? value.toString() : QString();
}

} // namespace

// What may be set from another thread, under `mutex`.
struct LyricView::State {
    std::mutex mutex;
    QList<QVariantMap> lyrics;
    // Set by the first setLyrics, even with an empty list, and not cleared here; from then on each
    // new time runs the lyric choice when there is no document.
    bool hasLyrics = false;
    std::optional<QVariantMap> lyric;
    std::shared_ptr<IVSubtitle> subtitle;
    std::shared_ptr<IVSubtitleItem> subtitleItem;
    double currentTime = 0;
};

LyricView* LyricView::view(QWidget* parent)
{
    return new LyricView(parent);
}

// The second label starts at 0.8 of the first one's size, 16 points against 20. Both stay hidden
// until layoutLabels finds text to show.
LyricView::LyricView(QWidget* parent)
    : QWidget(parent),
      state_(std::make_shared<State>()),
      lbl01_(makeLabel(this, kDefaultPoints)),
      lbl02_(makeLabel(this, kDefaultPoints * 0.8))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    lbl01_->hide();
    lbl02_->hide();
    setAlignmentType(AlignmentBottom);
}

LyricView::~LyricView() = default;

// An unknown font leaves the label as it was. The size comes from the argument, not from the face
// found: 20 points at scale 1.5 gives 30.
void LyricView::setFont(const IVFont& font)
{
    const IVFont face = IVFontDatabase::fontWithName(font.fontName(), font.pointSize() * scale_);
    if (face.isNull()) return;
    lbl01_->setFont(TextMeasurer::font(face.fontName(), font.pointSize() * scale_));
    layoutLabels();
}

QFont LyricView::font() const
{
    return lbl01_->font();
}

// The fallback copies the first label's font at its present size, so set the main font first; a
// later setFont does not carry over to this label.
void LyricView::setSubFont(const IVFont& font)
{
    const IVFont face = IVFontDatabase::fontWithName(font.fontName(), font.pointSize() * scale_);
    lbl02_->setFont(face.isNull() ? lbl01_->font() : TextMeasurer::font(face.fontName(), font.pointSize() * scale_));
    layoutLabels();
}

QFont LyricView::subFont() const
{
    return lbl02_->font();
}

void LyricView::setColor(const std::optional<QColor>& color)
{
    QPalette first = lbl01_->palette();
    if (color) first.setColor(QPalette::WindowText, *color);
    lbl01_->setPalette(first);
    QPalette second = lbl02_->palette();
    second.setColor(QPalette::WindowText, color ? *color : first.color(QPalette::WindowText));
    lbl02_->setPalette(second);
}

void LyricView::setLyrics(const QList<QVariantMap>& lyrics)
{
    {
        std::scoped_lock lock(state_->mutex);
        state_->lyrics = lyrics;
        state_->hasLyrics = true;
    }
    // Runs after the lock's scope has closed: updateLyric takes the same mutex, which is not
    // recursive, and would deadlock inside it.
    updateLyric();
}

QList<QVariantMap> LyricView::lyrics() const
{
    std::scoped_lock lock(state_->mutex);
    return state_->lyrics;
}

void LyricView::setSubtitle(std::shared_ptr<IVSubtitle> subtitle)
{
    std::scoped_lock lock(state_->mutex);
    state_->subtitle = std::move(subtitle);
}

std::shared_ptr<IVSubtitle> LyricView::subtitle() const
{
    std::scoped_lock lock(state_->mutex);
    return state_->subtitle;
}

double LyricView::currentTime() const
{
    std::scoped_lock lock(state_->mutex);
    return state_->currentTime;
}

void LyricView::setCurrentTime(double seconds)
{
    bool bySubtitle = false;
    bool byLyrics = false;
    {
        std::scoped_lock lock(state_->mutex);
        state_->currentTime = seconds;
        bySubtitle = state_->subtitle != nullptr;
        byLyrics = state_->hasLyrics;
    }
    // The update takes its own snapshot, so a document replaced since the flags were read is
    // already the new one there.
    if (bySubtitle) updateSubtitle();
    else if (byLyrics) updateLyric();
}

void LyricView::updateLyric()
{
    QList<QVariantMap> lines;
    double time = 0;
    {
        std::scoped_lock lock(state_->mutex);
        lines = state_->lyrics;
        time = state_->currentTime;
    }
    QList<LyricLineChoice::Span> spans;
    spans.reserve(lines.size());
    // One span is added per line, so the chosen index is valid for the copied list even if another
    // thread replaces the stored one meanwhile.
    for (const QVariantMap& line : lines) spans.append({ActivityInfo::beginTime(line), ActivityInfo::endTime(line)});
    const qsizetype index = LyricLineChoice::indexForTime(spans, time);
    setLyric(index >= 0 ? std::optional<QVariantMap>(lines.at(index)) : std::nullopt);
}

void LyricView::updateSubtitle()
{
    std::shared_ptr<IVSubtitleItemList> cues;
    double time = 0;
    {
        std::scoped_lock lock(state_->mutex);
        if (state_->subtitle) cues = state_->subtitle->items();
        time = state_->currentTime;
    }
    QList<LyricLineChoice::Span> spans;
    if (cues) {
        spans.reserve(cues->size());
        // A null cue still adds an empty span; skipping it would shift every later index against
        // the cue list.
        for (const auto& cue : *cues) spans.append(cue ? LyricLineChoice::Span{cue->start, cue->end} : LyricLineChoice::Span{});
    }
    const qsizetype index = LyricLineChoice::indexForTime(spans, time);
    setSubtitleItem(index >= 0 ? cues->at(index) : nullptr);
}

void LyricView::setLyric(const std::optional<QVariantMap>& lyric)
{
    {
        std::scoped_lock lock(state_->mutex);
        state_->lyric = lyric;
    }
    const QString text = lyric ? textOf(ActivityInfo::string(*lyric)) : QString();
    const QString subText = lyric ? textOf(ActivityInfo::subString(*lyric)) : QString();
    // The view may be gone by the time the handler runs; the watch is tested before anything is
    // reached through this. The texts are captured by value for the same reason.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QVVideoGeneral::mainTheadHandler([this, alive, text, subText] {
        if (!alive.expired()) showTexts(text, subText);
    });
}

std::optional<QVariantMap> LyricView::lyric() const
{
    std::scoped_lock lock(state_->mutex);
    return state_->lyric;
}

void LyricView::setSubtitleItem(std::shared_ptr<IVSubtitleItem> item)
{
    // The texts are read before the item is moved into the state, which leaves the parameter null.
    const QString text = item ? item->text : QString();
    const QString subText = item ? item->subText : QString();
    {
        std::scoped_lock lock(state_->mutex);
        state_->subtitleItem = std::move(item);
    }
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QVVideoGeneral::mainTheadHandler([this, alive, text, subText] {
        if (!alive.expired()) showTexts(text, subText);
    });
}

std::shared_ptr<IVSubtitleItem> LyricView::subtitleItem() const
{
    std::scoped_lock lock(state_->mutex);
    return state_->subtitleItem;
}

void LyricView::showTexts(const QString& text, const QString& subText)
{
    lbl01_->setText(text);
    lbl02_->setText(subText);
    layoutLabels();
    updateAlignment();
}

void LyricView::setAlignmentType(qint32 type)
{
    alignmentType_ = type;
    updateAlignment();
}

// In a parent 600 high, a view 100 high gets y 500 at the top, 250 in the middle and 0 at the
// bottom. A change of the parent's height does not trigger this by itself.
void LyricView::updateAlignment()
{
    const double parentHeight = parentWidget() ? parentWidget()->height() : 0.0;
    QRectF frame = YUpGeometry::frame(*this);
    switch (alignmentType_) {
    case AlignmentTop: frame.moveTop(parentHeight - frame.height()); break;
    case AlignmentMiddle: frame.moveTop((parentHeight - frame.height()) / 2); break;
    case AlignmentBottom: frame.moveTop(0); break;
    default: return;
    }
    // QRectF::moveTop moves the y of the y-up frame: its bottom edge.
    YUpGeometry::setFrame(*this, frame);
}

double LyricView::labelHeightWithText(const QString& text, const std::optional<QFont>& font) const
{
    if (text.isEmpty()) return 0;
    QVTextAttributes attributes;
    attributes.font = font ? *font : TextMeasurer::systemFont(kDefaultPoints);
    attributes.lineBreakByCharacters = false;
    return QVTextSource::calculateRowHeight(text, attributes, QSizeF(width(), kMeasureHeight)).height();
}

// The width stays fixed through later resizes: 400 gives 380. A width below 20 gives a negative
// value, which brings back the automatic width.
void LyricView::changeWidth(double width)
{
    labelWidth_ = width - kLabelInset;
    layoutLabels();
}

QImage LyricView::screenShotImage()
{
    return grab().toImage();
}

void LyricView::resizeEvent(QResizeEvent*)
{
    layoutLabels();
}

// In a view 400 by 100 with text heights 24 and 18, both labels are 380 wide at x 10; the first
// starts at y 29, the second at 53. An empty second text has height 0, so the first is centred
// alone, at 38. Only the labels move, so resizeEvent can call this without causing another resize.
void LyricView::layoutLabels()
{
    const double w = labelWidth_ >= 0 ? labelWidth_ : std::max(0.0, width() - kLabelInset);
    const double h1 = labelHeightWithText(lbl01_->text(), lbl01_->font());
    const double h2 = labelHeightWithText(lbl02_->text(), lbl02_->font());
    const double x = (width() - w) / 2;
    // The two lines together, centred in the view.
    const double top = (height() - h1 - h2) / 2;
    lbl01_->setGeometry(YUpGeometry::toQtRect(QRectF(x, top, w, h1)));
    lbl02_->setGeometry(YUpGeometry::toQtRect(QRectF(x, top + h1, w, h2)));
    lbl01_->setVisible(h1 > 0);
    lbl02_->setVisible(h2 > 0);
}
