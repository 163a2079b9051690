/*
 * Lays out the timeline panel, with a header column at the left, a ruler on top, the tracks below
 * it and a needle over them, and keeps them at one time, zoom and scroll position. The track
 * view's offset leads: scrolls of the ruler or the column are passed to it, and its report then
 * moves the other parts. Times become x places through widthOfSeconds_, the pixels per second the
 * ruler reports. Edits are applied to both the tracks and the column, then told to the delegate
 * when the caller asks for it.
 */
#include "app/editor/timeline/QVEditTrackView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "Core/editor/QVColorConfig.h"
#include "Core/editor/QVProjectEditManager.h"
#include "Core/editor/timeline/QVEditTrackViewRules.h"
#include "Core/editor/timeline/QVTimeRulerRules.h"
#include "app/editor/menus/QVProjectEditMenus.h"
#include "app/editor/timeline/QVEditorTimeLineView.h"
#include "app/editor/timeline/QVTimeCursorLineView.h"
#include "model/QVProject.h"

namespace {

using QVEditTrackViewRules::kRulerHeight;
using QVEditTrackViewRules::kTimeAxisOrigin;

constexpr double kCornerRadius = 10;

// Qt paints the Window colour by itself only with autoFillBackground on, so both settings are
// needed.
void fill(QWidget& widget, const QColor& color)
{
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
}

// The event as the panel sees it: the pointer's place on the screen, in the panel's own coordinates (the
// reports come from the track view and the header column, whose points lie elsewhere in the panel).
QMouseEvent eventInView(const QMouseEvent& event, const QWidget& view)
{
    const QPointF global = event.globalPosition();
    return QMouseEvent(event.type(), view.mapFromGlobal(global), global, event.button(), event.buttons(),
                       event.modifiers());
}

} // namespace

QVEditTrackView::QVEditTrackView(QWidget* parent) : QWidget(parent)
{
    // initData
    zoom_ = 0.5;
    widthOfSeconds_ = 5;
    // initUI
    timelineContentView_ = new QWidget(this);
    fill(*timelineContentView_, QColor(0x26, 0x26, 0x26));
    timelineScrollView_ = new QScrollArea(timelineContentView_);
    timelineScrollView_->setFrameShape(QFrame::NoFrame);
    // Hiding the bars leaves them working: the horizontal one still holds the ruler's scroll
    // offset, which visibleX() reads.
    timelineScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    timelineScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    timelineScrollView_->setWidgetResizable(false);
    fill(*timelineScrollView_->viewport(), QColor(0x26, 0x26, 0x26));
    auto* document = new QWidget;
    fill(*document, QColor(0x26, 0x26, 0x26));
    timelineScrollView_->setWidget(document);
    addTimelineView();

    trackIndexView_ = new QVTrackIndexView(this);
    trackIndexView_->setDelegate(this);
    trackView_ = new QVTrackView(this);
    trackView_->setDelegate(this);
    // A scroll of the ruler alone (a wheel over it) moves the tracks, which move everything else.
    connect(timelineScrollView_->horizontalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int x) {
        const QPointF tracks = trackView_->contentOffset();
        // Both tests matter. The rounded comparison ends the loop when the tracks themselves moved
        // the ruler: tracks at 120.4 set it to 120, which matches, so nothing scrolls back and the
        // fraction is kept. The width test leaves the tracks alone when x lies past the end of
        // their document.
        if (std::lround(tracks.x()) != x && trackView_->tableView()->documentView()->width() > x)
            trackView_->scrollPoint(QPointF(x, tracks.y()));
    });
    // The tracks' scroll bar along the bottom lifts their rows: the header column keeps the same bottom edge.
    QScrollBar* bar = trackView_->tableView()->scrollView()->horizontalScrollBar();
    connect(bar, &QAbstractSlider::rangeChanged, this, [this] { layoutParts(); });

    lineView_ = new QWidget(this);
    fill(*lineView_, QVColorConfig::config().lineColor(13));

    timeCursorView_ = new QVTimeCursorLineView(this);
    timeCursorView_->draggedHandle = [this](qint64 state, double offsetX, double) { needleDragged(state, offsetX); };

    adsorptionLineView_ = new QWidget(this);
    fill(*adsorptionLineView_, QVColorConfig::config().trackTitle());
    adsorptionLineView_->hide();

    // A widget not shown yet gets its resize event only later, so layoutParts() is called
    // directly. The zoom comes last because it reaches the ruler, the tracks and the needle, which
    // must all exist by then.
    resize(800, 300);
    layoutParts();
    updateTrackWithZoom(zoom_, 3);
}

QVEditTrackView::~QVEditTrackView() = default;

QWidget* QVEditTrackView::timelineDocumentView() const
{
    return timelineScrollView_->widget();
}

void QVEditTrackView::addTimelineView()
{
    if (ruler_) return;
    QWidget* document = timelineDocumentView();
    document->setGeometry(0, 0, 2 * width(), static_cast<int>(kRulerHeight));
    ruler_ = new QVEditorTimeLineView(document);
    ruler_->setGeometry(0, 0, width(), static_cast<int>(kRulerHeight));
    ruler_->setFps(fps());
    ruler_->setZoom(zoom_);
    ruler_->refresh();
    widthOfSeconds_ = ruler_->widthOfSecond();
    const DispatchLifetime::Watch alive = lifetime_.watch();
    ruler_->selectHandle = [this, alive](qint64 state, double time) {
        // The watch is tested before any member is touched, because the callback could otherwise
        // reach a panel already destroyed. Beyond that, a disabled needle or a state other than 1
        // leaves the time as it is.
        if (!alive.expired() && timeCursorView_->isNeedleEnabled() && state == 1) updateWithTime(time, 3);
    };
    ruler_->widthOfSecondChange = [this, alive](double v) {
        if (!alive.expired()) setWidthOfSeconds(v);
    };
}

void QVEditTrackView::setProject(std::shared_ptr<QVProject> project)
{
    project_ = std::move(project);
    // Set before reloadData(), which works out the ruler's width from it. No project counts as a
    // duration of 0.
    totalDuration_ = project_ ? project_->duration() : 0;
    reloadData();
}

void QVEditTrackView::setCurrentTrackItem(std::shared_ptr<QVTrackItem> track)
{
    currentTrackItem_ = std::move(track);
    QVProjectEditManager::projectEditManager()->setCurrentTrackItems(
        currentTrackItem_ ? QVTrackList{currentTrackItem_} : QVTrackList{});
}

// Stores the value and tells the edit manager, without touching the views; updateTrackWithZoom()
// is what brings them along.
void QVEditTrackView::setZoom(double zoom)
{
    zoom_ = zoom;
    QVProjectEditManager::projectEditManager()->setZoom(zoom);
}

void QVEditTrackView::setWidthOfSeconds(double v)
{
    widthOfSeconds_ = v;
    // The ruler and its callback are set up before the track view is created, so there may be none
    // yet.
    if (trackView_) trackView_->setWidthOfSeconds(v);
}

double QVEditTrackView::fps() const
{
    return QVTimeRulerRules::timelineFps(project_ ? project_->fps() : 0);
}

void QVEditTrackView::setCurrentTime(double t)
{
    currentTime_ = t;
    trackIndexView_->setCurrentTime(t);
    trackView_->setCurrentTime(t);
}

void QVEditTrackView::reloadData()
{
    trackIndexView_->setProject(project_);
    trackView_->setProject(project_);
    ruler_->setFps(fps());
    updateScrollViewDocumentViewFrame();
}

// Time and needle.

void QVEditTrackView::updateWithTime(double time, qint64 state)
{
    setCurrentTime(time);
    updateTimeCursorViewWithTime(time);
    // Told last, when the time and the needle already stand at the new place. Calls that only
    // re-place the needle, after a scroll or a zoom, use updateTimeCursorViewWithTime() and report
    // nothing.
    if (delegate_) delegate_->editTrackViewTimeChange(this, time, state);
}

void QVEditTrackView::updateTimeCursorViewWithTime(double time)
{
    setCurrentTime(time);
    // The place is counted from the start of the tracks, not from the visible edge: 12 seconds at
    // 5 pixels each give 60, wherever the ruler is scrolled.
    updateTimeCursorViewWithContentOffset(QPointF(time * widthOfSeconds_, 0));
}

double QVEditTrackView::visibleX() const
{
    return timelineScrollView_->horizontalScrollBar()->value();
}

double QVEditTrackView::stripWidth() const
{
    return timelineScrollView_->width();
}

void QVEditTrackView::updateTimeCursorViewWithContentOffset(const QPointF& point)
{
    const auto place = QVEditTrackViewRules::needlePlace(point.x(), visibleX(), stripWidth());
    timeCursorView_->setIsHiddenCursor(place.hidden);
    placeNeedle(place.x);
}

void QVEditTrackView::placeNeedle(double x)
{
    needleX_ = x;
    const double w = QVTimeCursorLineView::kNeedleWidth;
    timeCursorView_->setGeometry(static_cast<int>(std::lround(x - w / 2)), 0, static_cast<int>(w), height());
    timeCursorView_->raise();
}

void QVEditTrackView::needleDragged(qint64 state, double offsetX)
{
    const auto drag = QVEditTrackViewRules::needleDragTime(state, offsetX, startTime_, currentTime_, widthOfSeconds_,
                                                           fps(), visibleX(), stripWidth());
    // The start time goes into the rules and comes back, so it carries the drag from one report to
    // the next.
    startTime_ = drag.startTime;
    updateWithTime(drag.time, state);
}

// Zoom and scrolling.

void QVEditTrackView::updateTrackWithZoom(double zoom, qint64 state, bool needScroll)
{
    setZoom(zoom);
    // The ruler goes before the tracks and the needle: its callback sets widthOfSeconds_, by which
    // the needle's time and the delayed scroll are multiplied.
    ruler_->setZoom(zoom);
    trackView_->updateFrameWithZoom(zoom, state);
    updateTimeCursorViewWithTime(currentTime_);
    updateTotalDuration();
    if (needScroll) {
        // Scrolls so that the needle stands mid-view, using the values at the time the timer
        // fires. With 800 pixels at 5 per second the view holds 160 seconds, so a current time of
        // 100 scrolls to 20 seconds, or 100 pixels, and the needle is 400 pixels in. Passing this
        // as context drops the call if the panel is destroyed first.
        QTimer::singleShot(kScrollDelayMs, this, [this] { scrollToTime(currentTime_ - 0.5 * trackViewDuration(), 3); });
    }
}

double QVEditTrackView::trackAutoFit()
{
    scrollToTime(0, 3);
    const double fitted = ruler_->trackAutoFitWithDuration(project_ ? project_->duration() : 0);
    // No centring scroll here, as it would undo the return to the start above.
    updateTrackWithZoom(fitted, 3, false);
    QTimer::singleShot(kNeedleDelayMs, this, [this] { updateTimeCursorViewWithTime(currentTime_); });
    return zoom_;
}

// Like trackAutoFit(), but with a fixed zoom of 1.0 and without moving to the start; no scroll is
// asked for here.
double QVEditTrackView::trackDetailed()
{
    updateTrackWithZoom(1.0, 3, false);
    QTimer::singleShot(kNeedleDelayMs, this, [this] { updateTimeCursorViewWithTime(currentTime_); });
    return zoom_;
}

double QVEditTrackView::trackViewDuration() const
{
    return widthOfSeconds_ > 0 ? trackView_->width() / widthOfSeconds_ : 0;
}

void QVEditTrackView::scrollToTime(double time, qint64)
{
    // Times before the start are held at 0, and the vertical place is kept.
    trackView_->scrollPoint(QPointF(std::max(0.0, time * widthOfSeconds_), trackView_->contentOffset().y()));
}

void QVEditTrackView::updateScrollViewDocumentViewFrame()
{
    const double trackWidth = trackView_->width();
    const double w = QVEditTrackViewRules::contentWidth(totalDuration_, ruler_->widthOfSecond(), trackWidth);
    QWidget* document = timelineDocumentView();
    const int width = static_cast<int>(std::ceil(w));
    // An unchanged width ends here, without a ruler refresh or a new needle place; resizeEvent()
    // asks for those itself.
    if (width == document->width()) return;
    document->resize(width, document->height());
    ruler_->setGeometry(0, static_cast<int>(document->height() - kRulerHeight), width, static_cast<int>(kRulerHeight));
    ruler_->refresh();
    // The width is turned back into seconds so the tracks are given the same length as the ruler:
    // 1000 pixels at 5 per second are 200 seconds.
    if (widthOfSeconds_ > 0) trackView_->updateTotalDuration(w / widthOfSeconds_);
    // A ruler that was too short for the tracks' place takes it again now that it is long enough.
    timelineScrollView_->horizontalScrollBar()->setValue(static_cast<int>(std::lround(trackView_->contentOffset().x())));
    updateTimeCursorViewWithTime(currentTime_);
}

// Edits from the owner.

void QVEditTrackView::addSources(const QVSourceList& sources, bool needDelegate)
{
    trackView_->addSources(sources);
    trackIndexView_->addSources(sources);
    // Both views are changed first, so the delegate is called on a panel that already has the
    // edit. Without needDelegate the change goes unreported, here and in the four edits below.
    if (needDelegate && delegate_) delegate_->editTrackViewAddSources(this, sources);
}

void QVEditTrackView::deleteSources(const QVSourceList& sources, bool needDelegate)
{
    // A user's delete keeps the clips of locked tracks (the edit manager refuses them too).
    QVSourceList removable;
    const auto manager = QVProjectEditManager::projectEditManager();
    for (const auto& source : sources)
        if (source && (!needDelegate || !manager->isSourceLocked(*source))) removable.append(source);
    // Of three clips with one locked, a reported delete takes two and an unreported one all three.
    // Null entries are dropped either way, and when nothing is left the delegate is not called.
    if (removable.isEmpty()) return;
    trackView_->deleteSources(removable);
    trackIndexView_->deleteSources(removable);
    if (needDelegate && delegate_) delegate_->editTrackViewDeleteSources(this, removable);
}

void QVEditTrackView::addTracks(const QVTrackList& tracks, bool needDelegate)
{
    trackView_->addTracks(tracks);
    trackIndexView_->addTracks(tracks);
    if (needDelegate && delegate_) delegate_->editTrackViewAddTracks(this, tracks);
}

void QVEditTrackView::deleteTracks(const QVTrackList& tracks, bool needDelegate)
{
    trackView_->deleteTracks(tracks);
    trackIndexView_->deleteTracks(tracks);
    if (needDelegate && delegate_) delegate_->editTrackViewDeleteTracks(this, tracks);
}

void QVEditTrackView::moveTrackIndex(qint64 from, qint64 to, bool needDelegate)
{
    trackIndexView_->moveTrackIndex(from, to);
    trackView_->moveTrackIndex(from, to);
    if (needDelegate && delegate_) delegate_->editTrackViewMoveTrackIndex(this, from, to);
}

void QVEditTrackView::updateSources(const QVSourceList& sources)
{
    trackIndexView_->updateSources(sources);
    trackView_->updateSources(sources);
}

void QVEditTrackView::selectedSources(const QVSourceList& sources)
{
    trackView_->selectSources(sources);
    trackIndexView_->selectSources(sources);
}

// Contextual menus.

void QVEditTrackView::showSourceViewMenuWithSource(const std::shared_ptr<QVSource>& source, const QMouseEvent& event)
{
    // The menu's answer may come after the panel is destroyed, so the callback checks the watch
    // before it uses this.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QVProjectEditMenus::showSourceViewMenuWithSource(
        source, eventInView(event, *this), this,
        [this, alive](bool, const std::shared_ptr<QVSource>& chosen, qint64 code, const std::shared_ptr<const QMouseEvent>&) {
            if (!alive.expired()) sourceMenuDidChoose(chosen, code);
        });
}

void QVEditTrackView::showTrackCellMenuWithTrack(const std::shared_ptr<QVTrackItem>& track, const QMouseEvent& event,
                                                 bool isTrackView)
{
    // The callback holds the clicked track as well as the one the menu returns, because adding
    // uses the returned item while moving and deleting use the clicked one.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QVProjectEditMenus::showTrackCellMenuWithTrackItem(
        track, eventInView(event, *this), isTrackView, {}, this,
        [this, alive, track](bool, const std::shared_ptr<QVTrackItem>& item, qint64 code,
                      const std::shared_ptr<const QMouseEvent>&) {
            if (!alive.expired()) trackMenuDidChoose(track, item, code);
        });
}

void QVEditTrackView::sourceMenuDidChoose(const std::shared_ptr<QVSource>& source, qint64 code)
{
    // Delete is carried out here as a reported edit, which spares locked clips; the delegate hears
    // of it as a deletion, not as a menu choice. Code 0 and a missing clip do nothing.
    if (code == QVProjectEditManager::kSourceMenuDelete && source) deleteSources({source}, true);
    else if (code != 0 && source && delegate_) delegate_->editTrackViewSourceMenuDidChoose(this, source, code);
}

void QVEditTrackView::trackMenuDidChoose(const std::shared_ptr<QVTrackItem>& menuTrack,
                                         const std::shared_ptr<QVTrackItem>& trackItem, qint64 code)
{
    switch (code) {
    case QVProjectEditManager::kAddAbove:
    case QVProjectEditManager::kAddBelow:
        if (trackItem) addTracks({trackItem}, true);
        break;
    case QVProjectEditManager::kMoveUp:
        // Up means a higher index: a track at 1 goes to 2, and moving down takes it to 0.
        if (menuTrack) moveTrackIndex(menuTrack->trackIndex(), menuTrack->trackIndex() + 1, true);
        break;
    case QVProjectEditManager::kMoveDown:
        if (menuTrack) moveTrackIndex(menuTrack->trackIndex(), menuTrack->trackIndex() - 1, true);
        break;
    case QVProjectEditManager::kDeleteTrack:
        if (menuTrack) deleteTracks({menuTrack}, true);
        break;
    default:
        break;
    }
}

// The track view's reports.

void QVEditTrackView::trackViewDidScroll(QVTrackView*, QWidget*, const QPointF&)
{
    // The user's scroll of the tracks moves the other parts through the offset report below, as every other
    // scroll of the tracks does; the header column's comes through its own report.
}

void QVEditTrackView::trackViewDidChangeContentOffset(QVTrackView*, const QPointF& contentOffset)
{
    // One scroll position: the header column, the ruler and the needle follow the tracks whoever moved them.
    trackIndexView_->scrollPoint(QPointF(0, contentOffset.y()));
    timelineScrollView_->horizontalScrollBar()->setValue(static_cast<int>(std::lround(contentOffset.x())));
    ruler_->refresh();
    // Must follow the scroll bar's new value, since the needle's place is worked out from
    // visibleX().
    updateTimeCursorViewWithTime(currentTime_);
}

void QVEditTrackView::trackViewDidSelectTracks(QVTrackView*, const QVTrackList& tracks)
{
    trackIndexView_->selectTracks(tracks);
    if (delegate_) delegate_->editTrackViewDidSelectTracks(this, tracks);
}

void QVEditTrackView::trackViewDidSelectSources(QVTrackView*, const QVSourceList& sources)
{
    // Selecting clips clears the column's track selection, so it does not go on showing tracks as
    // selected.
    trackIndexView_->selectTracks({});
    if (delegate_) delegate_->editTrackViewDidSelectSources(this, sources);
}

void QVEditTrackView::trackViewSourceMove(QVTrackView*, const std::shared_ptr<QVSource>& source,
                                          const QVSourceList& multiSources, double startTime, qint64 trackIndex,
                                          qint64 toTrackIndex, qint64 state)
{
    if (delegate_)
        delegate_->editTrackViewSourceMove(this, source, multiSources, startTime, trackIndex, toTrackIndex, state);
}

void QVEditTrackView::trackViewSourceTrim(QVTrackView*, const std::shared_ptr<QVSource>& source, double startTime,
                                          double trimTime, double duration, qint64 state)
{
    if (delegate_) delegate_->editTrackViewSourceTrim(this, source, startTime, trimTime, duration, state);
}

void QVEditTrackView::trackViewRightMouseDownWithTrackItem(QVTrackView*, const std::shared_ptr<QVTrackItem>& track,
                                                           const QMouseEvent& event)
{
    showTrackCellMenuWithTrack(track, event, true);
}

void QVEditTrackView::trackViewRightMouseDownWithSource(QVTrackView*, const std::shared_ptr<QVSource>& source,
                                                        const QMouseEvent& event)
{
    showSourceViewMenuWithSource(source, event);
}

// The header column's reports.

void QVEditTrackView::trackIndexViewDidScroll(QVTrackIndexView*, QWidget* scrollView, const QPointF& contentOffset)
{
    // Reports about another scroll view are ignored.
    if (scrollView != trackIndexView_->tableView()->scrollView()) return;
    // The column only scrolls up and down: the tracks keep their horizontal place.
    trackView_->scrollPoint(QPointF(trackView_->contentOffset().x(), contentOffset.y()));
}

void QVEditTrackView::trackIndexViewDidSelectTracks(QVTrackIndexView*, const QVTrackList& tracks)
{
    trackView_->selectTracks(tracks);
}

void QVEditTrackView::trackIndexViewMoveTrackIndex(QVTrackIndexView*, qint64 from, qint64 to, qint64 state)
{
    // The tracks follow the move at each reported state, but the delegate hears of it only at
    // state 3; steps with another state go unreported.
    trackView_->moveTrackIndex(from, to, state);
    if (state == 3 && delegate_) delegate_->editTrackViewMoveTrackIndex(this, from, to);
}

void QVEditTrackView::trackIndexViewRightMouseDownWithTrackItem(QVTrackIndexView*,
                                                                const std::shared_ptr<QVTrackItem>& track,
                                                                const QMouseEvent& event)
{
    showTrackCellMenuWithTrack(track, event, false);
}

void QVEditTrackView::trackIndexViewDidChangedTrackVisible(QVTrackIndexView*,
                                                           const std::shared_ptr<QVTrackItem>& track, bool isVisible)
{
    // The delegate goes first, so a change it makes to the track is there when the tracks are
    // updated; mute and lock below keep this order.
    if (delegate_) delegate_->editTrackViewDidChangedTrackVisible(this, track, isVisible);
    trackView_->updateTracks({track});
}

void QVEditTrackView::trackIndexViewDidChangedTrackMute(QVTrackIndexView*, const std::shared_ptr<QVTrackItem>& track,
                                                        bool isMute)
{
    if (delegate_) delegate_->editTrackViewDidChangedTrackMute(this, track, isMute);
    trackView_->updateTracks({track});
}

void QVEditTrackView::trackIndexViewDidChangedTrackLock(QVTrackIndexView*, const std::shared_ptr<QVTrackItem>& track,
                                                        bool isLock)
{
    if (delegate_) delegate_->editTrackViewDidChangedTrackLock(this, track, isLock);
    trackView_->updateTracks({track});
}

// Widget plumbing.

void QVEditTrackView::layoutParts()
{
    const int w = width();
    const int h = height();
    const int axis = static_cast<int>(kTimeAxisOrigin);
    const int ruler = static_cast<int>(kRulerHeight);
    timelineContentView_->setGeometry(axis, 0, std::max(0, w - axis), ruler);
    // Placed inside the content view, so its x starts at 0 although it lies axis pixels into the
    // panel. The max() calls keep widths from turning negative in a panel narrower than the
    // column.
    timelineScrollView_->setGeometry(0, 0, std::max(0, w - axis), ruler);
    lineView_->setGeometry(0, ruler - 1, w, 1);
    const QScrollBar* bar = trackView_->tableView()->scrollView()->horizontalScrollBar();
    // The bar takes height only while there is something to scroll; the column is shortened by
    // that much so both show the same rows.
    const int below = bar->maximum() > 0 ? bar->sizeHint().height() : 0;
    trackIndexView_->setGeometry(0, ruler, axis, std::max(0, h - ruler - below));
    trackView_->setGeometry(axis, ruler, std::max(0, w - axis), std::max(0, h - ruler));
    placeNeedle(needleX_);
}

void QVEditTrackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
    if (ruler_) {
        updateScrollViewDocumentViewFrame();
        // Repeated here because the call above returns early when the width is unchanged, and the
        // visible strip or the needle's place may still differ.
        ruler_->refresh();
        updateTimeCursorViewWithTime(currentTime_);
    }
}

void QVEditTrackView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void QVEditTrackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // Painted beneath the child widgets, so it shows only where none of them covers it.
    p.fillPath(path, QVColorConfig::config().trackBG2());
}
