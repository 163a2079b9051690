#pragma once

#include <QList>
#include <QWidget>

#include "app/editor/toolbar/QVEditToolItem.h"

class QVEditToolView;
class QVEditToolViewDelegate;

// The editor preview's tool strip: an edit tool strip over the whole view made from the nine items of
// fetchItems (tool mode, play, one frame back and on, speed, zoom, aspect, screenshot, volume), whose actions go
// to `delegate`. Owned by its Qt parent (the preview); the delegate is an observer its owner clears. Main thread.
class QVPreviewPlayerToolView : public QWidget {
public:
    // The items' tags.
    enum Tag : qint64 {
        kTagToolMode = 0,
        kTagPlay = 1,
        kTagFrameBack = 2,
        kTagFrameOn = 3,
        kTagSpeed = 4,
        kTagZoom = 5,
        kTagAspect = 6,
        kTagScreenshot = 7,
        kTagVolume = 8,
    };
    // The strip's height in points (the items sit at y 10, 20 high).
    static constexpr int kHeight = 40;

    explicit QVPreviewPlayerToolView(QWidget* parent = nullptr);

    static QStringList toolModeTitles();
    static QStringList speedTitles();
    static QStringList zoomTitles();
    static QStringList aspectTitles();
    // The nine items, made anew on every call.
    static QVEditToolItemList fetchItems();

    QVEditToolViewDelegate* delegate() const { return delegate_; }
    // Also the tool view's delegate.
    void setDelegate(QVEditToolViewDelegate* delegate);
    QVEditToolView* toolView() const { return toolView_; }
    // Qt geometry; the tool view follows at once, shown or not.
    void setFrame(const QRect& frame);
    const QList<QWidget*>& itemViews() const { return itemViews_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setup();
    void initUI();
    void addToolView();

    QVEditToolViewDelegate* delegate_ = nullptr;
    QVEditToolView* toolView_ = nullptr;
    QList<QWidget*> itemViews_;
};
