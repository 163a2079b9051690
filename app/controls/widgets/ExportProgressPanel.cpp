/*
 * Shows a title with a percentage over a bar, fed by setters that may run off the main thread. A
 * setter stores its value under the mutex, copies the title and progress that belong together, and
 * queues a main-queue block that updates the widgets from those copies. The block checks the
 * lifetime watch before it touches the panel, which may have been deleted while the block waited.
 * Cancelling takes a separate path through reject(), used by both the button and Escape.
 */
#include "controls/widgets/ExportProgressPanel.h"

#include <cmath>

#include <QLabel>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"
#include "foundation/Dispatch.h"

ExportProgressPanel* ExportProgressPanel::panel(QWidget* parent)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    return new ExportProgressPanel(parent);
}

ExportProgressPanel::ExportProgressPanel(QWidget* parent)
    : QDialog(parent, Qt::Sheet | Qt::Dialog | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    resize(360, 90);
    // Its own ground over the theme's dialog colour.
    setObjectName(QStringLiteral("exportProgressPanel"));
    setStyleSheet(QStringLiteral("#exportProgressPanel { background-color: %1; }").arg(DarkTheme::kProgressPanel.css()));
    titleLbl_ = new QLabel(this);
    titleLbl_->setFont(TextMeasurer::systemFont(13));
    titleLbl_->setStyleSheet(QStringLiteral("color: white;"));
    progressIndicator_ = new QProgressBar(this);
    progressIndicator_->setRange(0, kBarSteps);
    progressIndicator_->setValue(0);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->setFixedHeight(8);
}

QString ExportProgressPanel::titleText(const QString& base, float progress)
{
    // The two-argument arg() fills both places in one pass, so a title that itself contains "%1"
    // or "%2" is left as it is.
    return QStringLiteral("%1(%2%)").arg(base, QString::number(double(progress) * 100.0, 'f', 0));
}

float ExportProgressPanel::clampedProgress(float progress)
{
    float v = progress;
    // Written as a negated test because comparisons with NaN are false: !(NaN <= 1) is true and
    // gives 1, where v > 1 would let NaN through.
    if (!(v <= 1.0f)) v = 1.0f; // NaN too
    if (v < 0.0f) v = 0.0f;
    return v;
}

QString ExportProgressPanel::titleString() const
{
    std::scoped_lock lock(mutex_);
    return titleString_;
}

void ExportProgressPanel::setTitleString(const QString& title)
{
    float progress;
    {
        std::scoped_lock lock(mutex_);
        titleString_ = title;
        progress = progress_.load();
    }
    // The title and progress are captured by value, so a later setter call can't change what this
    // block shows.
    DispatchQueue::main()->async([this, alive = lifetime_.watch(), title, progress] {
        if (!alive.expired()) showTitle(title, progress);
    });
}

void ExportProgressPanel::setProgress(float value)
{
    const float progress = clampedProgress(value);
    QString title;
    {
        // Stored with the title under one lock, so each call's block shows a pair that was current together.
        std::scoped_lock lock(mutex_);
        progress_.store(progress);
        title = titleString_;
    }
    DispatchQueue::main()->async([this, alive = lifetime_.watch(), title, progress] {
        if (alive.expired()) return;
        // Rounding matters: 0.29f lies slightly below 0.29, so its product is just under 2900 and
        // a plain cast would give 2899.
        progressIndicator_->setValue(static_cast<int>(std::lround(double(progress) * kBarSteps)));
        showTitle(title, progress);
    });
}

void ExportProgressPanel::showTitle(const QString& base, float progress)
{
    titleLbl_->setText(titleText(base, progress));
}

double ExportProgressPanel::progressIndicatorValue() const
{
    return double(progressIndicator_->value()) / kBarSteps;
}

void ExportProgressPanel::setCancelBlock(std::function<void()> block)
{
    cancelBlock_ = std::move(block);
    // The button is made on the first call and then kept; later calls change the block and the
    // button's visibility. The height grows from 90 to 110 because the button ends at 72 + 26 =
    // 98.
    if (!cancelBtn_) {
        cancelBtn_ = new QPushButton(QCoreApplication::translate("Localizable", "Cancel"), this);
        cancelBtn_->setFocusPolicy(Qt::NoFocus);
        connect(cancelBtn_, &QPushButton::clicked, this, [this] { reject(); });
        resize(width(), 110);
    }
    cancelBtn_->setVisible(bool(cancelBlock_));
}

// With a block set, the panel stays open and ending it is left to the caller; without one, the
// usual dialog rejection applies.
void ExportProgressPanel::reject()
{
    if (!cancelBlock_) {
        QDialog::reject();
        return;
    }
    // Once: the block may end the panel.
    auto block = std::move(cancelBlock_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly for the
    // check above to be reliable.
    cancelBlock_ = nullptr;
    if (cancelBtn_)
        cancelBtn_->setEnabled(false);
    // Comes last, and from a local: the block may delete the panel, so no member may be touched
    // after it.
    block();
}

void ExportProgressPanel::resizeEvent(QResizeEvent*)
{
    titleLbl_->setGeometry(20, 18, width() - 40, 22);
    progressIndicator_->setGeometry(20, 52, width() - 40, 8);
    if (cancelBtn_)
        cancelBtn_->setGeometry(width() - 20 - 90, 72, 90, 26);
}
