/*
 * Joins the player host that shows a project with the strip of controls under it. Picks on the
 * strip arrive with an item whose tag chooses the action; a picked title is turned into a number
 * by the static helpers and handed to a setter. The setters keep a copy of the value here, write
 * zoom and aspect into the project when there is one, and then tell the host. Gestures and clock
 * ticks travel the other way, from the host to the delegate. A repeating timer keeps the play
 * button current, and a one-shot timer resets the zoom.
 */
#include "app/editor/preview/QVEditPreviewView.h"

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>
#include <QResizeEvent>

#include "app/editor/pop/QVBasePopView.h"
#include "app/editor/preview/QVPreviewPlayerToolView.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/toolbar/QVEditToolItemButton.h"
#include "app/editor/toolbar/QVEditToolItemPopButton.h"
#include "model/QVAspectRatio.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "render/QVFrameTransitionTool.h"

namespace {

Q_LOGGING_CATEGORY(lcEditPreview, "quellix.editor.preview")

using Tool = QVPreviewPlayerToolView;

// The leading number of a title ("0.25 倍", "150%"), NaN when there is none.
double leadingNumber(const QString& title, bool singlePrecision)
{
    // Only digits and dots are scanned, so a sign or a leading space ends the scan at once. An
    // empty result, or one such as "1.2.3", fails the conversion below and gives NaN.
    qsizetype end = 0;
    while (end < title.size() && (title[end].isDigit() || title[end] == QLatin1Char('.'))) ++end;
    bool ok = false;
    const QString digits = title.left(end);
    // Single precision widens the nearest float: "0.1 倍" gives about 0.1000000015, not the double
    // nearest to 0.1.
    const double value = singlePrecision ? double(digits.toFloat(&ok)) : digits.toDouble(&ok);
    return ok ? value : std::nan("");
}

// Rounding or fitting a NaN or infinite side would give a meaningless geometry, so callers test
// the whole rectangle first.
bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

QVEditPreviewView::QVEditPreviewView(QWidget* parent, QVPlayerRenderController::Options options) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The widgets must exist before setup, which registers this view as their delegate.
    loadNib(std::move(options));
    setup();
}

QVEditPreviewView::~QVEditPreviewView()
{
    qCDebug(lcEditPreview) << "QVEditPreviewView dealloc";
    // The host and the strip are Qt children, deleted by the base class only after this class's
    // own part is gone. Detaching them here keeps a late report from reaching a half-destroyed
    // delegate.
    zoomResetTimer_->stop();
    playerPreviewView_->setDelegate(nullptr);
    bottomToolView_->setDelegate(nullptr);
}

void QVEditPreviewView::loadNib(QVPlayerRenderController::Options options)
{
    contentView_ = new QWidget(this);
    contentView_->setAttribute(Qt::WA_TranslucentBackground);
    playerPreviewView_ = new QVPlayerPreviewView(contentView_, std::move(options));
    bottomToolView_ = new QVPreviewPlayerToolView(contentView_);
    // The play button follows the preview's state, also when playing stops by itself (at the end).
    playStateTimer_ = new QTimer(this);
    playStateTimer_->setInterval(kPlayStateCheckMs);
    // With `this` as the context object, Qt drops the connection when the view is destroyed.
    connect(playStateTimer_, &QTimer::timeout, this, [this] { showPlayState(); });
    playStateTimer_->start();
    zoomResetTimer_ = new QTimer(this);
    zoomResetTimer_->setSingleShot(true);
    zoomResetTimer_->setInterval(kZoomResetDelayMs);
    connect(zoomResetTimer_, &QTimer::timeout, this, [this] { setScale(kResetScale); });
    // Needs the content view, the host and the strip, so it comes after all three are made.
    layoutContent();
}

void QVEditPreviewView::setup()
{
    initData();
    initUI();
}

void QVEditPreviewView::initData()
{
    // Stored without reaching the host: it gets a mode only when the user picks one.
    editHandleModelState_ = kHandleModeMove;
}

void QVEditPreviewView::initUI()
{
    playerPreviewView_->setDelegate(this);
    bottomToolView_->setDelegate(this);
}

void QVEditPreviewView::setFrame(const QRectF& frame)
{
    if (!finiteRect(frame)) return;
    // Each value is rounded by itself, halves away from zero: x 10.5 becomes 11. A negative width
    // or height becomes 0.
    setGeometry(QRect(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                      static_cast<int>(std::lround(std::max(0.0, frame.width()))),
                      static_cast<int>(std::lround(std::max(0.0, frame.height())))));
    // Qt sends no resize event for a mere move and holds it back while the widget is hidden, so
    // the children are laid out here as well.
    layoutContent();
}

void QVEditPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

QRectF QVEditPreviewView::pictureRect() const
{
    // A view of 640 x 400 leaves 640 x 360 above the strip of 40. A view lower than the strip
    // leaves height 0, not a negative one.
    return QRectF(0, 0, width(), std::max(0, height() - Tool::kHeight));
}

void QVEditPreviewView::layoutContent()
{
    contentView_->setGeometry(rect());
    const QRectF picture = pictureRect();
    // setFrame and the resize event can both lead here for one change; the comparison spares the
    // host a second identical layout.
    if (playerPreviewView_->geometry() != picture.toRect()) playerPreviewView_->setFrame(picture);
    // The strip keeps its height and stays on the bottom edge. In a view only 30 high its y is
    // -10, so its top is cut off.
    bottomToolView_->setFrame(QRect(0, height() - Tool::kHeight, width(), Tool::kHeight));
    bottomToolView_->raise();
}

// ---- Values of the strip's titles ----

double QVEditPreviewView::rateForTitle(const QString& title)
{
    // Only listed titles are parsed, so NaN can't reach the host as long as every listed title
    // starts with a number.
    if (!Tool::speedTitles().contains(title)) return 1.0;
    return leadingNumber(title, true);
}

double QVEditPreviewView::scaleForTitle(const QString& title)
{
    // 0 means "no zoom" to the caller, which ignores it. "150%" gives 150 / 100 = 1.5.
    if (!Tool::zoomTitles().contains(title)) return 0;
    return leadingNumber(title, false) / 100;
}

qint64 QVEditPreviewView::aspectForTitle(const QString& title)
{
    // The type is the position in the list plus one: "9:16" at index 2 gives 3. Reordering
    // aspectTitles would therefore change the types written into projects.
    const qsizetype i = Tool::aspectTitles().indexOf(title);
    return i < 0 ? 2 : i + 1;
}

qint64 QVEditPreviewView::handleModeForTitle(const QString& title)
{
    // These literals must equal the entries of toolModeTitles; a renamed title would fall through
    // to 0 and its pick would do nothing.
    if (title == QStringLiteral("移动")) return kHandleModeMove;
    if (title == QStringLiteral("裁剪")) return kHandleModeCrop;
    return 0;
}

double QVEditPreviewView::frameStepTime(double time, double fps, double duration, bool forward)
{
    // At 25 fps a step forward from 1.0 gives 1.04, and a step back from 0.01 is held at 0.
    // Without a usable duration the end is 0, so the result is 0 whatever the time.
    const double rate = (std::isfinite(fps) && fps > 0) ? fps : kFallbackFps;
    const double t = (std::isfinite(time) ? time : 0) + (forward ? 1.0 : -1.0) / rate;
    const double end = (std::isfinite(duration) && duration > 0) ? duration : 0;
    return std::clamp(t, 0.0, end);
}

// ---- Aspect ----

QRectF QVEditPreviewView::refitFrame(const QRectF& frame, QSizeF videoSize, QSizeF oldVideoSize, QSizeF ownSize)
{
    // A frame without area has no shape to fit, and the fallback for k below divides by its sides.
    if (!finiteRect(frame) || !(frame.width() > 0) || !(frame.height() > 0)) return frame;
    const bool own = std::isfinite(ownSize.width()) && std::isfinite(ownSize.height()) && ownSize.width() > 0 &&
                     ownSize.height() > 0;
    const double w = own ? ownSize.width() : frame.width();
    const double h = own ? ownSize.height() : frame.height();
    const double W = videoSize.width(), H = videoSize.height();
    // The smaller ratio keeps the whole clip inside the canvas. A 1920 x 1080 clip going to a 1080
    // x 1920 canvas gets min(0.5625, 1.78) = 0.5625, so it becomes 1080 x 607.5.
    const double t = std::min(W / w, H / h);
    if (!std::isfinite(t) || !(t > 0)) return frame;
    // The offset follows the canvas, not the clip: a tiny frame's would otherwise be blown up with it.
    double k = std::min(W / oldVideoSize.width(), H / oldVideoSize.height());
    // An old canvas without area makes the ratio infinite or NaN; the frame's own size then stands
    // in for it.
    if (!std::isfinite(k) || !(k > 0)) k = std::min(W / frame.width(), H / frame.height());
    // The offset is measured between centres, so a centred clip stays centred. From 1920 x 1080 to
    // 1080 x 1920, k is 0.5625 and a clip 192 right of the centre ends up 108 right of it.
    const double dx = frame.center().x() - oldVideoSize.width() / 2;
    const double dy = frame.center().y() - oldVideoSize.height() / 2;
    const QRectF fitted(W / 2 + dx * k - w * t / 2, H / 2 + dy * k - h * t / 2, w * t, h * t);
    return finiteRect(fitted) ? fitted : frame;
}

void QVEditPreviewView::updateProjectAspect(QVProject& project, QSizeF videoSize, QSizeF oldVideoSize)
{
    // The braces copy the two lists, but their elements point to the project's clips, so
    // setBaseFrame changes the clips themselves.
    for (const QVSourceList& list : {project.assetClips(), project.annotations()})
        for (const auto& source : list) {
            if (!source) continue;
            const QRectF frame = source->baseFrame();
            const QRectF fitted = refitFrame(frame, videoSize, oldVideoSize, source->originalSize());
            // Clips whose frame comes out the same are not written to.
            if (fitted != frame) source->setBaseFrame(fitted);
        }
}

// ---- Settings passed to the host ----

void QVEditPreviewView::setProject(std::shared_ptr<QVProject> project)
{
    // Assigned before setScale, which writes through project_. The parameter is copied here
    // because it is moved into the host further down.
    project_ = project;
    if (project_) setScale(double(project_->scale()));
    playerPreviewView_->setProject(std::move(project));
    // Starting a running timer restarts it, so two projects set in quick succession cause one
    // reset, a second after the later one. It starts for a null project too; the reset then
    // reaches only the host and the zoom field.
    zoomResetTimer_->start();
}

void QVEditPreviewView::setScale(double scale)
{
    scale_ = scale;
    // The project keeps the zoom as a float, while the mirror and the host get the full double.
    if (project_) project_->setScale(float(scale));
    playerPreviewView_->setScale(scale);
    showScaleInField(scale);
}

void QVEditPreviewView::showScaleInField(double scale)
{
    QVEditToolView* strip = bottomToolView_->toolView();
    for (QVEditToolItemView* view : strip->itemViews()) {
        // The strip mixes several kinds of item views, so both the cast and the tag must match
        // before the field is touched.
        auto* pop = dynamic_cast<QVEditToolItemPopButton*>(view);
        if (!pop || !view->item() || view->item()->tag() != Tool::kTagZoom) continue;
        const QStringList titles = Tool::zoomTitles();
        // Titles are compared by value, with a tolerance that takes in a computed zoom off by
        // rounding: 1.5 selects index 4, "150%". With no match, 0.5625 is shown as "56%".
        for (qsizetype i = 0; i < titles.size(); ++i)
            if (std::abs(scaleForTitle(titles[i]) - scale) < 1e-6) {
                pop->popButton()->setIndexOfSelected(quint64(i));
                return;
            }
        // A fitted zoom has no entry: the field shows its percentage.
        if (std::isfinite(scale)) pop->popButton()->setTitle(QString::asprintf("%.0f%%", scale * 100));
        return;
    }
}

void QVEditPreviewView::setRate(double rate)
{
    rate_ = rate;
    playerPreviewView_->setRate(rate);
}

void QVEditPreviewView::setEditHandleModelState(qint64 state)
{
    editHandleModelState_ = state;
    playerPreviewView_->setEditHandleModelState(state);
}

void QVEditPreviewView::setAspect(qint64 aspect)
{
    aspect_ = aspect;
    if (project_) {
        // Must be read before the type changes, since the refit needs the old canvas and the new
        // one.
        const QSizeF oldSize = project_->videoSize();
        auto ratio = project_->aspectRatio();
        // A project may have no aspect object yet; it is created and attached first, so that the
        // size read below can reflect the chosen type.
        if (!ratio) {
            ratio = QVAspectRatio::create();
            project_->setAspectRatio(ratio);
        }
        ratio->setAspectRatioType(aspect);
        ratio->setIsCustomVideoSize(false);
        const QSizeF newSize = project_->videoSize();
        updateProjectAspect(*project_, newSize, oldSize);
        // The render and sound threads see the new canvas and frames before the host renders again.
        project_->publishSnapshot();
        // The zoom is the fitted width over the canvas width: a fitted rectangle 480 wide for a
        // canvas 1920 wide gives 0.25. The test after it avoids dividing by an empty canvas and
        // keeps the old zoom when the picture area has no width.
        const QRectF fit = QVFrameTransitionTool::fetchFitRectWithFatherSize(pictureRect().size(), newSize);
        if (newSize.width() > 0 && fit.width() > 0) setScale(fit.width() / newSize.width());
    }
    // The host comes last, when the project already holds the new canvas and refitted frames.
    // Without a project only the mirror and the host change.
    playerPreviewView_->setAspect(aspect);
}

// ---- The tool strip ----

void QVEditPreviewView::stepFrame(bool forward)
{
    // Without a project both values are 0, so frameStepTime falls back on its own rate and returns
    // 0.
    const double fps = project_ ? project_->fps() : 0;
    const double duration = project_ ? project_->duration() : 0;
    const double t = frameStepTime(currentTime(), fps, duration, forward);
    seekToTime(t, 3);
    // The delegate gets the time computed here, not one read back from the host after the seek.
    if (delegate_) delegate_->editPreviewViewPlayAtTime(this, t, false);
}

void QVEditPreviewView::editToolViewButtonDidSelect(QVEditToolView*, const std::shared_ptr<QVEditToolButtonItem>& item)
{
    if (!item) return;
    switch (item->tag()) {
    case Tool::kTagPlay:
        // play() toggles, so the state decides between an explicit pause and a start.
        if (playState() == 1) {
            pause();
        } else {
            // Stopped at the end: playing starts again from the beginning.
            const double duration = project_ ? project_->duration() : 0;
            const double fps = project_ && project_->fps() > 0 ? project_->fps() : kFallbackFps;
            // Anything within one frame of the end counts as the end: with 10 s at 25 fps, 9.96
            // and later start again from 0.
            if (duration > 0 && currentTime() >= duration - 1.0 / fps) {
                seekToTime(0, 3);
                if (delegate_) delegate_->editPreviewViewPlayAtTime(this, 0, false);
            }
            play();
        }
        // Updates the button at once instead of at the next timer tick.
        showPlayState();
        break;
    case Tool::kTagFrameBack: stepFrame(false); break;
    case Tool::kTagFrameOn: stepFrame(true); break;
    case Tool::kTagScreenshot: {
        const QImage image = playerPreviewView_->screenImage();
        qCDebug(lcEditPreview) << "截图成功";
        if (delegate_) delegate_->editPreviewViewDidSreenShot(this, image);
        break;
    }
    default: break;
    }
}

void QVEditPreviewView::editToolViewPopButtonDidSelectItem(QVEditToolView*,
                                                           const std::shared_ptr<QVEditToolPopButtonItem>& item,
                                                           qint64 selectIndex)
{
    if (!item) return;
    const QStringList titles = item->items();
    // Also rejects -1, the usual index for no selection.
    if (selectIndex < 0 || selectIndex >= titles.size()) return;
    const QString& title = titles[selectIndex];
    // The title is decoded, not the index, so the texts must match the lists in
    // QVPreviewPlayerToolView. The tag picks the decoder.
    switch (item->tag()) {
    case Tool::kTagSpeed: setRate(rateForTitle(title)); break;
    case Tool::kTagZoom:
        // The test drops both 0 for an unknown title and NaN.
        if (const double zoom = scaleForTitle(title); zoom > 0) setScale(zoom);
        break;
    case Tool::kTagAspect: setAspect(aspectForTitle(title)); break;
    case Tool::kTagToolMode:
        if (const qint64 mode = handleModeForTitle(title)) setEditHandleModelState(mode);
        break;
    default: break;
    }
}

void QVEditPreviewView::editToolViewVolumeDidChange(QVEditToolView*, const std::shared_ptr<QVEditToolVolumeItem>&,
                                                    double value, qint64 state)
{
    // The project's sound is not this control's: it only leaves a trace.
    qCDebug(lcEditPreview, "value %f state = %lld", value, static_cast<long long>(state));
}

// ---- The host's reports ----

void QVEditPreviewView::playerPreviewViewPlayAtTime(QVPlayerPreviewView*, double time, bool isEnd)
{
    // The button is brought up to date before the delegate hears of the tick, so a delegate that
    // looks at the strip sees the current state.
    showPlayState();
    if (delegate_) delegate_->editPreviewViewPlayAtTime(this, time, isEnd);
}

void QVEditPreviewView::showPlayState()
{
    const bool playing = playState() == 1;
    for (QVEditToolItemView* view : bottomToolView_->toolView()->itemViews()) {
        auto* button = dynamic_cast<QVEditToolItemButton*>(view);
        if (!button || !view->item() || view->item()->tag() != Tool::kTagPlay) continue;
        // This runs on every timer tick, so the button is touched only when its state really
        // differs.
        if (button->button()->isSelected() != playing) button->button()->setIsSelected(playing);
        return;
    }
}

// This report and the ones below replace the host by this view as the sender and pass the other
// arguments on untouched. Without a delegate they are dropped.
void QVEditPreviewView::playerPreviewViewDidSelectSources(QVPlayerPreviewView*, const QVSourceList* sources,
                                                          qint64 state)
{
    if (delegate_) delegate_->editPreviewViewDidSelectSources(this, sources, state);
}

void QVEditPreviewView::playerPreviewViewMoveSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>& source,
                                                    const QVSourceList& multiSources,
                                                    const std::shared_ptr<QVSource>& originSource, qint64 state)
{
    if (delegate_) delegate_->editPreviewViewMoveSource(this, source, multiSources, originSource, state);
}

void QVEditPreviewView::playerPreviewViewScaleSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>& source,
                                                     const std::shared_ptr<QVSource>& originSource, qint64 state)
{
    if (delegate_) delegate_->editPreviewViewScaleSource(this, source, originSource, state);
}

void QVEditPreviewView::playerPreviewViewRotateSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>& source,
                                                      const std::shared_ptr<QVSource>& originSource, qint64 state)
{
    if (delegate_) delegate_->editPreviewViewRotateSource(this, source, originSource, state);
}

// Both filters go on as the host gave them; nothing here applies either one to the clip.
void QVEditPreviewView::playerPreviewViewCropRectChange(QVPlayerPreviewView*, const std::shared_ptr<QVSource>& source,
                                                        const std::shared_ptr<QVCropFilter>& originCropFilter,
                                                        const std::shared_ptr<QVCropFilter>& cropFilter,
                                                        qint64 state)
{
    if (delegate_) delegate_->editPreviewViewCropRectChange(this, source, originCropFilter, cropFilter, state);
}
