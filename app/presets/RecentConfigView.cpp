/*
 * Shows the recent settings as a list of rows, or a notice in its place when there are none. A
 * reload of the controller fetches the records and calls back into rebuildRows, which makes a new
 * row for each record. Clicks come back from the rows as delegate calls and go on to the
 * controller. A delete ends in another reload, so the rows are replaced while the deleted row's
 * own call is still running.
 */
#include "presets/RecentConfigView.h"
#include "controls/widgets/AccessibleControl.h"

#include <QLabel>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/DarkTheme.h"
#include "presets/ConfigContendLayout.h"
#include "presets/ConfigRowList.h"
#include "presets/VideoParamsManager.h"

RecentConfigView::RecentConfigView(QWidget* parent) : RecentConfigView(VideoParamsManager::defaultManager(), parent) {}

RecentConfigView::RecentConfigView(VideoParamsManager& store, QWidget* parent) : QWidget(parent), controller_(store)
{
    setObjectName(QStringLiteral("RecentConfigView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DarkTheme::kWindowBackground.color());
    setPalette(pal);
    tableView_ = new ConfigRowList(RecentItemView::kRowHeight, DarkTheme::kWindowBackground.color(), this);
    tableView_->setAccessibleName(app_detail::localizedString("Recent"));
    emptyView_ = new QWidget(this);
    emptyLabel_ = new QLabel(emptyView_);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setFont(TextMeasurer::systemFont(14));
    emptyLabel_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(DarkTheme::kSecondaryText.css()));
    emptyView_->hide();
    // Nothing is loaded here: the page has no rows until reloadData is called.
    controller_.setReloadHandler([this] { rebuildRows(); });
}

RecentItemView* RecentConfigView::row(int index) const
{
    // The cast holds because rebuildRows fills the list with RecentItemView rows only.
    return static_cast<RecentItemView*>(tableView_->row(index));
}

void RecentConfigView::rebuildRows()
{
    const bool empty = controller_.showsEmptyNotice();
    emptyView_->setVisible(empty);
    tableView_->setVisible(!empty);
    if (empty) emptyLabel_->setText(app_detail::localizedString("No conversion record yet"));
    std::vector<QWidget*> rows;
    qint64 index = 0;
    for (const auto& record : controller_.recentArrM()) {
        // Made without a parent; setRows hands the rows to the list.
        auto* row = new RecentItemView;
        row->setVideoParams(record);
        row->setDelegate(this);
        row->setIsSelected(false);
        row->setRowIndex(index++);
        rows.push_back(row);
    }
    tableView_->setRows(std::move(rows));
}

void RecentConfigView::recentItemViewDidSelect(RecentItemView* item)
{
    controller_.choose(item->videoParams());
}

void RecentConfigView::recentItemViewDidDelete(RecentItemView* item)
{
    // This rebuilds the rows, so the item must not be touched afterwards.
    controller_.remove(item->videoParams());
}

void RecentConfigView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    tableView_->setGeometry(rect());
    // List and notice cover the same area; rebuildRows shows one of them at a time.
    emptyView_->setGeometry(rect());
    YUpGeometry::setFrame(*emptyLabel_, ConfigContendLayout::emptyView(width(), height()));
}
