/*
 * Joins the shared edit manager to the pop-up menus. A build method asks the manager for groups of
 * items, fills a new menu with translated titles and installs a click handler that passes the
 * choice back to the manager with the caller's completion. A show method builds the same menu and
 * blocks until it closes, so the answer arrives during that call. The handlers also run on
 * closing, when there is no chosen item.
 */
#include "app/editor/menus/QVProjectEditMenus.h"

#include <QMouseEvent>
#include <QWidget>

#include "Core/editor/QVMenuItemDict.h"
#include "app/editor/menus/QVCustomMenu.h"
#include "controls/services/LocalizedText.h"

namespace {

// An event lives only while it is being delivered, but the click handler may need it later, so a
// heap copy is shared with the handler. Null stays null.
std::shared_ptr<const QMouseEvent> keep(const QMouseEvent* event)
{
    if (!event) return nullptr;
    return std::shared_ptr<const QMouseEvent>(static_cast<QMouseEvent*>(event->clone()));
}

// The groups with translated titles, a separator between groups.
void fill(QVCustomMenu& menu, const QVProjectEditManager::MenuGroups& groups)
{
    // Needed even for a new menu, since this call also adds the top spacer.
    menu.clearAllItems();
    for (qsizetype g = 0; g < groups.size(); ++g) {
        // Each item is a copy, so replacing its title leaves the manager's groups unchanged. The
        // row keeps the translated title, and a click reports that one.
        for (QVariantMap item : groups[g]) {
            item.insert(QVMenuItemDict::kItemTitleKey,
                        QVProjectEditMenus::localizedTitle(QVMenuItemDict::title(item)));
            menu.addMenuItemWithDict(item);
        }
        // Separators go between groups only: three groups get two, and an empty list gets none.
        if (g + 1 < groups.size()) menu.addSepline();
    }
}

// Goes to the manager with each answer, because the titles that come back from the menu are
// translated. It must translate exactly as fill does.
const QVProjectEditManager::Localizer kLocalizer = [](const QString& english) {
    return QVProjectEditMenus::localizedTitle(english);
};

} // namespace

QString QVProjectEditMenus::localizedTitle(const QString& english)
{
    return app_detail::localizedString(english);
}

std::shared_ptr<QVCustomMenu> QVProjectEditMenus::buildSourceViewMenuWithSource(
    const std::shared_ptr<QVSource>& source, const QMouseEvent* event,
    const QVProjectEditManager::SourceMenuCompletion& completed)
{
    const auto manager = QVProjectEditManager::projectEditManager();
    // Callers must check for null: no menu is made when the manager refuses the source.
    if (!manager->isCanShowSourceMenuWithSource(source)) return nullptr;
    auto menu = QVCustomMenu::menu();
    fill(*menu, manager->sourceMenuItemsWithSource(source));
    const std::weak_ptr<QVProjectEditManager> weak = manager;
    const auto kept = keep(event);
    // The handler owns the source and the event copy but holds the manager weakly, so a choice
    // made after the manager is gone is dropped. The optional dictionary is passed on as it is,
    // closing included.
    menu->setClickHandle([weak, source, kept, completed](QVCustomMenu*, const std::optional<QVariantMap>& dict) {
        if (const auto m = weak.lock()) m->sourceViewRightMouseDown(dict, source, kept, completed, kLocalizer);
    });
    return menu;
}

void QVProjectEditMenus::showSourceViewMenuWithSource(const std::shared_ptr<QVSource>& source,
                                                      const QMouseEvent& event, QWidget* contentView,
                                                      const QVProjectEditManager::SourceMenuCompletion& completed)
{
    if (const auto menu = buildSourceViewMenuWithSource(source, &event, completed))
        menu->popUpWithEvent(event, contentView);
}

namespace {

// Unlike the source menu, this hands the manager a title rather than the dictionary. A click
// therefore leads to two calls: first with the translated title, then with an empty string when
// the menu closes.
void answerTracks(QVCustomMenu& menu, const std::shared_ptr<QVTrackItem>& track,
                  const std::shared_ptr<const QMouseEvent>& event,
                  const QVProjectEditManager::TrackMenuCompletion& completed)
{
    const std::weak_ptr<QVProjectEditManager> weak = QVProjectEditManager::projectEditManager();
    menu.setClickHandle([weak, track, event, completed](QVCustomMenu*, const std::optional<QVariantMap>& dict) {
        const auto m = weak.lock();
        if (!m) return;
        m->trackHandleWithType(dict ? QVMenuItemDict::title(*dict) : QString(), track, event, completed, kLocalizer);
    });
}

} // namespace

std::shared_ptr<QVCustomMenu> QVProjectEditMenus::buildTrackCellMenuWithTrackItem(
    const std::shared_ptr<QVTrackItem>& track, const QMouseEvent* event, bool isTrackView,
    const QVSourceList& pasteSources, const QVProjectEditManager::TrackMenuCompletion& completed)
{
    const auto manager = QVProjectEditManager::projectEditManager();
    auto menu = QVCustomMenu::menu();
    fill(*menu, manager->trackCellMenuItemsWithTrackItem(track, isTrackView, pasteSources));
    answerTracks(*menu, track, keep(event), completed);
    return menu;
}

void QVProjectEditMenus::showTrackCellMenuWithTrackItem(const std::shared_ptr<QVTrackItem>& track,
                                                        const QMouseEvent& event, bool isTrackView,
                                                        const QVSourceList& pasteSources, QWidget* contentView,
                                                        const QVProjectEditManager::TrackMenuCompletion& completed)
{
    // This builder does not return null, so no check is needed. The temporary shared pointer lasts
    // to the end of the statement and keeps the menu alive while it is open.
    buildTrackCellMenuWithTrackItem(track, &event, isTrackView, pasteSources, completed)
        ->popUpWithEvent(event, contentView);
}

std::shared_ptr<QVCustomMenu> QVProjectEditMenus::buildTrackMenuWithTrackItem(
    const std::shared_ptr<QVTrackItem>&, const QVProjectEditManager::TrackMenuCompletion& completed)
{
    auto menu = QVCustomMenu::menu();
    fill(*menu, QVProjectEditManager::projectEditManager()->trackMenuItems());
    // The manager is answered with no track and no event for this menu.
    answerTracks(*menu, nullptr, nullptr, completed);
    return menu;
}

void QVProjectEditMenus::showTrackMenuWithTrackItem(const std::shared_ptr<QVTrackItem>& track, QWidget* sender,
                                                    QWidget* contentView,
                                                    const QVProjectEditManager::TrackMenuCompletion& completed)
{
    const auto menu = buildTrackMenuWithTrackItem(track, completed);
    // Without a sender the rectangle stays at (0, 0), which showWithRect then takes as a screen
    // position.
    QRectF rect;
    if (sender) {
        // A child widget's geometry is in its parent's coordinates, so the mapping has to start
        // from the parent.
        QWidget* from = sender->parentWidget() ? sender->parentWidget() : sender;
        QWidget* window = (contentView ? contentView : sender)->window();
        // mapTo requires `window` to be an ancestor of `from`, so `contentView` has to lie in the
        // sender's window.
        const QPoint inWindow = from->mapTo(window, sender->geometry().topLeft());
        rect = QRectF(inWindow, sender->size());
        // Only the origin matters to the menu: a sender 30 wide at (100, 40) opens it at (130, 40)
        // in the window, level with the sender's top edge.
        rect.translate(sender->width(), 0);
    }
    menu->showWithRect(rect, sender);
}
