/*
 * Shows a message with one button and reports the click and the closing through two separate
 * callbacks. The button and the title bar both end in closeEvent(), and closingByButton_ tells it
 * which path is running, so that buttonClicked() can make the closing call itself, after the
 * window has closed.
 */
#include "controls/widgets/CustomAlertWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "controls/theme/DarkTheme.h"

CustomAlertWindow* CustomAlertWindow::create(QWidget* parent)
{
    return new CustomAlertWindow(parent);
}

CustomAlertWindow::CustomAlertWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, DarkTheme::kWindowBackground.color());
    setPalette(p);
    resize(400, 150);
    infoLbl1_ = new QLabel(this);
    infoLbl1_->setWordWrap(true);
    infoLbl1_->setAlignment(Qt::AlignCenter);
    button1_ = new QPushButton(this);
    QObject::connect(button1_, &QPushButton::clicked, this, [this] { buttonClicked(button1_); });
}

void CustomAlertWindow::buttonClicked(QObject* sender)
{
    if (sender != button1_) return;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // Copied up front because the click callback may delete the window, and its members with it;
    // the copy can still be called at the end.
    std::function<void()> disappear = disapperHandle_;
    if (clickHandle_) clickHandle_(1);
    if (!alive.expired()) {
        // Must be set before close(), or closeEvent() would call the same callback too.
        closingByButton_ = true;
        close();
    }
    if (disappear) disappear();
}

void CustomAlertWindow::reject()
{
    close(); // the Escape key closes as the title bar's button does
}

void CustomAlertWindow::closeEvent(QCloseEvent* event)
{
    if (!closingByButton_ && disapperHandle_) disapperHandle_();
    event->accept();
}

void CustomAlertWindow::resizeEvent(QResizeEvent*)
{
    // Until the caller places them: the message over the button, the button centred at the bottom.
    infoLbl1_->setGeometry(20, 16, width() - 40, height() - 16 - 64);
    // In a 400 by 150 window a button of the minimum 96 by 32 sits at x 152, y 98, below a message
    // area that ends at 86.
    const QSize b = button1_->sizeHint().expandedTo(QSize(96, 32));
    button1_->setGeometry((width() - b.width()) / 2, height() - 20 - b.height(), b.width(), b.height());
}
