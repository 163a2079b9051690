#pragma once

#include <QColor>
#include <QMarginsF>
#include <QWidget>

// An overlay for the track area: a coloured panel inset from its edges that lets mouse events through to what
// lies beneath only while editing is allowed, and swallows every press, release, move and right click while it
// is not. Nothing places it by itself; its owner sets `isCanEdit`. Owned by its Qt parent; main thread.
class QVTrackViewCoverView : public QWidget {
public:
    explicit QVTrackViewCoverView(QWidget* parent = nullptr);

    // The panel, made on first use over the bounds less the insets.
    QWidget* contentView();
    QMarginsF insets() const { return insets_; } // top, left, bottom, right as left/top/right/bottom fields
    void setInsets(const QMarginsF& insets);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    bool isCanEdit() const { return isCanEdit_; }
    void setIsCanEdit(bool canEdit);
    // The panel's frame in the cover's y-up coordinates.
    QRectF contentFrame() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();

    QWidget* contentView_ = nullptr;
    QMarginsF insets_;
    QColor backgroundColor_;
    bool isCanEdit_ = false;
};
