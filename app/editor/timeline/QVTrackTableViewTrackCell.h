#pragma once

#include <QColor>
#include <memory>

#include "app/editor/timeline/QVTrackTableViewCell.h"

class QVTrackItem;

// The cell of one track row: holds its track and takes the track's visibility and lock (a locked track's row
// takes no gestures). Takes presses only; its background is the row colour the track view gives it. Owned by its
// Qt parent; main thread.
class QVTrackTableViewTrackCell : public QVTrackTableViewCell {
public:
    explicit QVTrackTableViewTrackCell(std::shared_ptr<QVTrackItem> trackItem = nullptr, QWidget* parent = nullptr);

    std::shared_ptr<QVTrackItem> trackItem() const { return trackItem_; }
    void setTrackItem(std::shared_ptr<QVTrackItem> trackItem);
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<QVTrackItem> trackItem_;
    QColor background_;
};
