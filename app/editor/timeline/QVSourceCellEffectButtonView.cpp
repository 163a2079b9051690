/*
 * Turns the decoration rules' list of button specs into child buttons that match it by position.
 * Setting a source rebuilds the buttons, while a resize only moves the existing ones, so their
 * selected state survives a change of width. The frames are y-up and are flipped against the
 * view's height before they reach Qt.
 */
#include "app/editor/timeline/QVSourceCellEffectButtonView.h"

#include <QTimer>

#include "Core/editor/timeline/QVSourceCellDecorationRules.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "controls/rules/YUpGeometry.h"

QVSourceCellEffectButtonView::QVSourceCellEffectButtonView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void QVSourceCellEffectButtonView::setSource(std::shared_ptr<QVSource> source) {
    source_ = std::move(source);
    resetButtonView();
}

void QVSourceCellEffectButtonView::resetButtonView() {
    for (QVBaseButton* b : dataArray_) delete b;
    // The pointers dangle after the deletes, so the list is emptied before the early return for a
    // missing source.
    dataArray_.clear();
    if (!source_) return;
    for (const auto& spec : QVSourceCellDecorationRules::effectButtons(*source_, width())) {
        auto* button = new QVBaseButton(this);
        button->setNormalImage(spec.normalImage).setSelectedImage(spec.selectedImage);
        button->setIsSelected(false);
        QColor ground(Qt::black);
        ground.setAlphaF(0.68f);
        button->setBackgroundColor(ground).setCornerRadius(4);
        button->setProperty("tag", spec.tag);
        button->onClick = [this](QVBaseButton& b) {
            // The state flips before the report, so the receiver reads the new value from the
            // button.
            b.setIsSelected(!b.isSelected());
            if (didSelected) didSelected(b, source_, b.property("tag").toInt());
        };
        button->show();
        dataArray_.append(button);
    }
    updateButtonViewFrame();
}

void QVSourceCellEffectButtonView::updateButtonViewFrame() {
    if (!source_) return;
    // The rules list the buttons in the order they were made.
    const auto specs = QVSourceCellDecorationRules::effectButtons(*source_, width());
    for (qsizetype i = 0; i < specs.size() && i < dataArray_.size(); ++i)
        dataArray_[i]->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(specs[i].frame, height())));
}

void QVSourceCellEffectButtonView::updateFrame() {
    // With this view as the timer's context object, the call is dropped if the view is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { updateButtonViewFrame(); });
}

void QVSourceCellEffectButtonView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateButtonViewFrame();
}
