#pragma once

#include <QColor>
#include <QPointer>
#include <QRectF>

#include "controls/rules/PopMenuKeys.h"
#include "controls/widgets/PopupWindow.h"
#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"

class QScrollArea;

// What the kit's and the editor's pop-up menus share: a frameless popup window with a rounded ground and a
// scrolling row area, the item list, and the rule that at most one menu is shown in the process (showing one
// hides the one shown before). Every hide (also of a menu that was not shown) is reported through
// reportHidden(); "QHiddenBasePopViewNoti" and the application's deactivation hide it. Subclasses lay out the
// rows and place the window. Owned by its Qt parent (or the caller when made without one); main thread.
class PopMenuBase : public PopupWindow {
public:
    ~PopMenuBase() override;

    // The menu shown now, or null.
    static PopMenuBase* shownMenu();

    const MenuList& items() const { return items_; }
    virtual void setItems(const MenuList& items) = 0;
    // Places the menu at the anchor and shows it; another shown menu is hidden first.
    virtual void showInView(QWidget* anchor) = 0;
    // Makes the menu invisible and, when it is the shown one, no longer shown.
    void hidden();
    // Shows (in the shown ground colour) or hides; every hide calls reportHidden().
    void setIsVisible(bool visible);
    // The position of the checked item of a list (group g, or the flat list for 0); 0 when none or out of range.
    quint64 indexOfSelectedForGroup(quint64 group) const;

    float maxWidth() const { return maxWidth_; }
    void setMaxWidth(float width) { maxWidth_ = width; }
    bool needCover() const { return needCover_; }
    void setNeedCover(bool cover) { needCover_ = cover; }
    bool editEnable() const { return editEnable_; }
    virtual void setEditEnable(bool enable) = 0;

    QWidget* bgView() const { return bgView_; }
    QScrollArea* contentScroll() const { return contentScroll_; }
    QWidget* contentCV() const { return contentCV_; }

protected:
    // `resting` fills the ground until the menu is first shown, `shown` from then on.
    PopMenuBase(QWidget* owner, const QColor& resting, const QColor& shown);

    // Hides the menu shown now (unless it is this one) and makes this one the shown menu; call before placing.
    void takeShownPlace();
    // The anchor's frame and its screen's (whole and available) on the y-up desktop, and the desktop's
    // Qt rectangle that flips them.
    struct ScreenFrames {
        QRectF desktop;
        QRectF screen;
        QRectF available;
        QRectF anchor;
    };
    static ScreenFrames screenFrames(QWidget* anchor);

    // Calls the subclass's hidden handler.
    virtual void reportHidden() = 0;
    void dismiss() override { hidden(); }
    void resizeEvent(QResizeEvent* event) override;

    MenuList items_;
    float maxWidth_ = 0;
    bool needCover_ = false;
    bool editEnable_ = true;

private:
    QColor shownGround_;
    QWidget* bgView_;
    QScrollArea* contentScroll_;
    QWidget* contentCV_;
    NotificationToken hideObserver_;
    DispatchLifetime lifetime_;
};
