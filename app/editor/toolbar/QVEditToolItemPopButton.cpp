/*
 * Shows a pop-up item's titles in a drop-down field and passes picks on to didSelect. The
 * constructor sets up the field from the model once, then lays it out; the field must exist before
 * layoutControl runs.
 */
#include "app/editor/toolbar/QVEditToolItemPopButton.h"

#include <algorithm>

#include "Core/editor/QVColorConfig.h"
#include "Core/editor/QVFontConfig.h"
#include "app/editor/pop/QVBasePopView.h"
#include "app/editor/toolbar/QVEditToolItem.h"

namespace {

// A null item or one of another kind gives an empty list, since dynamic_cast then yields null.
QStringList titlesOf(const QVEditToolItem* item)
{
    const auto* pop = dynamic_cast<const QVEditToolPopButtonItem*>(item);
    return pop ? pop->items() : QStringList();
}

} // namespace

QVEditToolItemPopButton::QVEditToolItemPopButton(std::shared_ptr<QVEditToolItem> item, QWidget* parent)
    : QVEditToolItemView(std::move(item), parent)
{
    popButton_ = new QVBasePopView(this);
    popButton_->setFont(QVFontConfig::config().subTitle3());
    popButton_->setTextColor(QVColorConfig::config().previewAspectTitleColor());
    popButton_->setBorderColor(QVColorConfig::config().previewAspectTitleBorderColor());
    popButton_->setBorderWidth(1);
    popButton_->setAlignment(2);
    const QStringList titles = titlesOf(this->item().get());
    popButton_->setItems(titles);
    const auto* pop = dynamic_cast<const QVEditToolPopButtonItem*>(this->item().get());
    // An index outside the titles chooses the first.
    const qint64 index = pop ? pop->selectIndex() : 0;
    popButton_->setIndexOfSelected(index >= 0 && index < titles.size() ? quint64(index) : 0);
    popButton_->setHander([this](quint64 picked) { popButtonAction(qint64(picked)); });
    layoutControl();
}

void QVEditToolItemPopButton::popButtonAction(qint64 index)
{
    // The titles are read from the model anew at each pick, while the field keeps the list it got
    // at construction.
    if (didSelect) didSelect(this, index, titlesOf(item().get()));
}

void QVEditToolItemPopButton::layoutControl()
{
    popButton_->setGeometry(rect());
}
