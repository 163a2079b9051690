/*
 * Counts down in a window of its own and then runs one action. start() creates and shows the
 * window, and a one-second timer drives tick(), which lowers the count and, at 0, takes the action
 * out, closes the window and runs it. Cancel and the title bar's close button both end in
 * closeEvent(), which empties act_ so that nothing is left to run.
 */
#include "download/AfterDownloadsCountdown.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/DarkTheme.h"

using app_detail::localizedString;

AfterDownloadsCountdown* AfterDownloadsCountdown::start(const QString& actionName, int seconds, std::function<void()> act)
{
    // The window has no parent and is deleted by its own closing, so the returned pointer is good
    // only until then.
    auto* window = new AfterDownloadsCountdown(actionName, seconds, std::move(act));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

AfterDownloadsCountdown::AfterDownloadsCountdown(const QString& actionName, int seconds, std::function<void()> act)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , actionName_(actionName)
    , secondsLeft_(std::max(0, seconds))
    , act_(std::move(act))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(localizedString("Downloads finished"));
    setObjectName(QStringLiteral("afterDownloadsCountdown"));
    setStyleSheet(QStringLiteral("#afterDownloadsCountdown { background-color: #36343D; }"));
    text_ = new QLabel(this);
    text_->setFont(TextMeasurer::systemFont(13));
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(DarkTheme::kText.css()));
    text_->setWordWrap(true);
    cancel_ = new QPushButton(localizedString("Cancel"), this);
    cancel_->setFont(TextMeasurer::systemFont(13));
    cancel_->setMinimumSize(110, 32);
    connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    resize(360, 130);
    showText();
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
    // A count of 0, or a negative one raised to 0, does not wait for the first second. The tick
    // still goes through the event loop, so the action cannot run before start() has shown the
    // window.
    if (secondsLeft_ == 0) QTimer::singleShot(0, this, [this] { tick(); });
}

void AfterDownloadsCountdown::tick()
{
    // With 30 seconds the first tick shows 29 and the thirtieth reaches 0 and goes on to the
    // action.
    if (secondsLeft_ > 0) --secondsLeft_;
    showText();
    if (secondsLeft_ > 0) return;
    timer_->stop();
    // Must come before close(), whose closeEvent() clears act_. The local copy does not depend on
    // the window, which is already due for deletion when the action runs.
    const std::function<void()> act = std::exchange(act_, nullptr);
    close();
    if (act) act();
}

void AfterDownloadsCountdown::showText()
{
    // The name fills %1 and the seconds fill %2, so a translation may swap the markers but has to
    // keep both.
    text_->setText(localizedString("All downloads have ended. %1 in %2 s.").arg(actionName_).arg(secondsLeft_));
    text_->setAccessibleName(text_->text());
}

void AfterDownloadsCountdown::closeEvent(QCloseEvent* event)
{
    // A close before the count's end drops the action.
    act_ = nullptr;
    // Deletion after a close is deferred to the event loop; stopping the timer keeps tick() from
    // firing in between.
    timer_->stop();
    QWidget::closeEvent(event);
}
