#include "app/editor/QVEditViewCenterToolView.h"

#include <algorithm>

#include <QGraphicsOpacityEffect>
#include <QPainter>

#include "Core/editor/QVColorConfig.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/toolbar/QVEditToolItemButton.h"
#include "model/QVProject.h"
#include "model/QVSourceLink.h"
#include "model/QVVideoSource.h"

namespace {

constexpr double kButton = 20;
constexpr double kMargin = 16;
constexpr double kGap = 12;

// The items in strip order, each with its tag and images.
struct ItemLook {
    qint64 tag;
    const char* image;
    const char* selectImage;
    const char* name;
};
constexpr ItemLook kButtons[] = {
    {4, "ic_edit_split", "ic_edit_split", "Split"},
    {5, "ic_edit_separate", "ic_edit_separate", "Detach Audio"},
    {6, "ic_edit_link", "ic_edit_link_sel", "Link"},
    {11, "ic_edit_fit", "ic_edit_fit", "Fit to Window"},
    {12, "ic_edit_detailed", "ic_edit_detailed", "Detailed View"},
    {14, "ic_edit_zoom_out", "ic_edit_zoom_out", "Zoom Out"},
};
constexpr qint64 kSliderTag = 15;
constexpr ItemLook kZoomIn = {13, "ic_edit_zoom_in", "ic_edit_zoom_in", "Zoom In"};

std::shared_ptr<QVEditToolItem> button(const ItemLook& look)
{
    auto item = QVEditToolButtonItem::create();
    item->setTag(look.tag);
    item->setImage(QString::fromLatin1(look.image));
    item->setSelectImage(QString::fromLatin1(look.selectImage));
    item->setName(QString::fromLatin1(look.name));
    return item;
}

// Whether the clips are exactly the linked members of one group of their project.
bool isOneLinkedGroup(const QVSourceList& sources)
{
    if (sources.size() < 2 || !sources.first()) return false;
    const auto project = sources.first()->project();
    const auto link = project ? project->sourceLink() : nullptr;
    return link && link->fetchLinkStateWithSources(sources) == 1;
}

} // namespace

QVEditViewCenterToolView::QVEditViewCenterToolView(QWidget* parent) : QVEditToolView(parent)
{
    QVEditToolItemList items;
    for (const ItemLook& look : kButtons) items.append(button(look));
    auto slider = QVEditToolSliderItem::create();
    slider->setTag(kSliderTag);
    slider->setValue(0);
    slider->setPointCornerRadius(12);
    slider->setHeight(2);
    items.append(slider);
    items.append(button(kZoomIn));
    setItems(items);
    setFixedHeight(kHeight);
    placeItems();
    updateState();
}

QList<QRectF> QVEditViewCenterToolView::itemFramesForWidth(double width)
{
    const double y = (kHeight - kButton) / 2;
    QList<QRectF> frames;
    // Split, separate, link from the left.
    for (int i = 0; i < 3; ++i) frames.append(QRectF(kMargin + i * (kButton + kGap), y, kButton, kButton));
    // Fit, detailed, zoom out, slider, zoom in against the right edge.
    const double zoomIn = width - kMargin - kButton;
    const double slider = zoomIn - 8 - kSliderWidth;
    const double zoomOut = slider - 8 - kButton;
    const double detailed = zoomOut - kGap - 8 - kButton;
    const double fit = detailed - kGap - kButton;
    frames.append(QRectF(fit, y, kButton, kButton));
    frames.append(QRectF(detailed, y, kButton, kButton));
    frames.append(QRectF(zoomOut, y, kButton, kButton));
    frames.append(QRectF(slider, y, kSliderWidth, kButton));
    frames.append(QRectF(zoomIn, y, kButton, kButton));
    return frames;
}

void QVEditViewCenterToolView::placeItems()
{
    const QList<QRectF> frames = itemFramesForWidth(width());
    const QVEditToolItemList& list = items();
    for (qsizetype i = 0; i < list.size() && i < frames.size(); ++i) list[i]->setFrame(frames[i]);
    updateFrame();
}

std::shared_ptr<QVEditToolItem> QVEditViewCenterToolView::itemWithTag(qint64 tag) const
{
    for (const auto& item : items())
        if (item && item->tag() == tag) return item;
    return nullptr;
}

void QVEditViewCenterToolView::showEnabled(const std::shared_ptr<QVEditToolItem>& item, bool enabled)
{
    if (!item) return;
    item->setEnable(enabled);
    QVEditToolItemView* view = itemViewForItem(item.get());
    if (!view) return;
    view->setEnabled(enabled);
    // Unavailable items are dimmed.
    if (enabled) {
        view->setGraphicsEffect(nullptr);
    } else if (!view->graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(view);
        dim->setOpacity(0.35);
        view->setGraphicsEffect(dim);
    }
}

void QVEditViewCenterToolView::updateState()
{
    const bool one = currentSources_.size() == 1 && currentSources_.first();
    const auto video = one ? std::dynamic_pointer_cast<QVVideoSource>(currentSources_.first()) : nullptr;
    showEnabled(itemWithTag(4), one);
    showEnabled(itemWithTag(5), video && video->sourceType() == QVSource::kSourceTypeVideo && !video->isSeparateAudio());
    showEnabled(itemWithTag(6), currentSources_.size() > 1);
    const auto link = itemWithTag(6);
    link->setSelect(isOneLinkedGroup(currentSources_));
    if (auto* view = dynamic_cast<QVEditToolItemButton*>(itemViewForItem(link.get())))
        view->button()->setIsSelected(link->isSelect());
    // The other buttons are actions, not toggles: they never stay selected.
    for (qint64 tag : {4, 5, 11, 12, 13, 14})
        if (auto* view = dynamic_cast<QVEditToolItemButton*>(itemViewForItem(itemWithTag(tag).get())))
            view->button()->setIsSelected(false);
}

void QVEditViewCenterToolView::setZoom(double zoom)
{
    auto slider = std::dynamic_pointer_cast<QVEditToolSliderItem>(itemWithTag(kSliderTag));
    const double value = std::clamp(zoom, 0.0, 1.0);
    if (!slider || slider->value() == value) return;
    slider->setValue(value);
    // The slider view takes its value from the model when made.
    setItems(QVEditToolItemList(items()));
    placeItems();
    updateState();
}

double QVEditViewCenterToolView::zoom() const
{
    const auto slider = std::dynamic_pointer_cast<QVEditToolSliderItem>(itemWithTag(kSliderTag));
    return slider ? slider->value() : 0;
}

void QVEditViewCenterToolView::resizeEvent(QResizeEvent* event)
{
    QVEditToolView::resizeEvent(event);
    placeItems();
}

void QVEditViewCenterToolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QVColorConfig& colors = QVColorConfig::config();
    p.fillRect(rect(), colors.viewBG());
    p.fillRect(QRectF(0, height() - 1, width(), 1), colors.timelineLine());
}
