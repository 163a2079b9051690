/*
 * Shows sections of track rows with clip cells on them in a scrolling document whose y axis points
 * up. Data source and delegate answers go through updateSectionsCache into layout_, then
 * setDocumentHeight sizes the document, and layoutTableView matches cells to index paths; the
 * order matters because frames are flipped against the document's height. Cells are kept by path,
 * wait in reusable sets when their path is gone, and are parked hidden while far from the screen.
 * Presses on cells go to selection_, which works on cell ids and reaches the table through the
 * host callbacks. cellInfo_ holds the path, parked and dropped state of a cell.
 */
#include "app/editor/timeline/QVTrackTableView.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include "Core/editor/timeline/QVTrackTableSelection.h"
#include "app/editor/timeline/QVTrackTableViewPrivate.h"
#include "app/editor/timeline/QVTrackTableViewSourceCell.h"
#include "app/editor/timeline/QVTrackTableViewTrackCell.h"
#include "app/editor/timeline/QVTrackTransitionView.h"
#include "controls/rules/YUpGeometry.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "model/QVSourceGroup.h"
#include "model/QVSourceLink.h"
#include "model/QVTrackItem.h"

namespace {

// Every track table of the process hears the user scrolls of every one.
QList<QVTrackTableView*>& scrollListeners() {
    // Made at first use; a table enters in setUp and leaves in its destructor.
    static QList<QVTrackTableView*> tables;
    return tables;
}

// The key and modifier events of the application's windows, fed to one table's modifier state. Presses of
// modifier keys are modifier changes; an ordinary key counts once (auto-repeats are not presses).
class KeyMonitor : public QObject {
public:
    KeyMonitor(QObject* parent, QVTrackTableModifierState& state) : QObject(parent), state_(state) {
        // A filter on the application sees events on their way to any object, so modifiers are
        // tracked even while another widget has the focus.
        qApp->installEventFilter(this);
    }
    // Must not touch state_: the monitor is a child of the table, deleted by the QWidget base
    // after the table's own members, selection_ with its modifier state among them, have gone.
    ~KeyMonitor() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::ApplicationDeactivate ||
            (type == QEvent::ApplicationStateChange && QGuiApplication::applicationState() != Qt::ApplicationActive)) {
            // A key let go while another application is active sends no release here, so it would
            // count as held for good without this reset.
            state_.reset();
            return false;
        }
        // Qt delivers a key to the window first and then to the focus widget, which may pass it on
        // to its parents. Counting at the window alone makes one press count once.
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !qobject_cast<QWindow*>(watched)) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifier modifier = modifierOf(key->key());
        if (modifier != Qt::NoModifier || key->key() == Qt::Key_CapsLock) {
            // Whether an event's modifiers already include the key being pressed or released
            // differs between platforms, so the key's own bit is added on press and taken off on
            // release. Pressing Shift while Control is held thus gives both flags, and releasing
            // Shift leaves kCommandFlag.
            Qt::KeyboardModifiers mods = key->modifiers();
            if (type == QEvent::KeyPress)
                mods |= modifier;
            else
                mods &= ~Qt::KeyboardModifiers(modifier);
            quint64 flags = 0;
            // Qt reports the Command key as ControlModifier on macOS, so one test serves all
            // platforms.
            if (mods & Qt::ControlModifier) flags |= QVTrackTableModifierState::kCommandFlag;
            if (mods & Qt::ShiftModifier) flags |= QVTrackTableModifierState::kShiftFlag;
            state_.flagsChanged(flags);
        } else if (!key->isAutoRepeat()) {
            if (type == QEvent::KeyPress)
                state_.keyDown();
            else
                state_.keyUp();
        }
        // Listens without consuming: the event goes on to its receiver.
        return false;
    }

private:
    static Qt::KeyboardModifier modifierOf(int key) {
        switch (key) {
        case Qt::Key_Control: return Qt::ControlModifier;
        case Qt::Key_Shift: return Qt::ShiftModifier;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: return Qt::AltModifier;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: return Qt::MetaModifier;
        default: return Qt::NoModifier;
        }
    }

    QVTrackTableModifierState& state_;
};


} // namespace

void QVTrackTableView::DocumentView::replaceChildren() {
    // Child frames count y from the bottom, so a new height moves their Qt position though the
    // frame is the same. A frame at y 0 with height 60 has its Qt top at 240 in a document 300
    // high, and at 340 in one 400 high.
    placedHeight_ = height();
    for (QObject* o : children()) {
        if (auto* cell = dynamic_cast<QVTrackTableViewCell*>(o)) {
            // A parked cell is laid out when it is shown again.
            if (!table_->isParked(cell)) cell->setFrame(cell->frame());
        } else if (auto* button = dynamic_cast<QVTrackTransitionView*>(o)) {
            button->applyGeometry();
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            if (auto it = viewFrames.find(w); it != viewFrames.end()) YUpGeometry::setFrame(*w, *it);
        }
    }
}

void QVTrackTableView::DocumentView::replaceChildrenIfMoved() {
    // Qt holds back the resize event of a hidden widget until it is shown, so the table calls this
    // directly after sizing the document; the stored height keeps the later event from doing the
    // work twice.
    if (height() != placedHeight_) replaceChildren();
}

void QVTrackTableView::DocumentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    replaceChildrenIfMoved();
}

void QVTrackTableView::DocumentView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) table_->selection_->pressEmpty();
}

QVTrackTableView::QVTrackTableView(QWidget* parent) : QWidget(parent) { setUp(); }

QWidget* QVTrackTableView::documentView() const { return documentView_; }

// The scroll view owns the document view and that owns the cells, so one delete takes them all
// while cellInfo_ can still be updated by their destroyed signals.
QVTrackTableView::~QVTrackTableView() {
    scrollListeners().removeAll(this);
    // Cells report to the table through their delegates; none may call in while it goes.
    for (QObject* o : documentView_->children())
        if (auto* cell = dynamic_cast<QVTrackTableViewCell*>(o)) cell->delegate() = {};
    // The cells go while the table's members still stand (their destruction updates the cell records).
    delete scrollView_;
    scrollView_ = nullptr;
    documentView_ = nullptr;
}

bool QVTrackTableView::isLiveCell(quintptr id) const {
    // The selection may hold the id of a cell that is already deleted, so the id serves here as a
    // key into the records. A dropped cell still has a record until the next layout pass, but does
    // not count as live.
    auto it = cellInfo_.find(cellOfId(id));
    return it != cellInfo_.end() && !(*it)->dropped;
}

void QVTrackTableView::setUp() {
    setAttribute(Qt::WA_NoSystemBackground);
    adsorptionMagin_ = 10.0;
    drag_ = std::make_unique<QVTrackTableDragState>();
    // The selection knows cells by id alone; these callbacks translate ids and paths. Those that
    // act on a cell check isLiveCell first, because an id can outlive its cell.
    QVTrackTableSelection::Host host;
    host.isSelected = [this](quintptr id) { return isLiveCell(id) && cellOfId(id)->isSelected(); };
    host.setSelected = [this](quintptr id, bool v) {
        if (isLiveCell(id)) cellOfId(id)->setSelected(v);
    };
    host.indexPath = [this](quintptr id) { return info(cellOfId(id)).indexPath; };
    // A clip's path is cut down to its track's, so the caller may pass either kind.
    host.cachedTrackCell = [this](const QVTrackIndexPath& p) { return idOfCell(cachedTrackCells_.value(p.track())); };
    host.cachedSourceCell = [this](const QVTrackIndexPath& p) { return idOfCell(cachedSourceCells_.value(p)); };
    host.linkedCells = [this](quintptr id) {
        QList<quintptr> out;
        // Walks from the cell to its clip, the project and the project's links; a gap anywhere
        // gives an empty list. Linked clips without a cell in the cache are skipped.
        auto* cell = isLiveCell(id) ? dynamic_cast<QVTrackTableViewSourceCell*>(cellOfId(id)) : nullptr;
        const auto source = cell ? cell->source() : nullptr;
        const auto project = source ? source->project() : nullptr;
        const auto link = project ? project->sourceLink() : nullptr;
        if (!link) return out;
        for (const auto& group : link->fetchSourceGroupWithSources({source}))
            for (const auto& linked : group->sources())
                if (auto* c = cellForSourceRowAtSource(linked)) out.append(idOfCell(c));
        return out;
    };
    host.didSelectTracks = [this](const auto& p) {
        // The delegate is looked up at the time of the call, so one set or cleared after setUp is
        // respected.
        if (delegate_) delegate_->didSelectTracks(*this, p);
    };
    host.didDeselectTracks = [this](const auto& p) {
        if (delegate_) delegate_->didDeselectTracks(*this, p);
    };
    host.didSelectSources = [this](const auto& p) {
        if (delegate_) delegate_->didSelectSources(*this, p);
    };
    host.didDeselectSources = [this](const auto& p) {
        if (delegate_) delegate_->didDeselectSources(*this, p);
    };
    selection_ = std::make_unique<QVTrackTableSelection>(std::move(host));

    scrollView_ = new QScrollArea(this);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setWidgetResizable(false);
    // A document lower than the viewport rests on the bottom edge, in keeping with its upward y
    // axis.
    scrollView_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    scrollView_->setAttribute(Qt::WA_NoSystemBackground);
    scrollView_->viewport()->setAutoFillBackground(false);
    scrollView_->setGeometry(rect());
    documentView_ = new DocumentView(this);
    documentView_->resize(size());
    scrollView_->setWidget(documentView_);
    for (QScrollBar* bar : {scrollView_->verticalScrollBar(), scrollView_->horizontalScrollBar()}) {
        // Actions are the user's (wheel, bar, keys); the value then changes once. Values set from code are not.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this](int) {
            // Qt emits this before the value changes, so the flag is already up when valueChanged
            // arrives and marks that change as the user's.
            if (!settingOffset_) userScrollPending_ = true;
        });
        connect(bar, &QAbstractSlider::valueChanged, this, [this](int) {
            // Every scroll moves the stored origin (snapping reads it), the user's as well as the code's.
            if (!settingOffset_) contentOffset_ = visibleOrigin();
            // Sent for scrolls from code as well, unlike didScroll, which follows user actions.
            if (delegate_) delegate_->didChangeContentOffset(*this, visibleOrigin());
            // Cells near the screen now are shown and laid out, those gone far from it parked; cells whose
            // part on screen changed refresh what they show (thumbnails).
            updateParkedCells();
            // The document's position is the scroll distance negated: at (-200, -50) in a viewport
            // of 800 by 400, the part on screen starts at (200, 50) with that size.
            const QRect shown(-documentView_->pos(), scrollView_->viewport()->size());
            for (auto* cell : std::as_const(cachedSourceCells_))
                if (!isParked(cell) && cell->geometry().intersects(shown)) cell->visibleRectChanged();
            if (!userScrollPending_) return;
            // Cleared before reporting, so one user action gives one report even if a listener
            // scrolls this table in turn.
            userScrollPending_ = false;
            reportUserScroll();
        });
    }
    scrollListeners().append(this);
    // The monitor keeps a reference to the modifier state, so selection_ has to exist before this
    // line.
    new KeyMonitor(this, selection_->modifiers());
    needsReload_ = true;
}

QPointF QVTrackTableView::visibleOrigin() const {
    const QScrollBar* v = scrollView_->verticalScrollBar();
    // The bar counts from the top, the origin from the bottom. With a document of 1000 and a
    // viewport of 400, bar value 0 gives y 600 and bar value 600 gives y 0; a document of 300
    // would give -100 and is held at 0.
    const double y = documentView_->height() - scrollView_->viewport()->height() - v->value();
    return {double(scrollView_->horizontalScrollBar()->value()), std::max(0.0, y)};
}

void QVTrackTableView::reportUserScroll() {
    // Taken once before the calls, so all listeners get the same origin even if one of them
    // scrolls this table. Each delegate receives its own table together with the scroll view that
    // moved.
    const QPointF origin = visibleOrigin();
    // A table may go while the reports run (an owner closing its editor): walk a copy and skip the gone.
    QList<QPointer<QVTrackTableView>> tables;
    for (auto* t : scrollListeners()) tables.append(t);
    for (const auto& t : tables)
        if (t && t->delegate_) t->delegate_->didScroll(*t, scrollView_, origin);
}

void QVTrackTableView::setDataSource(QVTrackTableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    // Marks the content as out of date; no cell is asked for here.
    needsReload_ = true;
}

void QVTrackTableView::setDelegate(QVTrackTableViewDelegate* delegate) { delegate_ = delegate; }

QVTrackTableView::CellInfo& QVTrackTableView::info(const QVTrackTableViewCell* cell) {
    // Makes the record at the first request. It lies behind a shared pointer, so a reference to it
    // stays good when the hash grows and moves its slots.
    auto& slot = cellInfo_[cell];
    if (!slot) {
        slot = std::make_shared<CellInfo>();
        // By the time destroyed is emitted the cell's own class parts are gone, so the pointer may
        // serve as a key and nothing more.
        connect(cell, &QObject::destroyed, this, [this, cell] { cellInfo_.remove(cell); });
    }
    return *slot;
}

std::optional<QVTrackIndexPath> QVTrackTableView::indexPathForCell(const QVTrackTableViewCell* cell) const {
    auto it = cellInfo_.find(cell);
    // A dropped cell has no path for callers, although its record still holds the last one for the
    // selection to use.
    if (it == cellInfo_.end() || (*it)->dropped) return std::nullopt;
    return (*it)->indexPath;
}

QVTrackTableViewTrackCell* QVTrackTableView::trackCellAtIndexPath(const QVTrackIndexPath& p) const {
    return cachedTrackCells_.value(p.track());
}

QVTrackTableViewSourceCell* QVTrackTableView::sourceCellAtIndexPath(const QVTrackIndexPath& p) const {
    return cachedSourceCells_.value(p);
}

// Geometry.

qint64 QVTrackTableView::numberOfSections() const {
    // The counts ask the data source anew, whereas the rectangles below come from layout_ as last
    // rebuilt; between a data change and the next update the two can disagree. The cast is needed
    // because the data source takes a non-const table.
    if (!dataSource_) return 0;
    return dataSource_->numberOfSectionsInTableView(const_cast<QVTrackTableView&>(*this));
}

qint64 QVTrackTableView::numberOfTrackRowsInSection(qint64 section) const {
    if (!dataSource_) return 0;
    return dataSource_->numberOfTracksInSection(const_cast<QVTrackTableView&>(*this), section);
}

qint64 QVTrackTableView::numberOfSourcesInTrackAtIndexPath(const QVTrackIndexPath& path) const {
    if (!dataSource_) return 0;
    return dataSource_->numberOfSourcesInTrackAtIndexPath(const_cast<QVTrackTableView&>(*this), path.track());
}

QRectF QVTrackTableView::rectForSection(qint64 s) const { return layout_.rectForSection(s); }
QRectF QVTrackTableView::rectForHeaderInSection(qint64 s) const { return layout_.rectForHeader(s); }
QRectF QVTrackTableView::rectForFooterInSection(qint64 s) const { return layout_.rectForFooter(s); }
QRectF QVTrackTableView::rectForTrackCellWithIndexPath(const QVTrackIndexPath& p) const {
    return layout_.rectForTrack(p);
}
QRectF QVTrackTableView::rectForSourceCellWithIndexPath(const QVTrackIndexPath& p) const {
    return layout_.rectForSource(p);
}
double QVTrackTableView::offsetForSection(qint64 s) const { return layout_.offsetForSection(s); }

void QVTrackTableView::updateSectionsCache() {
    // While a track is dragged the rectangles stay as they were, so the rows do not shift under
    // the drag.
    if (isTrackDragging_) return;
    // Starts with all the present header and footer views; those given again are taken out below,
    // and what remains is released.
    QSet<QWidget*> oldViews;
    for (auto it = documentView_->viewFrames.cbegin(); it != documentView_->viewFrames.cend(); ++it)
        oldViews.insert(it.key());
    documentView_->viewFrames.clear();
    layout_.setWidth(width());
    if (!dataSource_) {
        layout_.clear();
    } else {
        // The layout asks whether a section has a header, and the callback keeps the view it got
        // along the way. Their rectangles are known only after rebuild, so the views are placed in
        // a second step.
        QHash<qint64, QWidget*> headers, footers;
        QVTrackTableLayout::Source src;
        auto& ds = *dataSource_;
        src.numberOfSections = [&] { return ds.numberOfSectionsInTableView(*this); };
        src.numberOfTracks = [&](qint64 s) { return ds.numberOfTracksInSection(*this, s); };
        src.numberOfSources = [&](const QVTrackIndexPath& p) { return ds.numberOfSourcesInTrackAtIndexPath(*this, p); };
        // Without a delegate these callbacks stay unset, and the layout is rebuilt from the counts
        // alone.
        if (delegate_) {
            auto& dg = *delegate_;
            src.trackHeight = [&](const QVTrackIndexPath& p) { return dg.heightForTrackAtIndexPath(*this, p); };
            src.sourceRect = [&](const QVTrackIndexPath& p) { return dg.rectForSourceAtIndexPath(*this, p); };
            src.headerHeight = [&](qint64 s) { return dg.heightForHeaderInSection(*this, s); };
            src.footerHeight = [&](qint64 s) { return dg.heightForFooterInSection(*this, s); };
            src.hasHeaderView = [&](qint64 s) {
                QWidget* v = dg.viewForHeaderInSection(*this, s);
                if (v) headers.insert(s, v);
                return v != nullptr;
            };
            src.hasFooterView = [&](qint64 s) {
                QWidget* v = dg.viewForFooterInSection(*this, s);
                if (v) footers.insert(s, v);
                return v != nullptr;
            };
        }
        layout_.rebuild(src);
        for (auto* hash : {&headers, &footers}) {
            for (auto it = hash->cbegin(); it != hash->cend(); ++it) {
                QWidget* v = it.value();
                // Qt hides a widget that gets a new parent; layoutTableView shows it again when it
                // sets its frame.
                if (v->parentWidget() != documentView_) v->setParent(documentView_);
                const QRectF r = hash == &headers ? layout_.rectForHeader(it.key()) : layout_.rectForFooter(it.key());
                documentView_->viewFrames.insert(v, r);
                oldViews.remove(v);
            }
        }
    }
    // Views the delegate no longer gives are the table's to release.
    for (QWidget* v : oldViews) {
        // Hidden at once, since the deletion waits for the event loop.
        v->hide();
        v->deleteLater();
    }
}

void QVTrackTableView::connectCell(QVTrackTableViewCell* cell) {
    // Runs for each cell in every layout pass, so the parent is set only where it differs: setting
    // it again would hide the cell and cost a restacking.
    if (cell->parentWidget() != documentView_) cell->setParent(documentView_);
    auto& d = cell->delegate();
    d.rightMouseDown = [this, cell](const QVCellMouseEvent& e) { cellRightMouseDown(cell, e); };
    d.didSelected = [this, cell](const QVCellMouseEvent&, QVCellHandleState s) { cellDidSelected(cell, s); };
    d.didDoubleSelected = nullptr;
    d.dragRect = [this, cell](const QRectF& r, QVCellHandleType t, const QVCellMouseEvent& e) {
        return cellDragRect(cell, r, t, e);
    };
    d.drag = [this, cell](const QVCellMouseEvent& e, QVCellHandleType t, QVCellHandleState s) {
        cellDrag(cell, e, t, s);
    };
    // A cell that is given a place again counts as live, whatever its record said before.
    info(cell).dropped = false;
}

void QVTrackTableView::setCellFrame(QVTrackTableViewCell* cell, const QRectF& frame) {
    // A parked cell must go through placeClipCell, which decides whether the new frame brings it
    // back on screen.
    if (isParked(cell)) {
        placeClipCell(cell, frame);
        return;
    }
    // An unchanged frame is skipped to save work, except for a widget with empty geometry, which
    // has not been laid out yet.
    if (cell->frame() != frame || cell->geometry().isEmpty()) cell->setFrame(frame);
}

QRect QVTrackTableView::shownArea() const {
    // A hidden table has no meaningful viewport, so the area is made large enough to hold any
    // practical frame and nothing is parked for lack of size. From -536870912 to 536870912 the
    // width is 1073741825, which still fits an int.
    if (!isVisible()) return {QPoint(-(1 << 29), -(1 << 29)), QPoint(1 << 29, 1 << 29)};
    const QRect visible(-documentView_->pos(), scrollView_->viewport()->size());
    // The margin brings cells in a little before they scroll into view.
    return visible.adjusted(-kShownMargin, -kShownMargin, kShownMargin, kShownMargin);
}

bool QVTrackTableView::isParked(const QVTrackTableViewCell* cell) const {
    auto it = cellInfo_.find(cell);
    return it != cellInfo_.end() && (*it)->parked;
}

void QVTrackTableView::placeClipCell(QVTrackTableViewCell* cell, const QRectF& frame) {
    auto& i = info(cell);
    // Flipped by hand into Qt coordinates, since a parked widget's own geometry is out of date and
    // cannot be tested.
    const QRect at = YUpGeometry::toQtRect(YUpGeometry::flipRect(frame, documentView_->height()));
    // A pressed cell stays shown wherever it is dragged; hiding it would end the mouse gesture it
    // is handling.
    if (!cell->isPressed() && !at.intersects(shownArea())) {
        // Only the frame moves (drags, snapping and joints read it); the widget waits hidden.
        cell->gesture().setFrame(frame);
        i.parked = true;
        if (!cell->isHidden()) cell->hide();
        return;
    }
    if (i.parked) {
        i.parked = false;
        // Set without comparing: while parked, the stored frame moved on and the widget did not,
        // so the two frames may look equal although the widget is in the wrong place.
        cell->setFrame(frame);
    } else if (cell->frame() != frame || cell->geometry().isEmpty()) {
        cell->setFrame(frame);
    }
    if (cell->isHidden()) cell->show();
}

void QVTrackTableView::updateParkedCells() {
    // Tests each clip cell's stored frame against the area shown now; scrolling, resizing and
    // showing the table all change that area.
    for (auto* cell : std::as_const(cachedSourceCells_))
        if (cell) placeClipCell(cell, cell->frame());
}

void QVTrackTableView::placeCell(QVTrackTableViewCell* cell, const QRectF& frame) {
    setCellFrame(cell, frame);
    if (cell->isHidden()) cell->show();
}

// A cell that no container holds any more: hidden now, deleted once the event that led here has unwound.
void QVTrackTableView::dropCell(QVTrackTableViewCell* cell) {
    if (!cell) return;
    cell->hide();
    // Cleared now because the cell lives on until the event loop deletes it and must not report to
    // the table in the meantime.
    cell->delegate() = {};
    info(cell).dropped = true;
    cell->deleteLater();
}

void QVTrackTableView::layoutTableView() {
    // The pass works on copies and refills the emptied caches. Cells are taken out of the copies
    // as their paths come up, so what is left at the end has lost its place.
    auto oldSources = cachedSourceCells_;
    auto oldTracks = cachedTrackCells_;
    cachedSourceCells_.clear();
    cachedTrackCells_.clear();
    // A cell whose path now holds another clip waits for its own clip's path (the data source dequeues it).
    if (dataSource_) {
        // If clip X is put before A and B, path 0 now expects X and path 1 expects A, so the cells
        // of A and B both move to the reusable set. When paths 1 and 2 are then asked for,
        // dequeueReusableCellWithSource can find them by clip.
        for (auto it = oldSources.begin(); it != oldSources.end();) {
            const auto expected = dataSource_->sourceAtIndexPath(*this, it.key());
            if (expected && it.value() && it.value()->source() != expected) {
                reusableSourceCells_.insert(it.value());
                it = oldSources.erase(it);
            } else {
                ++it;
            }
        }
    }
    QSet<const QVTrackTableViewCell*> placed;
    bool raisedSources = false;
    QSet<QVTrackIndexPath> selectedPaths;
    // Taken before any cell is placed: the loop below rewrites the paths in the records, and a new
    // cell at a selected path has to show as selected.
    for (quintptr id : selection_->sources()) selectedPaths.insert(info(cellOfId(id)).indexPath);

    for (auto it = documentView_->viewFrames.begin(); it != documentView_->viewFrames.end(); ++it) {
        YUpGeometry::setFrame(*it.key(), *it);
        it.key()->show();
    }
    for (qint64 s = 0; s < layout_.numberOfSections(); ++s) {
        for (qint64 t = 0; t < layout_.numberOfTrackRows(s); ++t) {
            const QVTrackIndexPath P = QVTrackIndexPath::trackPath(s, t);
            QVTrackTableViewTrackCell* tc = oldTracks.take(P);
            const bool freshTrack = !tc;
            if (!tc && dataSource_) {
                tc = dataSource_->cellForTrackAtIndexPath(*this, P);
                // Also taken out here in case the data source found the cell some other way; left
                // in the set, it would be hidden at the end of the pass.
                reusableTrackCells_.remove(tc);
            }
            if (tc) {
                connectCell(tc);
                info(tc).indexPath = P;
                cachedTrackCells_.insert(P, tc);
                placed.insert(tc);
                // A row's selected look follows trackIndexPath_, while clips follow the paths
                // gathered above.
                const bool selected = trackIndexPath_ && *trackIndexPath_ == P;
                if (tc->isSelected() != selected) tc->setSelected(selected);
                placeCell(tc, layout_.rectForTrack(P));
                // Restacking costs a pass over the siblings: only cells new to their place move.
                if (freshTrack) tc->lower();
            }
            const auto item = tc ? tc->trackItem() : nullptr;
            for (qint64 i = 0; i < layout_.numberOfSources(P); ++i) {
                const QVTrackIndexPath Q{s, t, i};
                QVTrackTableViewSourceCell* sc = oldSources.take(Q);
                const bool freshSource = !sc;
                if (!sc && dataSource_) {
                    sc = dataSource_->cellForSourceAtIndexPath(*this, Q);
                    reusableSourceCells_.remove(sc);
                }
                // A path for which no cell was given stays empty, and the next pass asks for it
                // again.
                if (!sc) continue;
                connectCell(sc);
                info(sc).indexPath = Q;
                cachedSourceCells_.insert(Q, sc);
                placed.insert(sc);
                if (sc->isSelected() != selectedPaths.contains(Q)) sc->setSelected(selectedPaths.contains(Q));
                // Lock and visibility come from the row's track. Without a track item the clip is
                // unlocked and not shown, and a clip marked hidden stays so on a visible track.
                const bool lock = item ? item->isLock() : false;
                // A cell new to its place gets the call even if its flag already matches, so that
                // whatever depends on the flag is brought up to date too.
                if (sc->isLock() != lock || freshSource) sc->setLock(lock);
                const bool shown = item && item->isVisible() && !(sc->source() && sc->source()->hidden());
                if (sc->isCellVisible() != shown || freshSource) sc->setCellVisible(shown);
                placeClipCell(sc, layout_.rectForSource(Q));
                if (freshSource) {
                    // Clip cells belong above the track rows, which were lowered.
                    sc->raise();
                    raisedSources = true;
                }
            }
        }
    }
    // Left-over cells: those showing a clip or track wait for reuse (hidden), the others go. A cell that the
    // pass placed under another key is not left over.
    for (auto* sc : std::as_const(oldSources)) {
        if (!sc || placed.contains(sc)) continue;
        if (sc->source())
            reusableSourceCells_.insert(sc);
        else
            dropCell(sc);
    }
    for (auto* tc : std::as_const(oldTracks)) {
        if (!tc || placed.contains(tc)) continue;
        if (tc->trackItem())
            reusableTrackCells_.insert(tc);
        else
            dropCell(tc);
    }
    // Reusable cells show nothing until they are taken again (a stale clip on screen would mislead).
    for (auto* c : std::as_const(reusableSourceCells_)) c->hide();
    for (auto* c : std::as_const(reusableTrackCells_)) c->hide();

    // Selection entries whose cell left the cache stand for the cell now under their path, if any.
    QList<quintptr> sources;
    for (quintptr id : selection_->sources()) {
        // The record of a dropped cell still holds its last path, which is how a selection
        // survives reloadData: the new cell under that path takes over.
        const auto* cell = cellOfId(id);
        if (placed.contains(cell)) {
            if (!sources.contains(id)) sources.append(id);
        } else if (auto* now = cachedSourceCells_.value(info(cell).indexPath); now && !sources.contains(idOfCell(now))) {
            sources.append(idOfCell(now));
        }
    }
    selection_->setSources(sources);
    // Comes after the selection has been mapped, since that step reads the paths of dropped cells.
    for (auto it = cellInfo_.begin(); it != cellInfo_.end();) {
        if ((*it)->dropped)
            it = cellInfo_.erase(it);
        else
            ++it;
    }
    // Track entries are not moved to the row's new cell; an entry whose record is gone is
    // forgotten.
    for (quintptr id : selection_->tracks())
        if (!cellInfo_.contains(cellOfId(id))) selection_->forget(id);
    updateTransitionFrame();
    // Reads the final frames, so it has to follow the placing of the cells.
    updateJointCuts();
    if (raisedSources)
        for (auto* b : std::as_const(transitionViewsArray_)) b->raise();
}

void QVTrackTableView::updateJointCuts() {
    // The cells of each track row left to right; where one overlaps the next, each takes half of the overlap.
    QMap<QVTrackIndexPath, QList<QVTrackTableViewSourceCell*>> rows;
    // Grouped by row, because clips overlap along the time axis within their own track. Parked
    // cells take part through their stored frames.
    for (auto it = cachedSourceCells_.cbegin(); it != cachedSourceCells_.cend(); ++it)
        if (it.value()) rows[it.key().track()].append(it.value());
    for (auto& row : rows) {
        std::sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->frame().left() < b->frame().left(); });
        QList<double> left(row.size(), 0), right(row.size(), 0);
        for (qsizetype i = 0; i + 1 < row.size(); ++i) {
            // For cells from 0 to 100 and 90 to 200 the overlap is 10, below both 50 and 55, so
            // the first gives up 5 on its right and the second 5 on its left. An overlap of half a
            // cell or more is passed over, as is a plain gap.
            const double overlap = row[i]->frame().right() - row[i + 1]->frame().left();
            if (overlap <= 0 || overlap >= row[i]->frame().width() / 2 || overlap >= row[i + 1]->frame().width() / 2)
                continue;
            right[i] = overlap / 2;
            left[i + 1] = overlap / 2;
        }
        // Cells without an overlap get zeros, which removes the cuts of an earlier layout.
        for (qsizetype i = 0; i < row.size(); ++i) row[i]->setJointCuts(left[i], right[i]);
    }
}

void QVTrackTableView::setDocumentHeight(double height) {
    documentHeight_ = height;
    // A content size set by the owner decides the width; until then the document is as wide as the
    // table. Rounding up keeps the last partial point in the document: 300.2 becomes 301.
    const int w = contentSize_.width() > 0 ? int(std::ceil(contentSize_.width())) : width();
    const int h = int(std::ceil(height));
    if (documentView_->size() != QSize(w, h)) documentView_->resize(w, h);
    documentView_->replaceChildrenIfMoved();
}

// Throws away all cells, waiting ones included, so each row and clip is asked for anew. The
// selection is kept by path through the records of the dropped cells, which layoutTableView clears
// at its end.
void QVTrackTableView::reloadData() {
    for (auto* c : std::as_const(cachedSourceCells_)) dropCell(c);
    for (auto* c : std::as_const(cachedTrackCells_)) dropCell(c);
    for (auto* c : std::as_const(reusableSourceCells_)) dropCell(c);
    for (auto* c : std::as_const(reusableTrackCells_)) dropCell(c);
    cachedSourceCells_.clear();
    cachedTrackCells_.clear();
    reusableSourceCells_.clear();
    reusableTrackCells_.clear();
    updateSectionsCache();
    // Must come before the cells are placed, because their Qt positions are computed from the
    // document's height.
    setDocumentHeight(layout_.totalHeight());
    layoutTableView();
    needsReload_ = false;
    resetTransitionInfo();
}

// The lighter update: cells whose path still shows the same clip are kept and moved, and the data
// source can reuse the others.
void QVTrackTableView::updateAllSource() {
    updateSectionsCache();
    setDocumentHeight(layout_.totalHeight());
    layoutTableView();
}

void QVTrackTableView::updateSources(const QList<std::shared_ptr<QVSource>>& sources) {
    // Refreshes content without touching the layout, so a clip whose time or length changed needs
    // updateAllSource instead. Clips without a cell are passed over.
    for (const auto& s : sources)
        if (auto* cell = cellForSourceRowAtSource(s)) cell->reloadData();
}

void QVTrackTableView::updateTracks(const QList<std::shared_ptr<QVTrackItem>>& tracks) {
    for (const auto& t : tracks) {
        if (!t) continue;
        if (auto* cell = cellForTrackRowAtTrackItem(t)) cell->reloadData();
        for (const auto& s : t->sources()) {
            auto* cell = cellForSourceRowAtSource(s);
            if (!cell) continue;
            // Clip cells carry their track's visibility and lock, so a change on the track has to
            // be handed on to each of them.
            cell->setCellVisible(t->isVisible());
            cell->setLock(t->isLock());
            cell->reloadData();
        }
    }
}

void QVTrackTableView::deleteRowWithIndexPaths(const QList<QVTrackIndexPath>& paths) {
    // Returns whether there was a cell, which lets the loop over a track's clips stop at the first
    // path without one.
    auto dropSource = [this](const QVTrackIndexPath& p) {
        QVTrackTableViewSourceCell* c = cachedSourceCells_.take(p);
        if (!c) return false;
        reusableSourceCells_.remove(c);
        dropCell(c);
        return true;
    };
    for (const auto& p : paths) {
        if (p.isTrack() && cachedTrackCells_.contains(p)) {
            QVTrackTableViewTrackCell* c = cachedTrackCells_.take(p);
            reusableTrackCells_.remove(c);
            dropCell(c);
            const qint64 n = dataSource_ ? dataSource_->numberOfSourcesInTrackAtIndexPath(*this, p) : 0;
            for (qint64 k = 0; k < n; ++k)
                if (!dropSource({p.section, p.trackRow, k})) break;
        } else if (!p.isTrack()) {
            dropSource(p);
        }
    }
    // Rebuilds from the data source, so the owner must have removed the items from its data
    // beforehand or the rows come back.
    reloadData();
}

QVTrackTableViewSourceCell* QVTrackTableView::dequeueReusableCellWithSource(const std::shared_ptr<QVSource>& s) {
    // Matches by the clip itself, not by a kind of cell: a cell is handed out again just for the
    // clip it already shows. With no match the data source has to make a new one.
    for (auto* c : std::as_const(reusableSourceCells_)) {
        if (c->source() && c->source() == s) {
            reusableSourceCells_.remove(c);
            // Traces of the earlier use are wiped; the layout pass selects the cell again if its
            // path is selected.
            c->gesture().setSelected(false);
            c->setIsDragCut(false);
            c->setSelected(false);
            return c;
        }
    }
    return nullptr;
}

QVTrackTableViewTrackCell* QVTrackTableView::dequeueReusableCellWithTrackItem(const std::shared_ptr<QVTrackItem>& t) {
    for (auto* c : std::as_const(reusableTrackCells_)) {
        // A waiting row goes back to the very track it showed, as with the clips above.
        if (c->trackItem() && c->trackItem() == t) {
            reusableTrackCells_.remove(c);
            c->setSelected(false);
            return c;
        }
    }
    return nullptr;
}

QVTrackTableViewSourceCell* QVTrackTableView::cellForSourceRowAtSource(const std::shared_ptr<QVSource>& s) const {
    // A null clip would otherwise match the first cell that has no clip. The search covers cells
    // placed by the last layout, not those waiting for reuse.
    if (!s) return nullptr;
    for (auto* c : cachedSourceCells_)
        if (c->source() == s) return c;
    return nullptr;
}

QVTrackTableViewTrackCell* QVTrackTableView::cellForTrackRowAtTrackItem(const std::shared_ptr<QVTrackItem>& t) const {
    if (!t) return nullptr;
    for (auto* c : cachedTrackCells_)
        if (c->trackItem() == t) return c;
    return nullptr;
}

// Scrolling.

void QVTrackTableView::setContentOffset(QPointF offset) {
    // Keeps the offset as asked for, even where the scroll bars limit their values to the
    // document.
    contentOffset_ = offset;
    // The two bars change one after the other. Without this flag the first change would store an
    // origin with the new x and the old y.
    settingOffset_ = true;
    // Makes this a scroll by code, so no didScroll follows. Owners can then pass one table's
    // scroll on to another without the two answering each other endlessly.
    userScrollPending_ = false;
    const int viewport = scrollView_->viewport()->height();
    scrollView_->horizontalScrollBar()->setValue(int(std::lround(offset.x())));
    // The reverse of visibleOrigin: with a document of 1000 and a viewport of 400, y 0 sets the
    // bar to 600 and y 600 sets it to 0.
    scrollView_->verticalScrollBar()->setValue(int(std::lround(documentView_->height() - viewport - offset.y())));
    settingOffset_ = false;
}

void QVTrackTableView::setContentSize(QSizeF size) {
    // A width above 0 stored here from now on outranks the table's own width in setDocumentHeight
    // and resizeEvent.
    contentSize_ = size;
    const QSize s(int(std::ceil(size.width())), int(std::ceil(size.height())));
    if (documentView_->size() != s) documentView_->resize(s);
    documentHeight_ = size.height();
    documentView_->replaceChildrenIfMoved();
}

void QVTrackTableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scrollView_->setGeometry(rect());
    // A change of height alone leaves the rectangles as they are and merely uncovers or covers
    // cells. A new width goes into the layout, so everything is computed again.
    if (width() == lastWidth_) {
        updateParkedCells();
        return;
    }
    lastWidth_ = width();
    if (contentSize_.width() <= 0) documentView_->resize(width(), documentView_->height());
    updateSectionsCache();
    layoutTableView();
}

void QVTrackTableView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Nothing is parked for distance while the table is hidden; this is the first moment the real
    // viewport decides.
    updateParkedCells();
}

void QVTrackTableView::mousePressEvent(QMouseEvent* event) {
    // Catches presses that no child took, such as beside a document smaller than the viewport, and
    // treats them like presses on empty document space.
    if (event->button() == Qt::LeftButton) selection_->pressEmpty();
}

// Selection.

void QVTrackTableView::selectTracks(const QList<QVTrackIndexPath>& paths) { selection_->selectTracks(paths); }
void QVTrackTableView::selectSources(const QList<QVTrackIndexPath>& paths) { selection_->selectSources(paths); }
void QVTrackTableView::cancelAllSelect() { selection_->cancelAllSelect(); }
bool QVTrackTableView::holdCommand() const { return selection_->modifiers().holdCommand(); }
bool QVTrackTableView::holdShift() const { return selection_->modifiers().holdShift(); }
qint32 QVTrackTableView::keyCount() const { return selection_->modifiers().keyCount(); }

QList<QVTrackTableViewSourceCell*> QVTrackTableView::multiSelectedSourceCellArray() const {
    QList<QVTrackTableViewSourceCell*> out;
    // Ids of cells that are gone or dropped are left out, so the list can be shorter than the
    // selection; the order is the selection's.
    for (quintptr id : selection_->sources())
        if (isLiveCell(id))
            if (auto* c = dynamic_cast<QVTrackTableViewSourceCell*>(cellOfId(id))) out.append(c);
    return out;
}

QList<QVTrackTableViewTrackCell*> QVTrackTableView::multiSelectedTrackCellArray() const {
    QList<QVTrackTableViewTrackCell*> out;
    for (quintptr id : selection_->tracks())
        if (isLiveCell(id))
            if (auto* c = dynamic_cast<QVTrackTableViewTrackCell*>(cellOfId(id))) out.append(c);
    return out;
}

void QVTrackTableView::cellDidSelected(QVTrackTableViewCell* cell, QVCellHandleState state) {
    // The start of a press decides the selection; later states of the same gesture would apply it
    // again, which matters when a held modifier toggles.
    if (state != QVCellHandleStateBegan) return;
    if (dynamic_cast<QVTrackTableViewTrackCell*>(cell))
        selection_->pressTrack(idOfCell(cell));
    else if (dynamic_cast<QVTrackTableViewSourceCell*>(cell))
        selection_->pressSource(idOfCell(cell));
}

void QVTrackTableView::cellRightMouseDown(QVTrackTableViewCell* cell, const QVCellMouseEvent& e) {
    if (!delegate_) return;
    // The path is the one from the last layout pass. Path and cell have to be of the same kind,
    // track or clip, or nothing is reported.
    const QVTrackIndexPath p = info(cell).indexPath;
    if (p.isTrack()) {
        if (auto* tc = dynamic_cast<QVTrackTableViewTrackCell*>(cell)) delegate_->trackRightMouseDown(*this, tc, p, e);
    } else if (auto* sc = dynamic_cast<QVTrackTableViewSourceCell*>(cell)) {
        delegate_->sourceRightMouseDown(*this, sc, p, e);
    }
}
