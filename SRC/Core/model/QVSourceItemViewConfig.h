#pragma once

#include <memory>

#include <QColor>
#include <QImage>

// The look of the frame and handle nodes drawn around the selected clip on the canvas. One shared instance
// (`defaultConfig`) for the process, read by the canvas handle layer on every redraw; main thread only.
class QVSourceItemViewConfig {
public:
    QVSourceItemViewConfig();
    // The shared instance, made with the defaults on the first call (main thread).
    static std::shared_ptr<QVSourceItemViewConfig> defaultConfig();

    double width() const { return width_; }
    void setWidth(double v) { width_ = v; }
    qint64 sourceItemViewType() const { return sourceItemViewType_; }
    void setSourceItemViewType(qint64 v) { sourceItemViewType_ = v; }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double v) { lineWidth_ = v; }
    bool isDotted() const { return isDotted_; }
    void setIsDotted(bool v) { isDotted_ = v; }
    QColor lineColor() const { return lineColor_; }
    void setLineColor(const QColor& v) { lineColor_ = v; }
    bool isAntLine() const { return isAntLine_; }
    void setIsAntLine(bool v) { isAntLine_ = v; }
    QColor antLineColor() const { return antLineColor_; }
    void setAntLineColor(const QColor& v) { antLineColor_ = v; }
    bool isNeedAnchor() const { return isNeedAnchor_; }
    void setIsNeedAnchor(bool v) { isNeedAnchor_ = v; }
    // Node styles: 0 none, 1 filled square, 2 outlined square, 3 filled circle, 4 outlined circle, 5 a filled
    // outer circle (nodeOuterCircle) with a filled inner circle (nodeColor), 6 the same two circles outlined,
    // 7 the node image.
    qint64 frameNodeType() const { return frameNodeType_; }
    void setFrameNodeType(qint64 v) { frameNodeType_ = v; }
    QColor nodeColor() const { return nodeColor_; }
    void setNodeColor(const QColor& v) { nodeColor_ = v; }
    // 0 lets the handle layer derive the node size from the line width.
    float nodeWidth() const { return nodeWidth_; }
    void setNodeWidth(float v) { nodeWidth_ = v; }
    bool nodeIsDotted() const { return nodeIsDotted_; }
    void setNodeIsDotted(bool v) { nodeIsDotted_ = v; }
    QColor nodeOuterCircle() const { return nodeOuterCircle_; }
    void setNodeOuterCircle(const QColor& v) { nodeOuterCircle_ = v; }
    bool nodeOuterIsDotted() const { return nodeOuterIsDotted_; }
    void setNodeOuterIsDotted(bool v) { nodeOuterIsDotted_ = v; }
    QImage nodeImage() const { return nodeImage_; }
    void setNodeImage(const QImage& v) { nodeImage_ = v; }

private:
    double width_ = 4.0;
    qint64 sourceItemViewType_ = 1;
    double lineWidth_ = 1.0;
    bool isDotted_ = true;
    QColor lineColor_ = Qt::white;
    bool isAntLine_ = true;
    QColor antLineColor_ = Qt::black;
    bool isNeedAnchor_ = true;
    qint64 frameNodeType_ = 5;
    QColor nodeColor_ = Qt::white;
    float nodeWidth_ = 0.0f;
    bool nodeIsDotted_ = false;
    QColor nodeOuterCircle_;
    bool nodeOuterIsDotted_ = false;
    QImage nodeImage_;
};
