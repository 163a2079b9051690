#pragma once

#include <memory>

#include "app/editor/toolbar/QVEditToolView.h"
#include "model/QVSource.h"

// The strip between the editor's preview and its timeline: split, separate sound and link on the left, the
// timeline's fit, detailed, zoom out, zoom slider and zoom in on the right. Its items carry the tags the editor
// controller acts on (4 split, 5 separate, 6 link, 11 fit, 12 detailed, 13 zoom in, 14 zoom out, 15 the zoom
// slider) and are enabled for what applies to the current clips. Owned by its Qt parent (the controller); the
// delegate is an observer its owner clears. Main thread.
class QVEditViewCenterToolView : public QVEditToolView {
public:
    static constexpr int kHeight = 36;
    static constexpr double kSliderWidth = 120;

    explicit QVEditViewCenterToolView(QWidget* parent = nullptr);

    QVSourceList currentSources() const { return currentSources_; }
    void setCurrentSources(const QVSourceList& sources) { currentSources_ = sources; }
    // Enables the items that apply to the current clips: split with one clip, separation with one video clip
    // whose sound is not yet separated, linking with two clips or more (shown selected while they are exactly
    // one linked group).
    void updateState();
    // The zoom slider follows the timeline's zoom (0 to 1).
    void setZoom(double zoom);
    double zoom() const;

    std::shared_ptr<QVEditToolItem> itemWithTag(qint64 tag) const;
    // The item frames for a strip width: the left group from the left edge, the zoom group from the right.
    static QList<QRectF> itemFramesForWidth(double width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeItems();
    void showEnabled(const std::shared_ptr<QVEditToolItem>& item, bool enabled);

    QVSourceList currentSources_;
};
