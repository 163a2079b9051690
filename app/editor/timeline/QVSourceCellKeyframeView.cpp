/*
 * Shows key-frame points as clickable marks and tells single from double clicks by counting clicks
 * inside a time window. The lists of points and marks run in parallel: a mark's tag is its point's
 * index plus kTagBase, which is how a click finds its point. After a change to the point list
 * addKeyframePointsView has to run, because nothing here watches the list.
 */
#include "app/editor/timeline/QVSourceCellKeyframeView.h"

#include <QLoggingCategory>

#include "app/editor/timeline/QVBaseButton.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/services/ControlClock.h"
#include "model/QVKeyFramesPoint.h"

Q_LOGGING_CATEGORY(lcKeyframeView, "quellix.editor.keyframes")

QVSourceCellKeyframeView::QVSourceCellKeyframeView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
}

double QVSourceCellKeyframeView::now() const { return clock_ ? clock_() : ControlClock::now(); }

void QVSourceCellKeyframeView::addKeyframePointsView() {
    for (QVBaseButton* m : marks_) delete m;
    marks_.clear();
    for (qsizetype i = 0; i < points_.size(); ++i) {
        auto* mark = new QVBaseButton(this);
        mark->setNormalImage(QStringLiteral("ic_checker_mark")).setSelectedImage(QStringLiteral("ic_checker_mark_sel"));
        mark->setIsSelected(false);
        mark->setProperty("tag", int(kTagBase + i));
        mark->onClick = [this](QVBaseButton& b) { keyframeClick(b); };
        mark->show();
        marks_.append(mark);
    }
    updateKeyframesFrame();
}

void QVSourceCellKeyframeView::updateKeyframesFrame() {
    for (qsizetype i = 0; i < marks_.size() && i < points_.size(); ++i) {
        // The mark's left edge, not its middle, stands at the point's time: 2.5 s at 40 points per
        // second gives x = 100.
        const QRectF frame(points_[i]->time() * widthOfSeconds_, 0, kMarkSize, kMarkSize);
        marks_[i]->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(frame, height())));
    }
}

void QVSourceCellKeyframeView::keyframeClick(QVBaseButton& mark) {
    const double t = now();
    // The reset scheduled by the previous click has run once the window has passed.
    if (hasClicked_ && t - lastClick_ >= kClickWindow) keyframeResetClick();
    hasClicked_ = true;
    lastClick_ = t;
    // The count before this click picks the branch, and the window runs from the latest click.
    // Clicks at 0, 0.15 and 0.3 s give 0, 1 and 2: a selection, a double click and nothing.
    const qint64 count = clickCount_++;
    const int index = mark.property("tag").toInt() - kTagBase;
    // The owner can shorten the point list before the marks are rebuilt, which leaves tags past
    // its end.
    if (index < 0 || index >= points_.size()) return;
    const auto point = points_[index];
    if (count == 0) {
        if (isHoldCommand_) {
            if (selected_.contains(point)) {
                selected_.removeOne(point);
                mark.setIsSelected(false);
            } else {
                selected_.append(point);
                mark.setIsSelected(true);
            }
        } else {
            for (QVBaseButton* other : marks_)
                if (other != &mark) other->setIsSelected(false);
            selected_.clear();
            // Being a toggle, a plain click on a selected mark deselects it and reports an empty
            // selection.
            mark.setIsSelected(!mark.isSelected());
            if (mark.isSelected()) selected_.append(point);
        }
        if (keyframeDidSelected) keyframeDidSelected(*this, selected_);
    } else if (count == 1) {
        qCDebug(lcKeyframeView) << "double clicked";
        // A double click keeps the mark as the first click left it and only brings the list in
        // line.
        if (mark.isSelected() && !selected_.contains(point)) selected_.append(point);
        if (!mark.isSelected() && selected_.contains(point)) selected_.removeOne(point);
        if (keyframeDoubleClicked) keyframeDoubleClicked(*this, {point});
    }
}

void QVSourceCellKeyframeView::disSelectedAllKeyframePoins() {
    for (QVBaseButton* m : marks_) m->setIsSelected(false);
    selected_.clear();
}

void QVSourceCellKeyframeView::didSelectedKeyframePoint(const std::shared_ptr<QVKeyFramesPoint>& point) {
    const qsizetype index = points_.indexOf(point);
    // An unknown point leaves the current selection untouched.
    if (index < 0) return;
    disSelectedAllKeyframePoins();
    if (index < marks_.size()) marks_[index]->setIsSelected(true);
    selected_ = {point};
}
