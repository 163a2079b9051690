#pragma once

#include <functional>

#include <QHash>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include "controls/widgets/PopMenuBase.h"
#include "foundation/DispatchLifetime.h"

class BasePopMenuCell;
class BasePopMenuTopCell;

// The editor's pop-up menu: a frameless dark window listing item dictionaries (PopMenuKeys.h) as rows, items
// alone or under group headers, placed under (or above) an anchor view. A click on an enabled row checks it,
// unchecks the rest of its list and reports the pick; the menu stays open until its owner, an outside press,
// the application's deactivation or "QHiddenBasePopViewNoti" closes it. At most one menu is shown in the process
// (PopMenuBase).
// Rows are the control kit's menu rows; sizes are in points from the kit's text measurer. Owned by its Qt
// parent (or the caller when made without one); main thread.
class QVPopMenu : public PopMenuBase {
public:
    using Completion = std::function<void(QVPopMenu* menu, qint64 groupIndex, const QString& title)>;
    using HiddenHandler = std::function<void(QVPopMenu* menu)>;

    static constexpr double kContentRoom = 11;     // above the first row (5) and below the last (6) together
    static constexpr double kTopRoom = 5;
    static constexpr double kFirstHeaderHeight = 34;
    static constexpr double kHeaderHeight = 30;    // a header row below the top of the list
    static constexpr double kRowWidthRoom = 10;    // added to a measured row's width

    // A new invisible menu.
    static QVPopMenu* menu(QWidget* owner = nullptr);
    // A menu owned by the anchor with the list and completion, shown at the anchor.
    static QVPopMenu* popMenuInView(QWidget* anchor, const MenuList& items, Completion complention);
    // The menu shown now when it is one of these, or null.
    static QVPopMenu* shownMenu();

    // Item dictionaries: texts a form lacks are ""; every item is enabled except by the longest form.
    static MenuDictionary itemForTitle(const QString& title, bool check);
    static MenuDictionary itemForTitle(const QString& title, bool check, const QString& image);
    static MenuDictionary itemForTitle(const QString& title, const QString& subTitle, bool check);
    static MenuDictionary itemForTitle(const QString& title, const QString& subTitle, bool check, const QString& image);
    static MenuDictionary itemForTitle(const QString& title, const QString& subTitle, bool check, bool enabled,
                                       const QString& image);
    // A bare string literal would turn into a flag here: name texts with QStringLiteral.
    static MenuDictionary itemForTitle(const QString&, const char*) = delete;
    static MenuDictionary itemForTitle(const QString&, const char*, bool) = delete;
    static MenuDictionary itemForTitle(const QString&, bool, const char*) = delete;
    static MenuDictionary groupForGroupTitle(const QString& title, const MenuList& items);
    static MenuDictionary groupForGroupTitle(const QString& title, const MenuList& items, const QString& btnImage);

    explicit QVPopMenu(QWidget* owner = nullptr);

    // Rebuilds the rows and the content size; a visible menu is placed at its anchor again.
    void setItems(const MenuList& items) override;
    // Places the menu under the anchor (above it when there is no room below) and shows it; another shown menu
    // is hidden first.
    void showInView(QWidget* anchor) override;

    // A top-level group's index, the index of the first group holding an item, or -1.
    qint64 groupIndexForItem(const MenuDictionary& entry) const;
    // A row's size: a group (header width + 10, 34), an item (its measured size, 10 wider).
    QSizeF sizeForItem(const MenuDictionary& entry) const;
    // The height of row `row` of the flattened list (a header below row 0 is 30).
    double heightOfRow(qsizetype row) const;

    // true gives every row its own dictionary's enabled flag; false disables every row.
    void setEditEnable(bool enable) override;
    // Rows of enabled entries with that title take the state (the dictionaries do not change).
    void setItemWithTitle(const QString& title, bool enabled);

    float maxHeight() const { return maxHeight_; }
    void setMaxHeight(float height) { maxHeight_ = height; }
    float showWidth() const { return showWidth_; }
    float showHeight() const { return showHeight_; }
    void setComplention(Completion complention) { complention_ = std::move(complention); }
    void setHiddenHander(HiddenHandler handler) { hiddenHander_ = std::move(handler); }

    // The flattened rows (each group followed by its items) and the row views by row number.
    const MenuList& showItems() const { return showItems_; }
    QWidget* showView(qsizetype row) const { return showViews_.value(row); }
    BasePopMenuCell* itemRow(qsizetype row) const;
    BasePopMenuTopCell* headerRow(qsizetype row) const;
    QWidget* parentView() const { return parentView_; }

protected:
    void reportHidden() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildRows();
    void layoutRows();
    void rowPicked(BasePopMenuCell* row);

    MenuList showItems_;
    QHash<qsizetype, QWidget*> showViews_;
    QPointer<QWidget> parentView_;
    Completion complention_;
    HiddenHandler hiddenHander_;
    float maxHeight_ = 400;
    float showWidth_ = 0;
    float showHeight_ = static_cast<float>(kContentRoom);
    DispatchLifetime lifetime_;
};
