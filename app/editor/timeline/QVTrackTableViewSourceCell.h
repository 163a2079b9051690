#pragma once

#include <memory>

#include "Core/editor/timeline/QVClipCellLook.h"
#include "app/editor/timeline/QVTrackTableViewCell.h"

class QVSource;
class QVSourceCellBottomView;
class QVSourceCellEffectButtonView;

// The cell of one clip on the timeline, for each kind of clip (video, picture, sticker, text, audio, filter,
// mosaic: the kind decides its colours). It moves and trims from both edges, draws its body with the kind's
// colours (grey when the clip's condition fails, a missing file above all), a thicker border when selected and
// half alpha when hidden or on a locked track, and carries the bottom bar and the effect buttons. A cell whose
// content is narrower than kCompactWidth is compact: it sheds those (and a video cell its thumbnails) and is a
// plain painted block, so a timeline fitted to hundreds of clips lays out and paints one body per clip rather
// than a tree of widgets. The looks are painted. Owned by its Qt parent (the table's document view); main thread.
class QVTrackTableViewSourceCell : public QVTrackTableViewCell {
public:
    static constexpr double kContentInset = 5;  // each side: the trim handles centre on the clip's edges
    // Content narrower than this would cut even the first effect button (8 pt in, 24 pt wide): no decorations.
    static constexpr double kCompactWidth = 32;

    QVTrackTableViewSourceCell(QVClipCellKind kind, QWidget* parent = nullptr);

    // The cell of the kind the clip calls for, with the clip set; nothing for a clip that gets no cell.
    static QVTrackTableViewSourceCell* cellForSource(const std::shared_ptr<QVSource>& source, QWidget* parent);

    QVClipCellKind kind() const { return kind_; }
    std::shared_ptr<QVSource> source() const { return source_; }
    virtual void setSource(std::shared_ptr<QVSource> source);
    bool isDragCut() const { return isDragCut_; }
    void setIsDragCut(bool v) { isDragCut_ = v; }

    void setSelected(bool v) override;
    void setCellVisible(bool v) override;
    void setLock(bool v) override;
    void reloadData() override;

    QVClipCellLook::Colors colors() const { return colors_; }
    // The clip's media file is gone: the cell says so (and so does its accessible description).
    bool isMediaMissing() const { return mediaMissing_; }
    double borderWidth() const { return QVClipCellLook::borderWidth(isSelected()); }
    double alpha() const override { return QVClipCellLook::alpha(isCellVisible(), isLock()); }
    QVSourceCellBottomView* bottomView() const { return bottomView_; }
    QVSourceCellEffectButtonView* effectButtonView() const { return effectButtonView_; }
    bool isCompact() const { return compact_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void updateContentViewFrame() override;
    // Places the decorations inside the content view (its size in points).
    virtual void layoutContent(const QSizeF& content);
    void updateBackgroundColor();

private:
    QVClipCellKind kind_;
    std::shared_ptr<QVSource> source_;
    bool isDragCut_ = false;
    bool mediaMissing_ = false;
    bool compact_ = false;
    QVClipCellLook::Colors colors_;
    QVSourceCellBottomView* bottomView_ = nullptr;
    QVSourceCellEffectButtonView* effectButtonView_ = nullptr;
};
