/*
 * Lays the settings pop-over over its parent and swaps the pages inside its panel. A title click
 * goes through selectType() to setSettingConfigType(), which deletes the old page, records the
 * type, builds the new page and slides the mark. A page's choice comes back through choose(),
 * while overlay presses and Escape ask the controller what to do; a close by any of these ends in
 * takeDown(). Frames come from ConfigContendLayout in y-up form and are converted before they
 * reach the widgets.
 */
#include "presets/ConfigContendView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QTimer>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/LayerBackedView.h"
#include "presets/AudioConfigView.h"
#include "presets/ConfigContendLayout.h"
#include "presets/ConfigEditorPort.h"
#include "presets/CreateAudioConvertWindow.h"
#include "presets/CreateConvertWindow.h"
#include "presets/CreateDeviceWindow.h"
#include "presets/DeviceConfigView.h"
#include "presets/OtherConfigView.h"
#include "presets/RecentConfigView.h"
#include "presets/VideoConfigView.h"
#include "presets/VideoParamsManager.h"
#include "tasks/ConvertDataManager.h"

using app_detail::localizedString;

namespace {

const QColor kPanel(43, 42, 48);
constexpr ThemeColor kSepline{"#4E6A68"};
constexpr ThemeColor kSelectedTitle{"#0DD4C3"};
constexpr ThemeColor kTitle{"#FFFFFF", 0.87};
// What lies over the window behind the panel.
constexpr ThemeColor kBackdrop{"#000000", 0.3};
constexpr int kMarkMilliseconds = 200;

// A page title: a label that reports a click.
class TitleField : public QLabel {
public:
    TitleField(const QString& text, std::function<void()> action, QWidget* parent)
        : QLabel(text, parent), action_(std::move(action))
    {
        setAlignment(Qt::AlignCenter);
        setFont(TextMeasurer::systemFont(14));
        setCursor(Qt::PointingHandCursor);
    }
    void setColor(const ThemeColor& color)
    {
        setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.css()));
    }

protected:
    // Accepting keeps the press from passing up to the overlay, which while a preset is being
    // edited would bring up the editor instead of leaving the title to change the page.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left release still over the title counts, so dragging off it cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) action_();
    }

private:
    std::function<void()> action_;
};

PresetEditorWindow* formatEditor()
{
    return CreateConvertWindow::window();
}
PresetEditorWindow* audioEditor()
{
    return CreateAudioConvertWindow::window();
}
PresetEditorWindow* deviceEditor()
{
    return CreateDeviceWindow::window();
}

// Flips within the container's height: a mark 3 high at y-up 1 in a strip 44 high lands at Qt y
// 40.
QRect qtFrame(const QRectF& yUp, double containerHeight)
{
    return YUpGeometry::toQtRect(YUpGeometry::flipRect(yUp, containerHeight));
}

} // namespace

ConfigContendView::ConfigContendView(QWidget* parent)
    : ConfigContendView(VideoParamsManager::defaultManager(), ConvertDataManager::defaultManager(), parent)
{
}

ConfigContendView::ConfigContendView(VideoParamsManager& store, ConvertDataManager& queue, QWidget* parent)
    : QWidget(parent), store_(store), controller_(queue)
{
    setObjectName(QStringLiteral("ConfigContendView"));
    // The overlay covers its parent from the start, and the filter lets it follow the parent's
    // later resizes.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }

    editInfoView_ = new LayerBackedView(this, kPanel);
    editInfoView_->setCornerRadius(8);
    typeInfoView_ = new QWidget(editInfoView_);
    typeSeplineView_ = new LayerBackedView(typeInfoView_, kSepline.color());
    markView_ = new LayerBackedView(typeInfoView_, kSelectedTitle.color());
    markView_->setCornerRadius(1);
    // The order must match the controller's page type numbers, because the index is used as the
    // type: 0 is Recent and 4 is Other.
    const char* texts[5] = {"Recent", "Video", "Audio", "Device", "Other"};
    for (quint64 type = 0; type < 5; ++type) {
        auto* title = new TitleField(localizedString(texts[type]), [this, type] { selectType(type); }, typeInfoView_);
        title->setColor(kTitle);
        AccessibleControl::markAsPageTab(title);
        titles_[type] = title;
    }
    // The keyboard: Tab stays in the panel, arrows move between the page titles and within the lists, Escape
    // dismisses as a press outside does; the focus goes to the shown page's title once the pop-over shows.
    AccessibleControl::setFocusScope(editInfoView_);
    // A window shortcut works wherever the focus is in this window, not just inside the panel.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // Passing false treats the key as a press outside the panel, so it brings up the editor
        // instead of closing while a preset is being edited.
        switch (controller_.mouseDown(false)) {
        case ConfigContendController::ClickAction::Close: takeDown(); break;
        case ConfigContendController::ClickAction::ShowEditingWindow:
            if (videoConfigView_) videoConfigView_->showEditingWindow();
            else if (deviceConfigView_) deviceConfigView_->showEditingWindow();
            break;
        case ConfigContendController::ClickAction::None: break;
        }
    });
    // Waits for the event loop, so the caller can first choose a page and show the pop-over. The
    // view is the timer's context, so nothing runs if it has been deleted by then.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && settingConfigType() < titles_.size())
            titles_[settingConfigType()]->setFocus(Qt::TabFocusReason);
    });
    // The titles were created after the mark and would otherwise lie over it.
    markView_->raise();
    listContendView_ = new QWidget(editInfoView_);
    markAnimation_ = new QPropertyAnimation(markView_, "pos", this);
    markAnimation_->setDuration(kMarkMilliseconds);
    markAnimation_->setEasingCurve(QEasingCurve::OutCubic);
}

ConfigContendView::~ConfigContendView() = default;

QWidget* ConfigContendView::editInfoView() const
{
    return editInfoView_;
}

QWidget* ConfigContendView::markView() const
{
    return markView_;
}

QLabel* ConfigContendView::titleField(quint64 type) const
{
    return type < titles_.size() ? titles_[type] : nullptr;
}

void ConfigContendView::selectType(quint64 type)
{
    // The type alone is not enough: a new controller already says Recent before a page exists, so
    // the first choice of Recent must still build it.
    if (controller_.settingConfigType() == type && (recentConfigView_ || videoConfigView_ || audioConfigView_ ||
                                                    deviceConfigView_ || otherConfigView_))
        return;
    setSettingConfigType(type);
}

void ConfigContendView::setSettingConfigType(quint64 type)
{
    // The old page goes first, while the controller still holds its type, so the new page never
    // shares the list area with it.
    removeListContendView();
    controller_.setSettingConfigType(type);
    // The cast holds because the constructor fills titles_ with TitleField objects only.
    for (QLabel* title : titles_) static_cast<TitleField*>(title)->setColor(kTitle);
    for (quint64 i = 0; i < titles_.size(); ++i) AccessibleControl::setSelected(titles_[i], i == type);
    // An unknown type, such as 7, leaves the list area empty, no title selected and the mark where
    // it was.
    if (type > ConfigContendController::kOther) return;
    static_cast<TitleField*>(titles_[type])->setColor(kSelectedTitle);
    buildPage(type);
    moveMark(true);
}

void ConfigContendView::buildPage(quint64 type)
{
    // The page's choice can be called after this view is gone; the watch expires with the view and
    // the call is then ignored.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    auto choice = [this, alive](const std::shared_ptr<VideoParams>& params) {
        if (!alive.expired()) choose(params);
    };
    // Captures nothing, since the flag it sets is process-wide. The Video and Device pages receive
    // it, and while one of them reports editing, presses on the overlay do not close the pop-over.
    auto editing = [](bool isEditing) { ConfigContendController::setEditing(isEditing); };
    QWidget* page = nullptr;
    switch (type) {
    case ConfigContendController::kRecent: {
        auto* recent = new RecentConfigView(store_, listContendView_);
        recentConfigView_ = recent;
        recent->setSelectHandle(choice);
        page = recent;
        break;
    }
    case ConfigContendController::kVideo: {
        auto* video = new VideoConfigView(store_, ConfigEditorPort::forWindow(formatEditor), listContendView_);
        videoConfigView_ = video;
        video->setSelectHandle(choice);
        // The setting being edited is handed over before reloadData() below, so the page has it
        // when it loads its lists.
        video->setVideoParams(videoParams_);
        video->setEditingHandle(editing);
        page = video;
        break;
    }
    case ConfigContendController::kAudio: {
        auto* audio = new AudioConfigView(store_, ConfigEditorPort::forWindow(audioEditor), listContendView_);
        audioConfigView_ = audio;
        audio->setSelectHandle(choice);
        audio->setVideoParams(videoParams_);
        page = audio;
        break;
    }
    case ConfigContendController::kDevice: {
        auto* device = new DeviceConfigView(store_, ConfigEditorPort::forWindow(deviceEditor), listContendView_);
        deviceConfigView_ = device;
        device->setVideoParams(videoParams_);
        device->setDisapperHandle(choice);
        device->setEditingHandle(editing);
        page = device;
        break;
    }
    case ConfigContendController::kOther: {
        auto* other = new OtherConfigView(listContendView_);
        otherConfigView_ = other;
        page = other;
        break;
    }
    // Leaves before page, still null, is used.
    default: return;
    }
    // Sized here because resizeEvent() reaches only the pages that exist when the pop-over changes
    // size.
    page->setGeometry(listContendView_->rect());
    if (recentConfigView_) recentConfigView_->reloadData();
    // Pages that are not preset pages give null here; the Recent page is reloaded by the line
    // above.
    if (auto* presets = dynamic_cast<ConfigPresetPageView*>(page)) presets->reloadData();
    // A child added to a parent that is already visible stays hidden until it is shown.
    page->show();
}

void ConfigContendView::moveMark(bool animated)
{
    const quint64 type = controller_.settingConfigType();
    if (type >= titles_.size()) return;
    const QRect target = markTargetFrame(type);
    // A slide still running would go on writing the position and undo the move made here.
    markAnimation_->stop();
    markView_->resize(target.size());
    // Before the pop-over is visible there is nothing to watch, so the mark jumps to its place.
    if (!animated || !isVisible()) {
        markView_->move(target.topLeft());
        return;
    }
    // Starting from the present position lets a slide that was cut short carry on from where it
    // stopped.
    markAnimation_->setStartValue(markView_->pos());
    markAnimation_->setEndValue(target.topLeft());
    markAnimation_->start();
}

QRect ConfigContendView::markTargetFrame(quint64 type) const
{
    const double stripHeight = typeInfoView_->height();
    const ConfigContendLayout::Panel l = ConfigContendLayout::panel(editInfoView_->width(), editInfoView_->height());
    QRectF mark = l.markView;
    // The title's frame as the strip holds it now.
    const QRectF title = YUpGeometry::frame(*titles_[std::min<quint64>(type, titles_.size() - 1)]);
    // Only x depends on the title: the Video title spans 100 to 184, its centre is 142, and a mark
    // 28 wide starts at 128. Height and y stay as laid out for the first title.
    mark.moveLeft(ConfigContendLayout::markX(title, mark.width()));
    return qtFrame(mark, stripHeight);
}

void ConfigContendView::choose(const std::shared_ptr<VideoParams>& params)
{
    // After the first choice or dismissal, later choices are dropped and the close handler is not
    // called again.
    if (controller_.isClosed()) return;
    controller_.close(params);
    takeDown();
}

void ConfigContendView::takeDown()
{
    hide();
    // The request can come from a page's own callback or from this view's event handler, so
    // deletion waits until that code has returned.
    deleteLater();
}

void ConfigContendView::removeListContendView()
{
    // Deletes at once instead of later, so the list area is empty when buildPage() adds the next
    // page.
    if (recentConfigView_) delete recentConfigView_.data();
    if (videoConfigView_) {
        // Must run while the page still exists, because it closes the page's editor and ends the
        // editing.
        videoConfigView_->removeSubViews();
        delete videoConfigView_.data();
    }
    if (deviceConfigView_) {
        // Leaving the page closes its editor and ends the editing, as on the Video page.
        deviceConfigView_->removeSubViews();
        delete deviceConfigView_.data();
    }
    if (audioConfigView_) delete audioConfigView_.data();
    if (otherConfigView_) delete otherConfigView_.data();
}

bool ConfigContendView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ConfigContendView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackdrop.color());
}

void ConfigContendView::mousePressEvent(QMouseEvent* event)
{
    // Keeps the press from going on to the parent that the overlay covers.
    event->accept();
    const QPoint point = event->position().toPoint();
    // Both are in the overlay's coordinates, so no mapping is needed.
    const bool inside = editInfoView_ && editInfoView_->geometry().contains(point);
    switch (controller_.mouseDown(inside)) {
    // The controller has already called the close handler with nothing chosen; only the widget is
    // left to remove.
    case ConfigContendController::ClickAction::Close: takeDown(); break;
    case ConfigContendController::ClickAction::ShowEditingWindow:
        // At most one page exists at a time, so this finds the one whose editor is open.
        if (videoConfigView_) videoConfigView_->showEditingWindow();
        else if (deviceConfigView_) deviceConfigView_->showEditingWindow();
        break;
    case ConfigContendController::ClickAction::None: break;
    }
}

void ConfigContendView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Works from the outside in: the strip and the list area are computed from the size the panel
    // has just been given, and the titles are placed within the strip.
    const ConfigContendLayout::Overlay o = ConfigContendLayout::overlay(width(), height());
    YUpGeometry::setFrame(*editInfoView_, o.editInfoView);
    const ConfigContendLayout::Panel l = ConfigContendLayout::panel(editInfoView_->width(), editInfoView_->height());
    YUpGeometry::setFrame(*typeInfoView_, l.typeInfoView);
    for (size_t i = 0; i < titles_.size(); ++i) YUpGeometry::setFrame(*titles_[i], l.titles[i]);
    YUpGeometry::setFrame(*typeSeplineView_, l.typeSeplineView);
    YUpGeometry::setFrame(*listContendView_, l.listContendView);
    // Matches on the parent instead of the page pointers, so whichever page is shown fills the
    // list area.
    for (QWidget* page : listContendView_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        page->setGeometry(listContendView_->rect());
    // The panel clips its pages to its rounded corners.
    QPainterPath rounded;
    // The radius of 8 is the corner radius given to the panel in the constructor; the two must
    // change together.
    rounded.addRoundedRect(QRectF(editInfoView_->rect()), 8, 8);
    editInfoView_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    // Comes last because the mark is centred on the title frames set above, and it jumps so that
    // it does not trail behind a resize.
    moveMark(false);
}
