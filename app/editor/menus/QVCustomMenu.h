#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QVariantMap>

class QMenu;
class QMouseEvent;
class QWidget;
class QVFileRightMenuView;

// The editor's contextual menu: one QMenu whose every entry is a custom row (QVFileRightMenuView) made from
// an item dictionary, with 5-point spacers at the top and bottom and 9-point separators. A click on an enabled
// row reports the row's dictionary to `clickHandle` and closes the menu; every close then reports no
// dictionary and runs `disapperHandle`, so a click reaches `clickHandle` twice. Made per use by its client
// (shared, rows hold it weakly) and owns its QMenu; main thread. The pop-up calls block until the menu closes.
class QVCustomMenu : public std::enable_shared_from_this<QVCustomMenu> {
public:
    using ClickHandle = std::function<void(QVCustomMenu* menu, const std::optional<QVariantMap>& dict)>;
    using DisapperHandle = std::function<void()>;

    static constexpr int kSpacerHeight = 5;
    static constexpr int kSeparatorHeight = 9;
    static inline const QString kMenuTitle = QStringLiteral("Contextual Menu");

    // A new menu with no items.
    static std::shared_ptr<QVCustomMenu> menu();
    QVCustomMenu();
    ~QVCustomMenu();
    QVCustomMenu(const QVCustomMenu&) = delete;
    QVCustomMenu& operator=(const QVCustomMenu&) = delete;

    QMenu* fileRightMenu() const { return fileRightMenu_; }
    QList<QVariantMap> itemDicts() const { return itemDicts_; }
    void setClickHandle(ClickHandle handle) { clickHandle_ = std::move(handle); }
    void setDisapperHandle(DisapperHandle handle) { disapperHandle_ = std::move(handle); }
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double v) { maxWidth_ = v; }

    // Closes the menu, removes every item and adds the top spacer.
    void clearAllItems();
    // Adds one row (with its sub-menu for sub-menu entries).
    void addMenuItemWithDict(const QVariantMap& dict);
    void addSepline();
    // Adds the bottom spacer and shows the menu at the event's position in `view` (or its global position
    // without a view) until it closes.
    void popUpWithEvent(const QMouseEvent& event, QWidget* view);
    // Adds the bottom spacer and shows the menu at the rectangle's origin, in the coordinates of the view's
    // window (y down), until it closes.
    void showWithRect(const QRectF& rect, QWidget* view);

    // Item dictionaries (see QVMenuItemDict).
    static QVariantMap itemWithTitle(const QString& title, bool editEnabled, quint64 actionType);
    static QVariantMap itemWithTitle(const QString& title, const QString& iconImg, bool editEnabled,
                                     const QList<QVariantMap>& subMenuTitleArr, quint64 actionType);

    // The row widgets of the menu (or of a row's sub-menu), in order.
    QList<QVFileRightMenuView*> rows() const;
    QMenu* subMenuOfRow(const QVFileRightMenuView* row) const;

private:
    void addFixedItem(QMenu* menu, QWidget* view);
    void addSpacer(bool sizable);
    QVFileRightMenuView* makeRow(QWidget* parent, const QVariantMap& dict);
    void rowClicked(QVFileRightMenuView* row);
    void rowEntered(QVFileRightMenuView* row);
    void menuDidClose();

    QMenu* fileRightMenu_ = nullptr; // owned (deleted with this object)
    QList<QVariantMap> itemDicts_;
    ClickHandle clickHandle_;
    DisapperHandle disapperHandle_;
    double maxWidth_ = 0;
    QList<QPair<QPointer<QVFileRightMenuView>, QPointer<QMenu>>> subMenus_;
};
