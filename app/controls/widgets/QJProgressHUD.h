#pragma once

#include <cstdint>
#include <functional>

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QLabel;
class QVariantAnimation;
class QJActivityIndicator;
class QJProgressIndicator;

// The one busy overlay: a child widget laid over the covered view that dims it, takes every press on it (the
// box's too) while actionsEnabled is false, and shows in its centre a dark rounded box with a spinner or a
// ring and an optional status line under it. Shows and hides fade the box over 0.15 s; the box's opacity, the
// flags and the activity count are plain fields (the fade only presents them). The shared instance lives
// while its covered view does: it is a child of that view, so it goes when the view goes, and the next use
// makes a new one. Main thread.
class QJProgressHUD : public QWidget {
public:
    static constexpr double kAnimationSeconds = 0.15;
    static constexpr double kBoxMaxWidth = 250;
    static constexpr double kBoxMaxHeight = 200;

    // The box's parts in its own y-up space and its size, for a status measured `singleLineWidth` on one line
    // and `wrappedHeight` high at the widest label (both 0 for no status).
    struct BoxLayout {
        QRectF label;
        QRectF indicator;
        QSizeF size;
    };
    static BoxLayout layoutBox(double singleLineWidth, double wrappedHeight, bool hasStatus, double padding,
                               const QSizeF& indicatorSize);

    // The shared overlay, made on first use.
    static QJProgressHUD& instance();
    static void showStatus(const QString& status, QWidget* view);
    static void showProgress(double progress, const QString& status, QWidget* view);
    // Pops one activity while keepActivityCount is set, else hides at once.
    static void dismiss();
    static void popActivity();
    // The second argument has no effect: the mask follows actionsEnabled alone.
    static void setBackgroundAlpha(double alpha, bool disableActions);

    // The instance forms of the operations above.
    void showStatusFromView(const QString& status, QWidget* view);
    void showProgressFromView(double progress, const QString& status, QWidget* view);
    void popOneActivity();
    void hideViewAnimated();

    // The box's frame centred in `rect` (only its size counts) at a scale, moved by pOffset; y-up.
    QRectF getCenterWithinRect(const QRectF& rect, double scale) const;
    static double heightForString(const QString& string, const QFont& font, double width);

    QWidget* parentView() const { return parentView_; }
    QSizeF pSize() const { return pSize_; }
    QJActivityIndicator* activityIndicator() const { return activityIndicator_; }
    QJProgressIndicator* progressIndicator() const { return progressIndicator_; }
    QLabel* label() const { return label_; }
    QWidget* MainHUD() const { return box_; }
    QWidget* backgroundMask() const { return mask_; }

    bool keepActivityCount() const { return keepActivityCount_; }
    void setKeepActivityCount(bool keep) { keepActivityCount_ = keep; }
    bool animatingShow() const { return animatingShow_; }
    bool displaying() const { return displaying_; }
    bool actionsEnabled() const { return actionsEnabled_; }
    void setActionsEnabled(bool enabled);
    std::uint64_t activityCount() const { return activityCount_; }
    double pAlpha() const { return pAlpha_; }
    void setPAlpha(double alpha) { pAlpha_ = alpha; }
    double pPadding() const { return pPadding_; }
    void setPPadding(double padding) { pPadding_ = padding; }
    double backgroundAlpha() const { return backgroundAlpha_; }
    QPointF pOffset() const { return pOffset_; }
    void setPOffset(const QPointF& offset) { pOffset_ = offset; }
    QSizeF indicatorSize() const { return indicatorSize_; }
    void setIndicatorSize(const QSizeF& size) { indicatorSize_ = size; }
    // The box's opacity as set (what the fade runs towards), not as presented.
    double boxOpacity() const { return boxOpacity_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QJProgressHUD();
    void initializePopup();
    void updateLayout();
    void setBackground();
    void beginShowView();
    void showViewAnimated();
    void replaceViewQuick();
    void finishHideView();
    void addMask();
    void removeMask();
    void placeOver(QWidget& view);
    void setBoxFrame(const QRectF& yUpFrame);
    // Runs the box's fade to `opacity` and frame to `frame` over 0.15 s, then `completion`; a fade still
    // running is finished first (its end values shown, its completion run).
    void animateBox(double opacity, const QRectF& frame, std::function<void()> completion);
    void finishRunningAnimation();

    QPointer<QWidget> parentView_;
    QSizeF pSize_;
    QJActivityIndicator* activityIndicator_ = nullptr;
    QJProgressIndicator* progressIndicator_ = nullptr;
    QLabel* label_ = nullptr;
    QWidget* mask_ = nullptr;
    QWidget* box_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    std::function<void()> completion_;
    bool keepActivityCount_ = false;
    bool animatingShow_ = false;
    bool displaying_ = false;
    bool actionsEnabled_ = false;
    std::uint64_t activityCount_ = 0;
    double pAlpha_ = 0.9;
    double pPadding_ = 10;
    double backgroundAlpha_ = 0.4;
    QPointF pOffset_;
    QSizeF indicatorSize_{40, 40};
    double boxOpacity_ = 0;
};
