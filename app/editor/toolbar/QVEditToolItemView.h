#pragma once

#include <memory>

#include <QRectF>
#include <QWidget>

class QVEditToolItem;

// The base of the edit tool strip's item views: holds its item model and gives its control the whole view
// whenever the view is resized (subclasses lay their control out in `layoutControl`). Owned by its Qt parent
// (the strip); main thread.
class QVEditToolItemView : public QWidget {
public:
    QVEditToolItemView(std::shared_ptr<QVEditToolItem> item, QWidget* parent = nullptr);

    const std::shared_ptr<QVEditToolItem>& item() const { return item_; }
    // The view's geometry in its parent, in points (rounded to whole points).
    void setFrame(const QRectF& frame);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Lays the control out over the view's bounds.
    virtual void layoutControl() {}

private:
    std::shared_ptr<QVEditToolItem> item_;
};
