#pragma once

#include <functional>

#include <QStringList>

#include "app/editor/toolbar/QVEditToolItemView.h"

class QVBasePopView;

// A pop-up item's view: the editor's drop-down field listing the model's titles once each, in order, with the
// one at the model's `selectIndex` chosen. Every pick (the entry in force included) calls `didSelect` with the
// picked index and the model's titles; the model's `selectIndex` is left as it is. Owned by its Qt parent; main
// thread.
class QVEditToolItemPopButton : public QVEditToolItemView {
public:
    explicit QVEditToolItemPopButton(std::shared_ptr<QVEditToolItem> item, QWidget* parent = nullptr);

    QVBasePopView* popButton() const { return popButton_; }
    // The field's pick action.
    void popButtonAction(qint64 index);

    std::function<void(QVEditToolItemPopButton*, qint64 index, const QStringList& items)> didSelect;

protected:
    void layoutControl() override;

private:
    QVBasePopView* popButton_ = nullptr;
};
