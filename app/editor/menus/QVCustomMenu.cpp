/*
 * Builds a popup menu out of widgets: an item dictionary becomes a row widget, wrapped in a widget
 * action and added to one QMenu. The caller clears the menu, adds its items, then calls one of the
 * two show methods, which append the bottom spacer and block while the menu is open. Rows report
 * back through a weak pointer: entering a row switches sub-menus, and clicking one runs the click
 * handler and hides the menu. Hiding then triggers the closing report, so that report comes after
 * the click's own.
 */
#include "app/editor/menus/QVCustomMenu.h"

#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>

#include "Core/editor/QVMenuItemDict.h"
#include "app/editor/menus/QVFileRightMenuView.h"
#include "foundation/NotificationCenter.h"

namespace {

constexpr int kSeparatorLineX = 5;
constexpr int kSeparatorLineY = 3;

QString greyStyle(int grey)
{
    return QStringLiteral("background-color: rgb(%1, %1, %1);").arg(grey);
}

// The menus draw nothing of their own around the rows: no frame, margins or padding.
const QString kMenuStyle = QStringLiteral("QMenu { background-color: rgb(46, 46, 46); border: none; padding: 0px; "
                                          "margin: 0px; }");

QWidget* spacerView(bool sizable)
{
    auto* view = new QWidget;
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet(greyStyle(QVFileRightMenuView::kNormalGrey));
    view->setFixedHeight(QVCustomMenu::kSpacerHeight);
    view->setMinimumWidth(QVFileRightMenuView::kRowWidth);
    // Only the horizontal policy depends on `sizable`; the height is 5 points either way.
    view->setSizePolicy(sizable ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    view->resize(QVFileRightMenuView::kRowWidth, QVCustomMenu::kSpacerHeight);
    return view;
}

// A 9-point separator holding a 1-point line inset by 5 points on each side.
class SeparatorView : public QWidget {
public:
    SeparatorView()
    {
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(greyStyle(QVFileRightMenuView::kNormalGrey));
        setFixedHeight(QVCustomMenu::kSeparatorHeight);
        setMinimumWidth(QVFileRightMenuView::kRowWidth);
        line_ = new QWidget(this);
        line_->setObjectName(QStringLiteral("line"));
        line_->setAttribute(Qt::WA_StyledBackground);
        line_->setStyleSheet(QStringLiteral("background-color: rgb(%1, %1, %1); border-radius: 1px;")
                                 .arg(QVFileRightMenuView::kSeparatorGrey));
        resize(QVFileRightMenuView::kRowWidth, QVCustomMenu::kSeparatorHeight);
        // A hidden widget gets its resize event only once it is shown, so the line is placed here
        // as well.
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // At the minimum width of 100 the line is 100 - 2 * 5 = 90 points wide and starts at x 5.
    void place() { line_->setGeometry(kSeparatorLineX, kSeparatorLineY, width() - 2 * kSeparatorLineX, 1); }
    QWidget* line_;
};

} // namespace

std::shared_ptr<QVCustomMenu> QVCustomMenu::menu()
{
    // The object must be owned by a shared_ptr: makeRow takes a weak pointer from it, and without
    // an owner that pointer is empty and the rows' clicks do nothing.
    return std::make_shared<QVCustomMenu>();
}

QVCustomMenu::QVCustomMenu() : fileRightMenu_(new QMenu(kMenuTitle))
{
    fileRightMenu_->setStyleSheet(kMenuStyle);
    fileRightMenu_->setObjectName(QStringLiteral("fileRightMenu"));
    // Posting without a sender makes the listening rows fall back to their normal grey.
    QObject::connect(fileRightMenu_, &QMenu::hovered, fileRightMenu_, [] {
        NotificationCenter::defaultCenter().postNotification(QVFileRightMenuView::kSelectedChangedNotification);
    });
    // The plain `this` stays valid here because the destructor cuts this connection before it
    // deletes the menu.
    QObject::connect(fileRightMenu_, &QMenu::aboutToHide, fileRightMenu_, [this] { menuDidClose(); });
}

QVCustomMenu::~QVCustomMenu()
{
    // Closing while destroyed reports to nobody.
    clickHandle_ = {};
    disapperHandle_ = {};
    // Both connections have the menu as sender and receiver, so this one call removes them.
    // Deleting the menu next also frees its actions, their widgets and the sub-menus, which are
    // its children.
    QObject::disconnect(fileRightMenu_, nullptr, fileRightMenu_, nullptr);
    delete fileRightMenu_;
}

QVariantMap QVCustomMenu::itemWithTitle(const QString& title, bool editEnabled, quint64 actionType)
{
    return QVMenuItemDict::itemWithTitle(title, editEnabled, actionType);
}

QVariantMap QVCustomMenu::itemWithTitle(const QString& title, const QString& iconImg, bool editEnabled,
                                        const QList<QVariantMap>& subMenuTitleArr, quint64 actionType)
{
    return QVMenuItemDict::itemWithTitle(title, iconImg, editEnabled, subMenuTitleArr, actionType);
}

// The action belongs to `menu` and takes ownership of `view`, so clearing or deleting the menu
// frees the widget too.
void QVCustomMenu::addFixedItem(QMenu* menu, QWidget* view)
{
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(view);
    menu->addAction(action);
}

void QVCustomMenu::addSpacer(bool sizable)
{
    addFixedItem(fileRightMenu_, spacerView(sizable));
}

// Hiding comes first, so an open menu still reports its closing to the handlers, which stay set.
// The sub-menus are children of the menu but not actions in it, so QMenu::clear would leave them
// behind; they are deleted separately.
void QVCustomMenu::clearAllItems()
{
    fileRightMenu_->hide();
    for (const auto& [row, sub] : subMenus_)
        if (sub) sub->deleteLater();
    subMenus_.clear();
    fileRightMenu_->clear();
    itemDicts_.clear();
    addSpacer(true);
}

QVFileRightMenuView* QVCustomMenu::makeRow(QWidget* parent, const QVariantMap& dict)
{
    auto* row = QVFileRightMenuView::view(parent);
    row->resize(QVFileRightMenuView::kRowWidth, QVFileRightMenuView::kRowHeight);
    row->setDict(dict);
    // The rows are owned, through the QMenu, by this object. A shared pointer in their handlers
    // would form a cycle and keep the whole menu alive.
    const std::weak_ptr<QVCustomMenu> weak = weak_from_this();
    row->setClickHandle([weak](QVFileRightMenuView* clicked, quint64) {
        if (const auto self = weak.lock()) self->rowClicked(clicked);
    });
    // The plain `row` is fine in this handler because the row itself stores it.
    row->setEnterHandle([weak, row] {
        if (const auto self = weak.lock()) self->rowEntered(row);
    });
    return row;
}

void QVCustomMenu::addMenuItemWithDict(const QVariantMap& dict)
{
    auto* row = makeRow(nullptr, dict);
    addFixedItem(fileRightMenu_, row);
    const QList<QVariantMap> entries = QVMenuItemDict::subMenuItems(dict);
    if (!entries.isEmpty()) {
        // The sub-menu is not attached to the row's action; rowEntered opens and hides it by hand.
        // Only one level is built: entries get rows but no further menus.
        auto* sub = new QMenu(QString(), fileRightMenu_);
        sub->setStyleSheet(kMenuStyle);
        for (const auto& entry : entries) addFixedItem(sub, makeRow(nullptr, entry));
        subMenus_.append({row, sub});
    }
    itemDicts_.append(dict);
}

void QVCustomMenu::addSepline()
{
    addFixedItem(fileRightMenu_, new SeparatorView);
}

void QVCustomMenu::popUpWithEvent(const QMouseEvent& event, QWidget* view)
{
    // Each show call appends a spacer, so a menu that is shown again should first go through
    // clearAllItems and be refilled.
    addSpacer(false);
    // The event position is taken as local to `view`, so `view` should be the widget that received
    // the event.
    const QPoint at = view ? view->mapToGlobal(event.position().toPoint()) : event.globalPosition().toPoint();
    fileRightMenu_->exec(at);
}

void QVCustomMenu::showWithRect(const QRectF& rect, QWidget* view)
{
    addSpacer(true);
    QPoint at = rect.topLeft().toPoint();
    // The point is mapped from the window, not from `view` itself; without a view it is taken as a
    // screen position.
    if (view) at = view->window()->mapToGlobal(at);
    fileRightMenu_->exec(at);
}

QList<QVFileRightMenuView*> QVCustomMenu::rows() const
{
    QList<QVFileRightMenuView*> list;
    for (QAction* action : fileRightMenu_->actions()) {
        auto* widgetAction = qobject_cast<QWidgetAction*>(action);
        // Spacers and separators are widget actions too, and this cast filters them out. It is a
        // dynamic_cast because the row class has no Q_OBJECT macro.
        if (auto* row = widgetAction ? dynamic_cast<QVFileRightMenuView*>(widgetAction->defaultWidget()) : nullptr)
            list.append(row);
    }
    return list;
}

QMenu* QVCustomMenu::subMenuOfRow(const QVFileRightMenuView* row) const
{
    for (const auto& [r, sub] : subMenus_)
        if (r == row) return sub;
    return nullptr;
}

void QVCustomMenu::rowEntered(QVFileRightMenuView* row)
{
    // Only the entered row's sub-menu stays open; rows of a sub-menu leave their parent's open.
    for (const auto& [r, sub] : subMenus_) {
        if (!r || !sub || sub->isAncestorOf(row)) continue;
        if (r == row) {
            // The sub-menu opens at the row's right edge, and popup returns at once, unlike the
            // exec that runs the main menu.
            if (!sub->isVisible()) sub->popup(row->mapToGlobal(QPoint(row->width(), 0)));
        } else if (row->window() == fileRightMenu_) {
            sub->hide();
        }
    }
}

void QVCustomMenu::rowClicked(QVFileRightMenuView* row)
{
    // A copy, so the dictionary outlives the row if the handler rebuilds the menu.
    const QVariantMap dict = row->dict();
    // Keeps this object alive while the handlers run, whatever they do with their own reference.
    const auto self = shared_from_this();
    if (clickHandle_) clickHandle_(this, dict);
    for (const auto& [r, sub] : subMenus_)
        if (sub) sub->hide();
    // Hiding fires aboutToHide, so the handler that just got the dictionary is called again with
    // none, followed by disapperHandle_.
    fileRightMenu_->hide();
}

// Also runs when the menu closes without a pick; the empty optional is how the handler tells a
// closing from a click.
void QVCustomMenu::menuDidClose()
{
    if (clickHandle_) clickHandle_(this, std::nullopt);
    if (disapperHandle_) disapperHandle_();
}
