#pragma once

#include "app/editor/timeline/QVTrackTableViewSourceCell.h"

class QVThumbView;

// The cell of a video clip: the clip cell with a strip of thumbnails over its body, refreshed when the cell's
// width, the timeline scale or its visible part changes (never at scale 0, never while compact: the strip is
// hidden then and fills once the cell widens). Owned by its Qt parent; main thread.
class QVTrackVideoSourceCell : public QVTrackTableViewSourceCell {
public:
    explicit QVTrackVideoSourceCell(QWidget* parent = nullptr);

    QVThumbView* thumbView() const { return thumbView_; }
    void setSource(std::shared_ptr<QVSource> source) override;
    void setWidthOfSeconds(double v) override;
    // A new size refreshes the thumbnails once the frame is applied; a new position alone does not.
    void setFrame(const QRectF& yUpFrame) override;
    void reloadData() override;
    void visibleRectChanged() override;
    void updateThumbWithState(qint64 state);
    void updateFrame(qint64 state) { updateThumbWithState(state); }

protected:
    void layoutContent(const QSizeF& content) override;

private:
    QVThumbView* thumbView_ = nullptr;
};
