#pragma once

#include <memory>

#include <QList>
#include <QWidget>

#include "app/editor/toolbar/QVEditToolItem.h"
#include "foundation/DispatchLifetime.h"

class QVEditToolItemView;
class QVEditToolView;

// Hears the user's actions on an edit tool strip, with the item model of the control (tell the controls apart
// by its `tag`). Every report is optional; main thread.
class QVEditToolViewDelegate {
public:
    virtual ~QVEditToolViewDelegate() = default;
    // A button item was clicked (its view has already flipped its selected state).
    virtual void editToolViewButtonDidSelect(QVEditToolView*, const std::shared_ptr<QVEditToolButtonItem>&) {}
    // An entry of a pop-up list was picked (the entry in force included).
    virtual void editToolViewPopButtonDidSelectItem(QVEditToolView*, const std::shared_ptr<QVEditToolPopButtonItem>&,
                                                    qint64 /*selectIndex*/)
    {
    }
    // The volume control changed: volume 0 to 1; state 1 pressed, 2 dragged, 3 released.
    virtual void editToolViewVolumeDidChange(QVEditToolView*, const std::shared_ptr<QVEditToolVolumeItem>&,
                                             double /*value*/, qint64 /*state*/)
    {
    }
    // The slider changed: value 0 to 1; state 1 began, 2 changed, 3 ended.
    virtual void editToolViewSliderDidChange(QVEditToolView*, const std::shared_ptr<QVEditToolSliderItem>&,
                                             double /*value*/, qint64 /*state*/)
    {
    }
};

// A strip of controls made from item models: one item view per model of a known type (button, pop-up list,
// volume, slider; other types get none), each placed at its model's frame. The strip lays out nothing itself.
// Every action goes to the delegate with the item model.
//
// Owned by its Qt parent; owns its item views (Qt children), each of which holds its model; the delegate is an
// observer that its owner clears. Main thread.
class QVEditToolView : public QWidget {
public:
    explicit QVEditToolView(QWidget* parent = nullptr);
    explicit QVEditToolView(const QVEditToolItemList& items, QWidget* parent = nullptr);

    const QVEditToolItemList& items() const { return items_; }
    // Removes every child view, then makes and places the views of the new items.
    void setItems(const QVEditToolItemList& items);
    // The views of the current items, in item order.
    const QList<QVEditToolItemView*>& itemViews() const { return itemViews_; }
    // The view made for an item model, if any.
    QVEditToolItemView* itemViewForItem(const QVEditToolItem* item) const;
    // Places every item view at its own model's frame (a zero rectangle for a view without a model).
    void updateFrame();

    QVEditToolViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVEditToolViewDelegate* delegate) { delegate_ = delegate; }

private:
    void buildItemViews();

    QVEditToolItemList items_;
    QList<QVEditToolItemView*> itemViews_;
    QVEditToolViewDelegate* delegate_ = nullptr;
    DispatchLifetime lifetime_;
};
