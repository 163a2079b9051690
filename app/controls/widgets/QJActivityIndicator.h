#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QTimer;

// A spinner of twelve fins drawn in its own paint pass: a bright head fin steps one fin per 0.05 s tick
// (clockwise) and leaves a fading trail. Stopping lets the fins fade out (about a dozen ticks) before the
// timer ends. updateFrame is the tick; tests call it directly. Owned by its Qt parent; main thread.
class QJActivityIndicator : public QWidget {
public:
    static constexpr int kFinCount = 12;
    static constexpr int kTickMs = 50;
    static constexpr double kRestingAlpha = 0.15;

    explicit QJActivityIndicator(QWidget* parent = nullptr);

    void startAnimation();
    // Asks for the fade: the head is no longer renewed and the timer ends once every fin rests.
    void stopAnimation();
    void updateFrame();
    void actuallyStartAnimation();
    void actuallyStopAnimation();

    bool isAnimating() const { return isAnimating_; }
    void setIsAnimating(bool animating) { isAnimating_ = animating; }
    bool isFadingOut() const { return isFadingOut_; }
    int position() const { return position_; }
    const QList<QColor>& finColors() const { return finColors_; }
    QColor foreColor() const { return foreColor_; }
    void setColor(const QColor& color);
    QColor backColor() const { return backColor_; }
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int position_ = 0;
    QList<QColor> finColors_;
    bool isFadingOut_ = false;
    bool isAnimating_ = false;
    QTimer* animationTimer_ = nullptr;
    QColor foreColor_ = Qt::black;
    QColor backColor_ = Qt::transparent;
};
