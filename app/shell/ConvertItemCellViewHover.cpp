// The conversion row's mouse behaviour: hover colour, remove button, and the live preview of the task's
// project over the thumbnail, made late, rate-limited and dropped early.
#include "shell/ConvertItemCellView.h"

#include <cmath>

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "app/player/QVPlayerPreviewView.h"
#include "controls/services/TimeMarker.h"
#include "controls/widgets/LayerBackedView.h"
#include "model/QVProject.h"
#include "shell/ConvertItemScheduler.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/VideoParams.h"

namespace {

// Open when the program starts; closed for a second after a row schedules a load from a move. All rows.
bool& gateOpen()
{
    // Handed out by reference, so the rows read and set one flag; a load scheduled by one row's
    // move holds back the others too.
    static bool open = true;
    return open;
}

bool paramsAreEditing()
{
    return ConvertDataManager::defaultManager().parmasAreEditing;
}

} // namespace

bool ConvertItemCellView::previewGateOpen()
{
    return gateOpen();
}

QVPlayerPreviewView* ConvertItemCellView::editProjectView() const
{
    return editProjectView_;
}

bool ConvertItemCellView::isAudioSource() const
{
    // Without a task or input parameters the row counts as not audio, so hovering takes the
    // preview path and loadPreView turns it away.
    if (!convertTask_ || !convertTask_->inputParams) return false;
    return ConvertItemCellRules::isAudioFormatName(convertTask_->inputParams->formatType.value_or(QString()));
}

bool ConvertItemCellView::overThumbnail(const QPointF& p) const
{
    // The pointer is in the row's coordinates and geometry() in those of the thumbnail area's
    // parent, so the test needs that parent to start at the row's origin.
    return QRectF(videoBGView_->geometry()).contains(p);
}

// The block needs its own id, known only once schedule has returned, so both share it through a
// pointer filled in afterwards. This relies on the scheduler never running a block inside
// schedule.
void ConvertItemCellView::schedulePreviewLoad()
{
    // Each call adds a delayed load, as a delayed perform would; the first to run makes the preview.
    auto id = std::make_shared<quint64>(0);
    *id = ConvertItemScheduler::shared().schedule(kPreviewLoadDelay, [this, id, alive = lifetime_.watch()] {
        // The scheduler outlives the rows, so the block must not touch the row's members before
        // this check.
        if (alive.expired()) return;
        loadTimers_.removeAll(*id);
        loadPreView();
    });
    loadTimers_.append(*id);
}

void ConvertItemCellView::cancelPreviewLoad()
{
    for (quint64 id : loadTimers_) ConvertItemScheduler::shared().cancel(id);
    loadTimers_.clear();
}

void ConvertItemCellView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (paramsAreEditing() || disableMouseAction_) return;
    contendView_->setBackgroundColor(ConvertItemCellRules::hoverColor());
    closeConvertBtn_->setVisible(!convertTask_ || convertTask_->status != ConvertTask::kConverting);
    // This load bypasses the gate, so a move soon after can schedule a second one; whichever runs
    // later finds the preview made and returns.
    if (!isAudioSource() && overThumbnail(event->position())) schedulePreviewLoad();
}

void ConvertItemCellView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // While parameters are edited, pending loads are dropped but a preview already made stays.
    if (paramsAreEditing()) {
        cancelPreviewLoad();
        return;
    }
    const QPointF p = event->position();
    const bool over = overThumbnail(p);
    if (over) {
        if (isAudioSource()) {
            thumbImgBtn_->show();
            return;
        }
        thumbImgBtn_->hide();
        videoPreMarkView_->show();
        // A move at 0 s closes the gate, the load runs at 0.25 s and the gate reopens at 1 s. The
        // reopening is kept out of loadTimers_ and captures nothing: cancelled with the loads or
        // tied to this row, it could leave the gate shut for every row.
        if (!editProjectView_ && gateOpen()) {
            gateOpen() = false;
            schedulePreviewLoad();
            ConvertItemScheduler::shared().schedule(kPreviewGateSeconds, [] { gateOpen() = true; });
        }
    } else {
        thumbImgBtn_->show();
        videoPreMarkView_->hide();
        cancelPreviewLoad();
        removePreView();
    }
    if (disableMouseAction_) return;
    if (convertTask_ && convertTask_->status == ConvertTask::kConverting) {
        closeConvertBtn_->hide();
        return;
    }
    closeConvertBtn_->show();
    if (editProjectView_ && over) {
        scrubTo(p);
    } else if (editProjectView_) {
        removePreView();
        videoPreMarkView_->hide();
    }
}

// Maps the pointer's place across the thumbnail to a time: at x 50 of width 200, a 60 s project
// seeks to 15 s. Without a project or width the time is 0.
void ConvertItemCellView::scrubTo(const QPointF& p)
{
    TimeMarker& marks = TimeMarker::shareTimeMarker();
    const QString key = QString::fromLatin1(kPreviewMarkKey);
    // A move that comes too soon returns before the mark is placed, so mark and seek change
    // together.
    if (marks.timeIntervalSinceLastMark(key) < kScrubInterval) return;
    marks.markWithKey(key);
    const double x = p.x() - videoBGView_->x();
    const double width = videoBGView_->width();
    const std::shared_ptr<QVProject> project = editProjectView_->project();
    const double duration = project ? project->duration() : 0;
    const double time = width > 0 ? x / width * duration : 0;
    editProjectView_->seekToTime(time, 2);
    previewSeeks_.append({time, 2});
    const int markWidth = videoPreMarkView_->width();
    // Centres the mark on the pointer: at x 50 a mark 4 wide starts at 48.
    videoPreMarkView_->setGeometry(static_cast<int>(std::lround(x - markWidth / 2.0)), 0, markWidth,
                                   videoPreMarkView_->height());
    // The mark stays hidden while the preview stands within 0.1 s of the start.
    videoPreMarkView_->setVisible(std::fabs(editProjectView_->currentTime()) > 0.1);
}

void ConvertItemCellView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (paramsAreEditing() || disableMouseAction_) return;
    // Only a watermark still inside this row's thumbnail is deleted; one that has since moved to
    // another parent is left alone.
    if (watermarkView_ && watermarkView_->parentWidget() == videoBGView_) {
        watermarkView_->setParent(nullptr);
        watermarkView_->deleteLater();
        watermarkView_ = nullptr;
    }
    contendView_->setBackgroundColor(ConvertItemCellRules::rowColor(rowIndex_));
    closeConvertBtn_->hide();
    thumbImgBtn_->show();
    videoPreMarkView_->hide();
    cancelPreviewLoad();
    removePreView();
}

void ConvertItemCellView::loadPreView()
{
    // A task still being prepared has no project yet: there is nothing to preview.
    if (editProjectView_ || !convertTask_ || !convertTask_->project) return;
    auto* preview = new QVPlayerPreviewView(videoBGView_);
    // Kept in the member from here on, which makes a second delayed load return early.
    editProjectView_ = preview;
    // Five pixels wider on each side: a thumbnail 200 wide gets a preview of 210 from -5, and the
    // parent clips the excess.
    preview->setGeometry(-5, 0, videoBGView_->width() + 10, videoBGView_->height());
    preview->setProject(convertTask_->project);
    preview->setEditHandleModelState(0);
    // Shown only: the pointer keeps scrubbing through the row.
    preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* child : preview->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Stacking works between siblings only; it keeps the position mark drawn above the preview.
    preview->stackUnder(videoPreMarkView_);
    preview->show();
    resetEditViewScaleWithProject(project_);
    preview->updatePreviewWithPositionType(2);
    preview->seekToTime(0.2, 3);
    previewSeeks_.append({0.2, 3});
}

// The member is cleared first, so the row at once counts as having no preview. Deletion waits for
// the event loop, since events for the widget may still be in progress.
void ConvertItemCellView::removePreView()
{
    if (!editProjectView_) return;
    QVPlayerPreviewView* preview = editProjectView_;
    editProjectView_ = nullptr;
    preview->hide();
    preview->setParent(nullptr);
    preview->deleteLater();
}
