/*
 * Lists the after-downloads actions in four rows and reports the one picked. A row's position, its
 * name's position and the action's code are the same number, 0 to 3, so the name and image lists
 * must keep that order. setType() only marks a row, while itemDidSelected() marks it and also
 * calls the block.
 */
#include "download/CompleteConfigController.h"

#include "controls/widgets/INConfigPopView.h"
#include "download/AfterDownloadsAction.h"

CompleteConfigController::CompleteConfigController(QWidget* parent)
    : QWidget(parent)
{
    for (int i = 0; i < 4; ++i) {
        auto* row = new INConfigPopView(this);
        row->setDelegate(this);
        rows_ << row;
    }
    reloadData();
}

const QStringList& CompleteConfigController::itemArr()
{
    // Built on first use and then kept, so the names stay in the language in force at that moment.
    if (itemArr_.isEmpty())
        for (quint64 code = 0; code <= AfterDownloadsAction::Quit; ++code) itemArr_ << AfterDownloadsAction::nameForCode(code);
    return itemArr_;
}

const QStringList& CompleteConfigController::imageArr()
{
    if (imageArr_.isEmpty())
        imageArr_ = {QStringLiteral("download_ic_nooperate_20"), QStringLiteral("download_ic_close"), QStringLiteral("download_ic_sleep"),
                     QStringLiteral("download_ic_exit")};
    return imageArr_;
}

void CompleteConfigController::setType(quint64 type)
{
    type_ = type;
    // A code above 3 is kept in type_, but the marked row stays the same.
    if (type <= AfterDownloadsAction::Quit) selectedStatus_ = itemArr().at(static_cast<int>(type));
    reloadData();
}

void CompleteConfigController::reloadData()
{
    for (int i = 0; i < rows_.size(); ++i) {
        INConfigPopView* row = rows_[i];
        row->setTitle(itemArr().at(i));
        row->setImage(imageArr().at(i));
        row->setStatus(itemArr().at(i));
        // Rows are marked by name, so the four localised names have to differ; two equal ones
        // would both be marked.
        row->setIsSelected(itemArr().at(i) == selectedStatus_);
    }
}

void CompleteConfigController::itemDidSelected(INConfigPopView* item)
{
    selectedStatus_ = item->status();
    reloadData();
    // Turns the name back into its code: "Sleep" stands third, which gives 2.
    const int index = itemArr().indexOf(selectedStatus_);
    if (index >= 0) type_ = static_cast<quint64>(index);
    if (selectedBlock_) selectedBlock_(type_);
}

void CompleteConfigController::resizeEvent(QResizeEvent*)
{
    // Centres the rows vertically. When they are taller than the view, they start at 0 and run
    // past the bottom.
    const int top = std::max(0, (height() - kRowHeight * static_cast<int>(rows_.size())) / 2);
    for (int i = 0; i < rows_.size(); ++i) rows_[i]->setGeometry(0, top + i * kRowHeight, width(), kRowHeight);
}
