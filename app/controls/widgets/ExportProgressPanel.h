#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <QDialog>
#include <QString>

#include "foundation/DispatchLifetime.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The progress panel of imports, conversions, merges and exports: the base title with the percentage in
// parentheses ("Importing...(46%)") over a bar from 0 to 1, shown as a window-modal sheet over its parent;
// the caller ends it. The setters may be called from any thread: the values are stored at once and each call's
// label and bar change runs on the main queue, in call order, with that call's values. It deletes itself when
// closed; until then it is owned by its Qt parent. The widgets belong to the main thread. With a cancel block
// it shows a "Cancel" button under the bar, which (like Escape) runs the block once.
class ExportProgressPanel : public QDialog {
public:
    // The bar's steps over 0..1.
    static constexpr int kBarSteps = 10000;

    static ExportProgressPanel* panel(QWidget* parent = nullptr);
    // "%@(%.0f%%)": the title and the progress x 100 without decimals.
    static QString titleText(const QString& base, float progress);
    // Held to 0..1; above 1 or not a number gives 1.
    static float clampedProgress(float progress);

    QString titleString() const;
    void setTitleString(const QString& title);
    float progress() const { return progress_.load(); }
    void setProgress(float progress);

    // Main thread. The block runs on the main thread, at most once; the caller then ends the panel.
    void setCancelBlock(std::function<void()> block);
    QPushButton* cancelBtn() const { return cancelBtn_; }

    QLabel* titleLbl() const { return titleLbl_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    // The bar's value as a fraction.
    double progressIndicatorValue() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    explicit ExportProgressPanel(QWidget* parent);
    void showTitle(const QString& base, float progress);

    // Watched by the main queue's blocks: made on the main thread, watched from any thread, checked on the main
    // thread only (the panel may be gone by then).
    DispatchLifetime lifetime_;
    // Guards titleString_ (any thread).
    mutable std::mutex mutex_;
    QString titleString_;
    std::atomic<float> progress_{0};
    QLabel* titleLbl_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    std::function<void()> cancelBlock_;
};
