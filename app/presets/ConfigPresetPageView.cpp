/*
 * Builds a settings page from two row lists and a Create button, and keeps it in step with a
 * ConfigPageController. Clicks go one way: a row reports to this view as its delegate, and the
 * view passes the row's group name or preset to the controller. Changes come back the other way
 * through the reload handler, which runs rebuildRows to replace the rows from the controller's
 * state. The view keeps no selection of its own, so a change made only on a row widget is lost at
 * the next reload.
 */
#include "presets/ConfigPresetPageView.h"
#include "controls/widgets/AccessibleControl.h"

#include <QLabel>
#include <QPushButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/ConvertAlertWindow.h"
#include "presets/ConfigContendLayout.h"
#include "presets/ConfigEditorPort.h"
#include "presets/ConfigRowList.h"
#include "presets/ConfigRowModel.h"

namespace {
constexpr ThemeColor kCreateBackground{"#4F4D59"};
}

ConfigPresetPageView::ConfigPresetPageView(ConfigPageKind kind, VideoParamsManager& store,
                                           std::unique_ptr<ConfigEditorPort> editor, QWidget* parent)
    : QWidget(parent), controller_(ConfigPageController::make(kind, store, std::move(editor)))
{
    // A child widget paints its palette's Window colour only when auto fill is on, so both calls
    // are needed.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DarkTheme::kWindowBackground.color());
    setPalette(pal);

    // Each list's ground takes the colour of a row that is neither selected nor hovered, so the
    // space below the last row blends with resting rows.
    typeTableView_ = new ConfigRowList(VideoTypeItemView::kRowHeight, ConfigRowModel::groupRowColor(false, false), this);
    configTableView_ = new ConfigRowList(VideoConfigItem::kRowHeight, ConfigRowModel::presetRowColor(false, false), this);
    typeTableView_->setAccessibleName(app_detail::localizedString("Formats"));
    configTableView_->setAccessibleName(app_detail::localizedString("Presets"));
    createBGView_ = new QPushButton(this);
    // Clicking Create leaves the keyboard focus where it was.
    createBGView_->setFocusPolicy(Qt::NoFocus);
    createBGView_->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 0px; }"
                       "QPushButton:disabled { background-color: %2; }")
            .arg(kCreateBackground.css(), ThemeColor{"#4F4D59", 0.5}.css()));
    createLbl_ = new QLabel(app_detail::localizedString("Create"), createBGView_);
    createLbl_->setAlignment(Qt::AlignCenter);
    createLbl_->setFont(TextMeasurer::systemFont(14));
    // The label lies on top of the button, so without this attribute a click on the text would not
    // reach the button.
    createLbl_->setAttribute(Qt::WA_TransparentForMouseEvents);
    createLbl_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(DarkTheme::kText.css()));
    connect(createBGView_, &QPushButton::clicked, this, [this] { createVideoParams(); });

    // The controller outlives no page of its own: the reload handler runs only while the page is there.
    controller_->setReloadHandler([this] { rebuildRows(); });
    // A preset that could not be written (a full disk): the user is told; the list already shows what is stored.
    controller_->setSaveFailedHandle([this](const QString& reason) {
        ConvertAlertWindow* alert = ConvertAlertWindow::create(window());
        if (!alert) return; // another alert is out
        alert->setAlertString(app_detail::localizedString("The preset could not be saved.") + QLatin1Char('\n') + reason);
        alert->setSureBtnString(app_detail::localizedString("OK"));
        alert->hiddenCancelBtn();
        // The alert only informs, so its answer leads to no action.
        alert->setHander([](int) {});
        alert->show();
        alert->raise();
    });
}

// controller() hands out shared ownership, so the controller may outlive this page. The reload and
// save handlers capture this, and the other two come from the page's user; all four are dropped
// while the child widgets still exist.
ConfigPresetPageView::~ConfigPresetPageView()
{
    controller_->setReloadHandler(nullptr);
    controller_->setSelectHandle(nullptr);
    controller_->setEditingHandle(nullptr);
    controller_->setSaveFailedHandle(nullptr);
}

// The cast relies on rebuildRows putting nothing but VideoTypeItemView rows in this list. An index
// out of range gives null.
VideoTypeItemView* ConfigPresetPageView::groupRow(int row) const
{
    return static_cast<VideoTypeItemView*>(typeTableView_->row(row));
}

VideoConfigItem* ConfigPresetPageView::presetRow(int row) const
{
    return static_cast<VideoConfigItem*>(configTableView_->row(row));
}

void ConfigPresetPageView::rebuildRows()
{
    const ConfigPageController& c = *controller_;
    std::vector<QWidget*> groups;
    for (const QString& name : c.supportTypes()) {
        // Rows start without a parent; setRows gives them one, and with it an owner.
        auto* row = new VideoTypeItemView;
        row->setVideoType(name);
        row->setIsSelected(name == c.selectType());
        row->setDelegate(this);
        groups.push_back(row);
    }
    typeTableView_->setRows(std::move(groups));

    std::vector<QWidget*> presets;
    qint64 index = 0;
    for (const auto& preset : c.presets()) {
        auto* row = new VideoConfigItem;
        row->setDelegate(this);
        row->setVideoParams(preset);
        row->setIsSelected(c.isMarked(*preset));
        row->setShowCloseBtn(c.showsCloseBtn(*preset));
        row->setRowIndex(index++);
        presets.push_back(row);
    }
    configTableView_->setRows(std::move(presets));
    // Scrolling comes after setRows because an index is checked against the rows present by then.
    typeTableView_->scrollRowToVisible(c.selectedGroupRow());
    createBGView_->setEnabled(c.canCreate());
    // The label has a style sheet of its own, so the button's disabled rule does not reach its
    // text; the colour is switched here by hand.
    createLbl_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                                  .arg((c.canCreate() ? DarkTheme::kText : DarkTheme::kSecondaryText).css()));
}

void ConfigPresetPageView::videoTypeItemDidSelected(VideoTypeItemView* item)
{
    controller_->selectGroup(item->videoType());
}

void ConfigPresetPageView::videoConfigItemDidSelected(VideoConfigItem* item)
{
    controller_->choose(item->videoParams());
}

void ConfigPresetPageView::videoConfigItemDidEdit(VideoConfigItem* item)
{
    controller_->edit(item->videoParams());
}

void ConfigPresetPageView::videoConfigItemDidRemove(VideoConfigItem* item)
{
    controller_->remove(item->videoParams());
}

// No Qt layout is in use: the four frames are computed anew from the page size. Qt also delivers a
// pending resize before the first show, so the children are placed by then.
void ConfigPresetPageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const ConfigContendLayout::Page l = ConfigContendLayout::page(width(), height());
    YUpGeometry::setFrame(*typeTableView_, l.typeTableView);
    YUpGeometry::setFrame(*createBGView_, l.createBGView);
    YUpGeometry::setFrame(*createLbl_, l.createLbl);
    YUpGeometry::setFrame(*configTableView_, l.configTableView);
}
