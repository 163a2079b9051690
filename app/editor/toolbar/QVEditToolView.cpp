/*
 * Turns a list of item models into child views and passes their reports to one delegate. setItems
 * detaches the old children, then buildItemViews picks a view class by each model's type, wires
 * its callback and finally places all views through updateFrame. A report travels from the view to
 * its lambda, which recovers the typed model from the view and calls the delegate only if the
 * strip, the delegate and the model are all there.
 */
#include "app/editor/toolbar/QVEditToolView.h"


#include "app/editor/toolbar/QVEditToolItemButton.h"
#include "app/editor/toolbar/QVEditToolItemPopButton.h"
#include "app/editor/toolbar/QVEditToolItemSlider.h"
#include "app/editor/toolbar/QVEditToolItemVolume.h"

namespace {

// Gives null when the model's class does not match its declared type, and the report is then
// dropped.
template <class T>
std::shared_ptr<T> modelOf(QVEditToolItemView* view)
{
    return view ? std::dynamic_pointer_cast<T>(view->item()) : nullptr;
}

} // namespace

QVEditToolView::QVEditToolView(QWidget* parent) : QVEditToolView(QVEditToolItemList(), parent) {}

QVEditToolView::QVEditToolView(const QVEditToolItemList& items, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setItems(items);
}

void QVEditToolView::setItems(const QVEditToolItemList& items)
{
    items_ = items;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        // Deletion waits for the event loop, so a view whose own report led to setItems is not
        // destroyed in the middle of that call.
        child->deleteLater();
    }
    itemViews_.clear();
    buildItemViews();
}

void QVEditToolView::buildItemViews()
{
    // The views' reports hold the strip weakly: the strip owns them.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    for (const auto& item : items_) {
        // A null entry gets no view, so itemViews_ can be shorter than items_ and their indexes
        // need not match.
        if (!item) continue;
        QVEditToolItemView* view = nullptr;
        switch (item->type()) {
        case QVEditToolItem::kTypeButton: {
            auto* button = new QVEditToolItemButton(item, this);
            button->didSelect = [this, alive](QVEditToolItemButton* v) {
                auto model = modelOf<QVEditToolButtonItem>(v);
                // A detached view may outlive the strip until its deferred deletion, so alive is
                // tested before delegate_ is read.
                if (!alive.expired() && delegate_ && model) delegate_->editToolViewButtonDidSelect(this, model);
            };
            view = button;
            break;
        }
        case QVEditToolItem::kTypeSlider: {
            auto* slider = new QVEditToolItemSlider(item, this);
            slider->sliderDidChange = [this, alive](QVEditToolItemSlider* v, qint64 state, double value) {
                auto model = modelOf<QVEditToolSliderItem>(v);
                if (!alive.expired() && delegate_ && model)
                    delegate_->editToolViewSliderDidChange(this, model, value, state);
            };
            view = slider;
            break;
        }
        case QVEditToolItem::kTypePopButton: {
            auto* pop = new QVEditToolItemPopButton(item, this);
            pop->didSelect = [this, alive](QVEditToolItemPopButton* v, qint64 index, const QStringList&) {
                auto model = modelOf<QVEditToolPopButtonItem>(v);
                if (!alive.expired() && delegate_ && model)
                    delegate_->editToolViewPopButtonDidSelectItem(this, model, index);
            };
            view = pop;
            break;
        }
        case QVEditToolItem::kTypeVolume: {
            auto* volume = new QVEditToolItemVolume(item, this);
            volume->didChange = [this, alive](QVEditToolItemVolume* v, qint64 state, double value) {
                auto model = modelOf<QVEditToolVolumeItem>(v);
                if (!alive.expired() && delegate_ && model)
                    delegate_->editToolViewVolumeDidChange(this, model, value, state);
            };
            view = volume;
            break;
        }
        default: break;
        }
        if (!view) continue;
        // Qt keeps a child added to an already visible parent hidden until it is shown.
        view->show();
        itemViews_.append(view);
    }
    updateFrame();
}

// Compares model addresses; a model listed twice yields its first view.
QVEditToolItemView* QVEditToolView::itemViewForItem(const QVEditToolItem* item) const
{
    for (QVEditToolItemView* v : itemViews_)
        if (v->item().get() == item) return v;
    return nullptr;
}

void QVEditToolView::updateFrame()
{
    // setFrame ignores a non-finite frame, so such a view keeps its earlier place.
    for (QVEditToolItemView* v : itemViews_) v->setFrame(v->item() ? v->item()->frame() : QRectF());
}
