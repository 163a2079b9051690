#pragma once

#include <memory>

#include <QWidget>

#include "foundation/DispatchLifetime.h"

class QVMetalImageView;

// The widget that shows a display view (QVMetalImageView): it gives the view its frame and a layout pass on
// every resize, and paints the view's presented drawable scaled into its rectangle over black. Owned by its
// Qt parent; holds the view (shared with the producer that renders into it). Main thread only.
class QVMetalImageViewWidget : public QWidget {
public:
    explicit QVMetalImageViewWidget(std::shared_ptr<QVMetalImageView> view, QWidget* parent = nullptr);
    ~QVMetalImageViewWidget() override;

    const std::shared_ptr<QVMetalImageView>& view() const { return view_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<QVMetalImageView> view_;
    DispatchLifetime lifetime_;
};
