#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "controls/widgets/PopMenuBase.h"
#include "foundation/DispatchLifetime.h"

class BasePopMenuCell;
class BasePopMenuTopCell;

// The dark pop-up menu: a frameless popup window that opens next to an anchor view, placed relative to the
// anchor's window, and lists rows (title, second line, mark image, check mark), flat or under group headers.
// A click moves the check mark within its list, writes kMenuItemIsCheckKey into the caller's own dictionaries
// and calls the completion; closing is the owner's choice. A press outside closes it and still reaches its
// target, except a press on the anchor, which only closes it; the application going inactive and
// "QHiddenBasePopViewNoti" close it too; showing it hides any other shown menu (PopMenuBase). Owned by its Qt parent (or the caller when made without one);
// main thread.
class PopMenu : public PopMenuBase {
public:
    using Completion = std::function<void(PopMenu* menu, qint64 groupIndex, const QString& title)>;
    using HiddenHandler = std::function<void(PopMenu* menu)>;

    // A new hidden menu, owned by `owner` (the caller when null).
    static PopMenu* menu(QWidget* owner = nullptr);
    // A menu owned by the anchor with the list and completion, shown at the anchor.
    static void popMenuInView(QWidget* anchor, const MenuList& items, Completion complention);

    // New item dictionaries; a text a form lacks is stored as "".
    static MenuDictionary itemForTitle(const QString& title, bool check);
    static MenuDictionary itemForTitle(const QString& title, bool check, const QString& image);
    static MenuDictionary itemForTitle(const QString& title, const QString& subTitle, bool check);
    static MenuDictionary itemForTitle(const QString& title, const QString& subTitle, bool check, const QString& image);
    // Also stores kMenuItemIsLockKey, which changes nothing in the menu.
    static MenuDictionary itemForTitle(const QString& title, bool check, bool lock);
    // A bare string literal would turn into a flag here: name texts with QStringLiteral.
    static MenuDictionary itemForTitle(const QString&, const char*) = delete;
    static MenuDictionary itemForTitle(const QString&, const char*, bool) = delete;
    static MenuDictionary itemForTitle(const QString&, bool, const char*) = delete;
    static MenuDictionary groupForGroupTitle(const QString& title, const MenuList& items);

    explicit PopMenu(QWidget* owner = nullptr);

    // Takes the list and lays it out; a list equal by value to the current one keeps the current dictionaries.
    void setItems(const MenuList& items) override;
    // Measures and places the rows and sizes the window (a visible menu keeps its top edge).
    void updateViews();
    // Places the menu at the anchor (below, or above near the screen's bottom) and shows it.
    void showInView(QWidget* anchor) override;
    void setEditEnable(bool enable) override;
    void setComplention(Completion complention) { complention_ = std::move(complention); }
    void setHiddenHander(HiddenHandler handler) { hiddenHander_ = std::move(handler); }

    const QList<BasePopMenuCell*>& views() const { return views_; }
    const QList<BasePopMenuTopCell*>& groupViews() const { return groupViews_; }

protected:
    void reportHidden() override;

private:
    void rowClicked(BasePopMenuCell* row);

    QList<BasePopMenuCell*> views_;
    QList<BasePopMenuTopCell*> groupViews_;
    Completion complention_;
    HiddenHandler hiddenHander_;
    DispatchLifetime lifetime_;
};
