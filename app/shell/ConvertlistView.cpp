/*
 * Shows the conversion queue as a scrolling list of rows and carries out what the rows, the
 * context menu and drags ask for. reloadRows() copies the queue's tasks into convertTasks_ and
 * posts one pass, in which reloadTable() matches rows to tasks and places them. As convertTasks_
 * is a copy, a change to the queue shows up after reloadData(). Row requests come in through the
 * delegate methods, change the queue and then refresh one row or the whole list. Adding files,
 * editing and error messages are left to the owner through handles that may be unset.
 */
#include "shell/ConvertlistView.h"

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <utility>

#include "controls/services/IVGCD.h"
#include "controls/services/LocalizedText.h"
#include "controls/widgets/AccessibleControl.h"
#include "shell/ConvertItemCellView.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/VideoParams.h"

namespace {

using app_detail::localized;

} // namespace

ConvertlistView::ConvertlistView(QWidget* parent) : ConvertlistView(ConvertDataManager::defaultManager(), parent) {}

// loadMenu() has to be part of construction: it makes menu_, which the context menu slot and
// hiddenMenu() use without a null test.
ConvertlistView::ConvertlistView(ConvertDataManager& queue, QWidget* parent)
    : QWidget(parent), queue_(queue), catalogue_(ConvertListRules::Catalogue::fromConvertManager())
{
    build();
    reloadData();
    addNotification();
    loadMenu();
}

// The observers capture this view without a lifetime watch, so they have to be removed before it
// goes.
ConvertlistView::~ConvertlistView()
{
    for (const auto& t : tokens_) NotificationCenter::defaultCenter().removeObserver(t);
}

void ConvertlistView::build()
{
    contendView_ = new QWidget(this);
    // Without this a plain child widget would not paint the palette's window colour set below.
    contendView_->setAutoFillBackground(true);
    QPalette p = contendView_->palette();
    p.setColor(QPalette::Window, QColor(41, 39, 46));
    contendView_->setPalette(p);
    contendView_->setContextMenuPolicy(Qt::CustomContextMenu);
    // menu_ is read when the signal fires, so it may still be null while build() connects this.
    // The point is relative to contendView_ and popup() wants screen coordinates.
    connect(contendView_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(contendView_->mapToGlobal(at)); });

    emptyInfoView_ = new QWidget(contendView_);
    eAddBGView_ = new QPushButton(localized("Add Files"), emptyInfoView_);
    eAddBGView_->setCursor(Qt::PointingHandCursor);
    eAddBGView_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0DD4C3; color: white; border-radius: 4px; font: bold 14px; padding: 0 16px; }"));
    connect(eAddBGView_, &QPushButton::clicked, this, [this] { importFiles(); });
    dragTitleLbl_ = new QLabel(localized("Drag Files Here or Tap Add Files to Start Conversion."), emptyInfoView_);
    dragTitleLbl_->setAlignment(Qt::AlignCenter);
    dragTitleLbl_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.6); font-size: 14px;"));

    filelistView_ = new QScrollArea(contendView_);
    filelistView_->setFrameShape(QFrame::NoFrame);
    filelistView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filelistView_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    tableView_ = new QWidget;
    AccessibleControl::markAsList(tableView_, localized("Conversions"), true);
    filelistView_->setWidget(tableView_);
    // reloadTable() sets the table's size from the number of tasks, so the scroll area must not
    // stretch it.
    filelistView_->setWidgetResizable(false);
    // Stays hidden until updateVisibility() finds tasks to show.
    filelistView_->hide();

    // A child of this view made after contendView_, so it lies on top of the list; mouse events
    // pass through it to the rows.
    dragPopView_ = new QWidget(this);
    dragPopView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragPopView_->setObjectName(QStringLiteral("dragPopView"));
    dragPopView_->setStyleSheet(
        QStringLiteral("#dragPopView { background: rgba(19,140,251,0.2); border: 5px solid #0DD4C3; }"));
    dragPopView_->setAttribute(Qt::WA_StyledBackground);
    dragPopView_->hide();
}

QWidget* ConvertlistView::filelistView() const
{
    return filelistView_;
}

void ConvertlistView::resizeEvent(QResizeEvent*)
{
    contendView_->setGeometry(rect());
    emptyInfoView_->setGeometry(rect());
    const int w = width();
    // The button is at least 160 by 40 and grows with a longer translated caption.
    const QSize b = eAddBGView_->sizeHint().expandedTo(QSize(160, 40));
    // In a view of 600 by 400 with a button of 160 by 40, the button starts at 220, 152 and the
    // caption at height 208, which leaves 8 on each side of the middle.
    eAddBGView_->setGeometry((w - b.width()) / 2, height() / 2 - b.height() - 8, b.width(), b.height());
    dragTitleLbl_->setGeometry(10, height() / 2 + 8, w - 20, 24);
    filelistView_->setGeometry(rect());
    dragPopView_->setGeometry(rect());
    // The row width and the set of rows near the viewport both depend on the size, so the table is
    // laid out again at once.
    reloadTable();
}

void ConvertlistView::addNotification()
{
    auto& nc = NotificationCenter::defaultCenter();
    // Wraps an action that needs no notification data as an observer and keeps its token for the
    // destructor.
    const auto on = [&](const char* name, std::function<void()> f) {
        tokens_.append(nc.addObserver(QString::fromLatin1(name), nullptr, nullptr,
                                      [f = std::move(f)](const Notification&) { f(); }));
    };
    // Both import notifications read the queue instead of trusting their own name. hover() uses
    // the result to decide whether files may be dropped.
    on("kEnableImprotUpdateNotificationKey", [this] { isOpenImportFile_ = queue_.convertFinish(); });
    on("kDisEnableImprotUpdateNotificationKey", [this] { isOpenImportFile_ = queue_.convertFinish(); });
    on("kCellHighLightedUpdateNotificationKey", [this] { disSubMenu_ = false; });
    on("kCellHighLightedNoUpdateNotificationKey", [this] { disSubMenu_ = true; });
    on("kEnableImprotProgressUpdateNotificationKey", [this] { showMenu(); });
    on("kDisEnableImprotProgressUpdateNotificationKey", [this] { hiddenMenu(); });
    // The rows are switched through cellPool_, and loadMenu() leaves the context menu empty while
    // the queue says it is combining.
    on("kCombiningNotificationKey", [this] {
        for (auto* row : std::as_const(cellPool_)) row->setDisableMenu(true);
        loadMenu();
    });
    on("kNotCombiningNotificationKey", [this] {
        for (auto* row : std::as_const(cellPool_)) row->setDisableMenu(false);
        loadMenu();
    });
    on(kConvertingFilesChangedNotification, [this] { reloadData(); });
}

void ConvertlistView::registerConvertVideoForDraggedTypes()
{
    setAcceptDrops(true);
}

void ConvertlistView::cancelRegisterDraggedTypes()
{
    setAcceptDrops(false);
}

// ---- reload

void ConvertlistView::reloadData()
{
    // Asks the next reloadTable() to show kept rows again as well. reloadRows() alone would match
    // rows to tasks but leave their contents.
    refreshRows_ = true;
    reloadRows();
}

void ConvertlistView::reloadRows()
{
    // Copied on every call, even when a pass is already waiting, so that pass works with the
    // latest list.
    convertTasks_ = queue_.convertTasks;
    // Emptied here and filled again by reloadTable() with the rows it keeps or makes.
    cellPool_.clear();
    // Reloads asked for before the table work runs are done by one pass.
    if (reloadPending_) return;
    reloadPending_ = true;
    IVGCD::asyncRunInMainThreadWithBlock([this, alive = lifetime_.watch()] {
        if (alive.expired()) return;
        // Cleared before the table work, so a reload asked for during it posts a new pass instead
        // of being lost.
        reloadPending_ = false;
        updateVisibility(); // lays the table out
    });
}

void ConvertlistView::reloadDataWithConvertTask(const std::shared_ptr<ConvertTask>& task)
{
    // A task that is not in the copied list cannot have a row to refresh, so the whole list is
    // read again.
    if (!convertTasks_.contains(task)) {
        reloadData();
        return;
    }
    IVGCD::asyncRunInMainThreadWithBlock([this, task, alive = lifetime_.watch()] {
        if (alive.expired()) return;
        // Tested a second time because the list may have changed between posting and running.
        if (convertTasks_.contains(task))
            rowReload(task);
        else
            reloadData();
        updateVisibility();
    });
}

void ConvertlistView::rowReload(const std::shared_ptr<ConvertTask>& task)
{
    const qsizetype i = convertTasks_.indexOf(task);
    if (i < 0) {
        reloadData();
        return;
    }
    // rows_ is filled by reloadTable() and can be shorter than convertTasks_ for a while after
    // reloadRows(). A task without a row yet gets its contents when the row is made.
    if (i < rows_.size()) {
        rows_[i]->setConvertTask(task);
        rows_[i]->refreshView();
    }
}

void ConvertlistView::reloadTable()
{
    // Rows follow convertTasks_; a task keeps its row wherever it moves (new tasks come in at the top), and
    // after reloadData every kept row is shown again from its task, whose facts may have arrived meanwhile.
    const bool refresh = std::exchange(refreshRows_, false);
    // Pointers in a set make the membership test below quick, instead of searching the list once
    // for each row.
    QSet<const ConvertTask*> listed;
    listed.reserve(convertTasks_.size());
    for (const auto& task : std::as_const(convertTasks_)) listed.insert(task.get());
    QHash<const ConvertTask*, ConvertItemCellView*> byTask;
    for (ConvertItemCellView* row : std::as_const(rows_)) {
        const ConvertTask* task = row->convertTask().get();
        // A row is kept if its task is still listed and no earlier row has claimed that task. A
        // row whose task was set to null, as after a removal, fails the first test and is
        // released.
        if (task && !byTask.contains(task) && listed.contains(task)) {
            byTask.insert(task, row);
            continue;
        }
        cellPool_.remove(row);
        // The pending press must not go on pointing at a row that is about to be deleted.
        if (pressRow_ == row) pressRow_ = nullptr;
        row->hide();
        // Deletion waits for the event loop, since one of the row's own handlers may still be
        // running further up the call stack.
        row->deleteLater();
    }
    // Room for the scroll bar is taken off only when the rows do not fit. With rows 100 high in a
    // 600-high view, six tasks use the full width and seven (700) lose the bar's width.
    const bool scrolls = convertTasks_.size() * kRowHeight > filelistView_->height();
    const int w = std::max(0, filelistView_->width() - (scrolls ? filelistView_->verticalScrollBar()->sizeHint().width() : 0));
    QList<ConvertItemCellView*> rows;
    rows.reserve(convertTasks_.size());
    for (qsizetype i = 0; i < convertTasks_.size(); ++i) {
        // take() removes the entry, so one row can never be given to two places in the list.
        ConvertItemCellView* row = byTask.take(convertTasks_[i].get());
        if (!row) {
            row = new ConvertItemCellView(tableView_);
            // The filter sees the row's mouse events first, which is how eventFilter() notices the
            // start of a row drag.
            row->installEventFilter(this);
            row->setDelegate(this);
            row->setConvertTask(convertTasks_[i]);
        } else if (refresh && !row->showsTaskAsItIs()) {
            // Only the rows whose task changed are shown again.
            row->setConvertTask(convertTasks_[i]);
        }
        rows.append(row);
        cellPool_.insert(row);
    }
    rows_ = std::move(rows);
    // Kept in a member because placeRow() also runs in later turns, after this function has ended.
    rowWidth_ = w;
    tableView_->resize(w, int(convertTasks_.size() * kRowHeight));

    // A task that comes in at the top moves every row down a place. The rows seen now or within a screen of
    // it (where they are or where they go) are placed at once; the others, a chunk a turn after this one.
    const int top = filelistView_->verticalScrollBar()->value();
    const int screen = std::max(filelistView_->viewport()->height(), int(kRowHeight));
    // Takes a row's top edge and reaches one screen above and below the visible part. With a
    // scroll value of 1000, a screen of 600 and rows 100 high, tops between 300 and 2200 count as
    // near.
    const auto near = [&](int y) { return y + kRowHeight > top - screen && y < top + 2 * screen; };
    bool later = false;
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        ConvertItemCellView* row = rows_[i];
        if (near(int(i * kRowHeight)) || (!row->isHidden() && near(row->y())))
            placeRow(i);
        else
            later = true;
    }
    // The number grows on every reload, even when no row is left over, so chunks posted by an
    // earlier pass see that they are out of date and stop.
    const quint64 pass = ++placementPass_;
    // Starts again at row 0, so rows already placed are placed once more; that repeats the same
    // index and geometry.
    if (later) placeRowsLater(pass, 0);
}

// Needs i to be inside rows_ and rowWidth_ to be current. show() is needed because a child added
// to a visible parent stays hidden until it is asked for.
void ConvertlistView::placeRow(qsizetype i)
{
    ConvertItemCellView* row = rows_[i];
    row->setRowIndex(i);
    row->setGeometry(0, int(i * kRowHeight), rowWidth_, int(kRowHeight));
    row->show();
}

void ConvertlistView::placeRowsLater(quint64 pass, qsizetype from)
{
    IVGCD::asyncRunInMainThreadWithBlock([this, pass, from, alive = lifetime_.watch()] {
        // A later reload placed the rows anew.
        if (alive.expired() || pass != placementPass_) return;
        // The last chunk is cut at the end of the list: with 50 rows and 20 a turn, the chunks are
        // 0 to 19, 20 to 39 and 40 to 49.
        const qsizetype end = std::min(rows_.size(), from + kRowsPlacedPerTurn);
        for (qsizetype i = from; i < end; ++i) placeRow(i);
        // Posting the next chunk instead of looping lets input and painting run in between.
        if (end < rows_.size()) placeRowsLater(pass, end);
    });
}

void ConvertlistView::updateVisibility()
{
    // The hint and the list swap places: exactly one of them is shown, depending on whether there
    // are tasks.
    emptyInfoView_->setHidden(!convertTasks_.isEmpty());
    filelistView_->setHidden(convertTasks_.isEmpty());
    reloadTable();
}

void ConvertlistView::setDisableMenu(bool disable)
{
    // Remembered, so later loadMenu() calls caused by notifications keep the menu empty until this
    // is turned off.
    disableMenu_ = disable;
    for (auto* row : std::as_const(cellPool_)) row->setDisableMenu(disable);
    loadMenu();
}

// ---- menu

void ConvertlistView::loadMenu()
{
    if (!menu_) {
        // Made once and then refilled, so the aboutToShow connection is not added a second time.
        menu_ = new QMenu(this);
        // The enabling follows the queue when the menu opens.
        connect(menu_, &QMenu::aboutToShow, this, [this] { refreshMenuEnabling(); });
    }
    // clear() deletes the actions the menu owns, so both pointers are reset before anything can
    // use them again.
    menu_->clear();
    addFilesAction_ = nullptr;
    clearAllAction_ = nullptr;
    if (disableMenu_ || queue_.iscombining) return;
    QList<qint32> statuses;
    for (const auto& t : queue_.convertTasks) statuses.append(t->status);
    addFilesAction_ = menu_->addAction(localized("Add Files"));
    clearAllAction_ = menu_->addAction(localized("Clear All"));
    connect(addFilesAction_, &QAction::triggered, this, [this] { importFiles(); });
    connect(clearAllAction_, &QAction::triggered, this, [this] { removeAll(); });
    refreshMenuEnabling();
}

void ConvertlistView::refreshMenuEnabling()
{
    // The two actions are set and cleared together, so testing one covers both.
    if (!addFilesAction_) return;
    QList<qint32> statuses;
    for (const auto& t : queue_.convertTasks) statuses.append(t->status);
    addFilesAction_->setEnabled(ConvertListRules::addFilesEnabled(statuses));
    clearAllAction_->setEnabled(ConvertListRules::clearAllEnabled(statuses));
}

void ConvertlistView::showMenu()
{
    IVGCD::asyncRunInMainThreadWithBlock([this, alive = lifetime_.watch()] {
        if (!alive.expired()) loadMenu();
    });
}

void ConvertlistView::hiddenMenu()
{
    IVGCD::asyncRunInMainThreadWithBlock([this, alive = lifetime_.watch()] {
        if (alive.expired()) return;
        // The menu itself is kept; a later loadMenu() puts the actions back.
        menu_->clear();
        addFilesAction_ = nullptr;
        clearAllAction_ = nullptr;
    });
}

void ConvertlistView::importFiles()
{
    if (importClickHandle) importClickHandle();
}

void ConvertlistView::removeAll()
{
    // No row is involved, and the method does not use its argument. It asks the user before
    // anything is removed.
    convertItemNeedRemoveAll(nullptr);
}

// ---- row requests

bool ConvertlistView::unusable(const ConvertTask& task, bool projectCounts) const
{
    // A task that reports it cannot be converted is unusable whatever its files look like.
    if (!task.canConvert()) return true;
    // The path in the input parameters comes first; the task's own path is used when there are no
    // parameters or they hold no path.
    const QString path = task.inputParams && task.inputParams->filePath ? *task.inputParams->filePath : task.filePath;
    if (QFileInfo::exists(path)) return false;
    // The file is missing at this point. A task with a project still passes if the caller lets
    // projects count, as convertItem() does and convertItemDidEdit() does not.
    return !(projectCounts && task.project);
}

void ConvertlistView::convertItem(ConvertItemCellView* item, qint32 status)
{
    if (!item || !item->convertTask()) return;
    // Holds its own reference, so the task stays alive even if the queue or the row lets go of it
    // during the calls below.
    const std::shared_ptr<ConvertTask> task = item->convertTask();
    if (unusable(*task, true)) {
        if (errorAlertHandle) errorAlertHandle();
        reloadData();
        return;
    }
    // Acts on the status the row passed in, not on the task's current one.
    switch (status) {
    case ConvertTask::kReady:
    case ConvertTask::kFailed:
        // Starting needs an output location that exists on disk; otherwise alert_ is shown and the
        // task is left as it was.
        if (queue_.goableOutputParams && QFileInfo::exists(queue_.goableOutputParams->filePath.value_or(QString()))) {
            queue_.startConvertWithTask(task);
            rowReload(task);
        } else {
            alert_.show(queue_);
        }
        return;
    case ConvertTask::kWaiting:
    case ConvertTask::kConverting:
        queue_.cancelConvertWithTask(task);
        rowReload(task);
        return;
    case ConvertTask::kFinished: {
        const QString out = task->outputParams ? task->outputParams->filePath.value_or(QString()) : QString();
        if (!out.isEmpty() && QFileInfo::exists(out)) {
            ShellPrompts::reveal(out);
            rowReload(task);
        } else {
            didConvert_ = true;
            // Drops the part after the last slash, so for a missing /media/out/clip.mp4 the folder
            // /media/out is shown instead.
            ShellPrompts::reveal(out.section(QLatin1Char('/'), 0, -2));
        }
        return;
    }
    default:
        rowReload(task);
    }
}

void ConvertlistView::convertItemDidEdit(ConvertItemCellView* item)
{
    if (!item || !item->convertTask()) return;
    // Passing false means the source file itself has to exist, even if the task has a project.
    if (unusable(*item->convertTask(), false)) {
        if (errorAlertHandle) errorAlertHandle();
        reloadData();
        return;
    }
    if (editParamsHandle) editParamsHandle(this, item->convertTask());
}

void ConvertlistView::convertItemDidRemove(ConvertItemCellView* item)
{
    if (!item || !item->convertTask()) return;
    const std::shared_ptr<ConvertTask> task = item->convertTask();
    // A waiting task is cancelled before it is removed from the queue.
    if (task->status == ConvertTask::kWaiting) queue_.cancelConvertWithTask(task);
    queue_.removeTask(task);
    // With no task the row is released by the next reloadTable(), and any further request from it
    // stops at the null test.
    item->setConvertTask(nullptr);
    reloadData();
    if (removeTaskHandle) removeTaskHandle();
}

void ConvertlistView::convertItemNeedRemoveAll(ConvertItemCellView*)
{
    // The answer comes through a callback, perhaps after this list is gone, so the watch is taken
    // before asking.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    ShellPrompts::ask(this, localized("Note"), localized("Do you want to remove all converting tasks?"),
                      {localized("Clear All"), localized("Cancel")}, [this, alive](int button) {
                          // Buttons are numbered in the order given: 0 is Clear All, and any other
                          // answer leaves the queue alone.
                          if (alive.expired() || button != 0) return;
                          // A copy is walked because removeTask() works on the queue's own list
                          // during the loop.
                          const auto tasks = queue_.convertTasks;
                          for (const auto& t : tasks) {
                              if (t->status == ConvertTask::kWaiting)
                                  queue_.cancelConvertWithTask(t);
                              else if (t->status != ConvertTask::kConverting)
                                  queue_.removeTask(t);
                          }
                          reloadData();
                          queue_.saveData();
                          if (removeTaskHandle) removeTaskHandle();
                      });
}

// ---- drags

QMimeData* ConvertlistView::mimeDataForRow(qsizetype row)
{
    if (row >= 0 && row < rows_.size()) rows_[row]->removePreView();
    QByteArray data;
    // The drop handler here checks only that this format is present and takes the row number from
    // dragRow_, set below, not from these bytes.
    QDataStream(&data, QIODevice::WriteOnly) << qint64(1) << qint64(row);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kRowDragType), data);
    dragRow_ = row;
    return mime;
}

qsizetype ConvertlistView::proposedRowAt(const QPoint& listPoint) const
{
    // Mapping into the table's own coordinates takes the scroll position into account.
    const double y = filelistView_->widget()->mapFrom(this, listPoint).y();
    // Adding a half rounds to the nearest gap between rows. With rows 100 high, 140 gives 1 and
    // 160 gives 2, the gap above row 2. The clamp lets the result reach the task count, which
    // means after the last row.
    const qsizetype r = qsizetype(y / kRowHeight + 0.5);
    return std::clamp<qsizetype>(r, 0, convertTasks_.size());
}

bool ConvertlistView::eventFilter(QObject* watched, QEvent* event)
{
    auto* row = dynamic_cast<ConvertItemCellView*>(watched);
    if (row && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            // The press is only noted and still reaches the row, so its ordinary click handling
            // goes on working.
            pressRow_ = row;
            pressPoint_ = e->position().toPoint();
        }
    } else if (row && event->type() == QEvent::MouseMove && pressRow_ == row) {
        const auto* e = static_cast<QMouseEvent*>(event);
        // The drag starts once the distances across and down add up to the platform's threshold:
        // with a threshold of 10, a move of 6 across and 4 down is enough.
        if ((e->buttons() & Qt::LeftButton) &&
            (e->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
            // Reset before exec(), which runs its own event loop until the drop; a further move
            // event must not start a second drag.
            pressRow_ = nullptr;
            auto* drag = new QDrag(this);
            drag->setMimeData(mimeDataForRow(rows_.indexOf(row)));
            // The drag picture is a third of the row's width, held at 1 or more because a pixmap
            // cannot be scaled to nothing.
            drag->setPixmap(row->grab().scaledToWidth(std::max(1, row->width() / 3)));
            drag->exec(Qt::MoveAction | Qt::CopyAction);
            return true;
        }
    } else if (row && event->type() == QEvent::MouseButtonRelease) {
        pressRow_ = nullptr;
    }
    return QWidget::eventFilter(watched, event);
}

void ConvertlistView::hover(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // A row drag is accepted without the overlay, which is meant for files coming in.
    if (mime->hasFormat(QString::fromLatin1(kRowDragType))) {
        event->acceptProposedAction();
        return;
    }
    // The rules decide two things apart from each other: what happens to the overlay, and whether
    // the files are accepted. An overlay answer that is neither Show nor Hide leaves it as it is.
    const auto h = ConvertListRules::hoverForUrls(mime->urls(), mime->hasUrls(), isOpenImportFile_, catalogue_);
    if (h.highlight == ConvertListRules::Hover::Highlight::Show) dragPopView_->show(), dragPopView_->raise();
    if (h.highlight == ConvertListRules::Hover::Highlight::Hide) dragPopView_->hide();
    if (h.answer == ConvertListRules::HoverAnswer::Copy) {
        // Forces a copy instead of the action the source proposed, so a source offering a move is
        // not told to remove its originals.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ConvertlistView::dragEnterEvent(QDragEnterEvent* event)
{
    hover(event);
}

void ConvertlistView::dragMoveEvent(QDragMoveEvent* event)
{
    hover(event);
}

void ConvertlistView::dragLeaveEvent(QDragLeaveEvent*)
{
    // Leaving is checked against the real cursor position, so the overlay stays while the pointer
    // is still within the list.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) dragPopView_->hide();
}

void ConvertlistView::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the overlay has to be hidden here.
    dragPopView_->hide();
    const QMimeData* mime = event->mimeData();
    event->acceptProposedAction();
    if (mime->hasFormat(QString::fromLatin1(kRowDragType))) {
        // Turns the gap under the pointer into a target index. A negative result means there is
        // nothing to move, and the queue is left untouched.
        const qsizetype to = ConvertListRules::reorderTarget(dragRow_, proposedRowAt(event->position().toPoint()));
        if (to >= 0) {
            queue_.moveTaskWithIndex(dragRow_, to);
            reloadData();
        }
        return;
    }
    // The dropped URLs are filtered first; if none is accepted, the owner is not called.
    const QList<QUrl> kept = ConvertListRules::acceptedDropUrls(mime->urls());
    if (!kept.isEmpty() && addFilesHandle) addFilesHandle(kept);
}
