/*
 * Draws a frameless rounded alert and keeps track of the single one that is out. A caller gets it
 * from create(), sets the texts and the block, and shows it; each button then goes through
 * endWithCode(), which runs the block, gives up the shared reference and closes. Setting the
 * message resizes the window, and resizeEvent() moves the label and buttons to suit.
 */
#include "controls/widgets/ConvertAlertWindow.h"

#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"

namespace {

constexpr QSize kDefaultSize(380, 170);
constexpr int kCloseSide = 12;

QPointer<ConvertAlertWindow>& current()
{
    // A QPointer turns null by itself when the window is destroyed, so an alert that dies with its
    // parent does not block the next create().
    static QPointer<ConvertAlertWindow> window; // main thread
    return window;
}

QFont messageFont()
{
    return TextMeasurer::font(QStringLiteral("Helvetica Neue"), 14);
}

QFont buttonFont()
{
    return TextMeasurer::font(QStringLiteral("Helvetica Bold"), 13);
}

int up(double v)
{
    // Rounds up so text is not cut off, but the tiny subtraction absorbs floating-point noise:
    // 32.0000000001 stays 32, while 32.2 becomes 33.
    return static_cast<int>(std::ceil(v - 1e-9));
}

} // namespace

ConvertAlertWindow* ConvertAlertWindow::create(QWidget* parent)
{
    // Callers must check for null. The new alert counts as out from its creation, even before it
    // is shown.
    if (current()) return nullptr;
    auto* w = new ConvertAlertWindow(parent);
    current() = w;
    return w;
}

ConvertAlertWindow* ConvertAlertWindow::currentAlertWindow()
{
    return current();
}

ConvertAlertWindow::ConvertAlertWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) // above every window
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground); // the round corners show what is behind
    resize(kDefaultSize);
    labelMargins_ = QMargins(40, 40, 40, 72);

    alertLbl_ = new QLabel(this);
    alertLbl_->setFont(messageFont());
    alertLbl_->setWordWrap(true);
    alertLbl_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    alertLbl_->setStyleSheet(QStringLiteral("color: %1;").arg(DarkTheme::kText.css()));

    doneBtn_ = new QPushButton(this);
    doneBtn_->setFont(buttonFont());
    doneBtn_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; "
                                           "border-radius: 2px; padding: 0; }")
                                .arg(DarkTheme::kAccent.css()));
    // In the default 380 by 170 window this is x 264, y 118, and the cancel button lands at x 156.
    // resizeEvent() later works from these positions.
    doneBtn_->setGeometry(width() - 20 - 96, height() - 20 - 32, 96, 32);

    cancelBtn_ = new QPushButton(this);
    cancelBtn_->setFont(buttonFont());
    cancelBtn_->setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px "
                                             "solid %1; border-radius: 2px; padding: 0; }")
                                  .arg(DarkTheme::kAccent.css()));
    cancelBtn_->setGeometry(doneBtn_->x() - 12 - 96, doneBtn_->y(), 96, 32);

    closeBtn_ = new QPushButton(this);
    closeBtn_->setFont(buttonFont());
    closeBtn_->setGeometry(10, 10, kCloseSide, kCloseSide);
    closeBtn_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; "
                                            "border-radius: %3px; padding: 0; }")
                                 .arg(DarkTheme::kCloseButton.css(), DarkTheme::kCloseButtonBorder.css())
                                 .arg(kCloseSide / 2));

    QObject::connect(doneBtn_, &QPushButton::clicked, this, [this] { installAction(); });
    QObject::connect(cancelBtn_, &QPushButton::clicked, this, [this] { hiddenAction(); });
    QObject::connect(closeBtn_, &QPushButton::clicked, this, [this] { closeAction(); });
}

QSizeF ConvertAlertWindow::messageSize(const QString& message, const QFont& font)
{
    const TextMeasurer& m = TextMeasurer::shared();
    QSizeF s = m.size(message, font);
    // A one-line width of 100 becomes 250 and one of 320 stays. One of 500 becomes 336, with the
    // height measured again for lines wrapped at 300.
    double w = std::max(s.width(), kMinTextWidth);
    double h = s.height();
    if (w > kMaxTextWidth) {
        w = kMaxTextWidth;
        h = m.boundingSize(message, font, kWrapWidth).height();
    }
    return {w, h};
}

QSizeF ConvertAlertWindow::buttonSize(const QString& title, const QFont& font)
{
    // A title 60 wide gives 80, raised to 96; one 100 wide gives 120.
    const double w = TextMeasurer::shared().size(title, font).width() + 20;
    return {std::max(w, kMinButtonWidth), kButtonHeight};
}

void ConvertAlertWindow::setAlertString(const QString& message)
{
    alertString_ = message;
    const QSizeF text = messageSize(message, alertLbl_->font());
    // Set before setGeometry(), since the resize event that call can trigger reads wrapped_ to
    // choose the label's inset.
    wrapped_ = text.width() >= kMaxTextWidth;
    const int hMargin = labelMargins_.left() + labelMargins_.right();
    const int vMargin = labelMargins_.top() + labelMargins_.bottom();
    // The extra 4 pixels give the label some slack. A text of 250 by 17 makes a window of 334 by
    // 133.
    const QSize size(up(text.width() + hMargin + 4), up(text.height() + vMargin + 4));
    // Grows or shrinks by the same amount on each side: the centre stays.
    const QRect old = geometry();
    QRect g(QPoint(), size);
    g.moveCenter(old.center());
    setGeometry(g);
    alertLbl_->setText(message);
}

void ConvertAlertWindow::setSureBtnString(const QString& title)
{
    sureBtnString_ = title;
    doneBtn_->setText(title);
    const QSizeF s = buttonSize(title, doneBtn_->font());
    const QRect old = doneBtn_->geometry();
    const int w = up(s.width());
    const int h = up(s.height());
    // The right and bottom edges stay fixed and the button grows to the left: at x 264 and 96
    // wide, a new width of 120 moves it to x 240.
    doneBtn_->setGeometry(old.x() + old.width() - w, old.y() + old.height() - h, w, h);
}

void ConvertAlertWindow::setCancelBtnString(const QString& title)
{
    cancelBtnString_ = title;
    cancelBtn_->setText(title);
    const QSizeF s = buttonSize(title, closeBtn_->font());
    const QRect old = cancelBtn_->geometry();
    const int w = up(s.width());
    const int h = up(s.height());
    // The right edge is taken from the done button as it stands now, so set the done title first.
    // With the done button at x 240, a 96 wide cancel button goes to x 132.
    const int right = doneBtn_->x() - static_cast<int>(kButtonGap);
    cancelBtn_->setGeometry(right - w, old.y() + old.height() - h, w, h);
}

void ConvertAlertWindow::hiddenCancelBtn()
{
    cancelBtn_->hide();
}

void ConvertAlertWindow::setDisableConvertBtn(bool disable)
{
    disableConvertBtn_ = disable;
    // This acts on the cancel button, and unlike hiddenCancelBtn() it can also bring it back. The
    // done button is untouched.
    cancelBtn_->setVisible(!disable);
}

void ConvertAlertWindow::setIsCenter(bool center)
{
    isCenter_ = center;
    if (center) alertLbl_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void ConvertAlertWindow::installAction()
{
    endWithCode(kDoneCode);
}

void ConvertAlertWindow::hiddenAction()
{
    endWithCode(kCancelCode);
}

void ConvertAlertWindow::closeAction()
{
    endWithCode(kCloseCode);
}

void ConvertAlertWindow::endWithCode(int code)
{
    // Taking the block out of the member first means a second click, or a call from within the
    // block, finds nothing to run.
    std::function<void(int)> hander = std::exchange(hander_, nullptr);
    // The block may delete this window. The watch tells, and no member is touched after that.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    if (hander) hander(code);
    if (alive.expired()) return;
    // Until here the alert still counts as out, so create() called from the block normally returns
    // null.
    letGo();
    close();
}

void ConvertAlertWindow::letGo()
{
    // Clears the reference only if it is still this window's; the block may have put another alert
    // out through showForMenu().
    if (current() == this) current() = nullptr;
}

void ConvertAlertWindow::showForMenu(QSystemTrayIcon* item)
{
    // The earlier alert closes without its block being told.
    if (ConvertAlertWindow* out = current(); out && out != this) out->hidden();
    current() = nullptr;
    const QRect anchor = item ? item->geometry() : QRect();
    if (anchor.isValid() && !anchor.isEmpty()) {
        // Centred under the icon: the top edge on the icon's bottom.
        move(anchor.center().x() - width() / 2, anchor.bottom() + 1);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Without a usable icon rectangle the window is centred on the primary screen; with no
        // screen either, it stays where it is.
        QRect g = geometry();
        g.moveCenter(screen->geometry().center());
        move(g.topLeft());
    }
    show();
    // Set again here because the reference was cleared above.
    current() = this;
}

void ConvertAlertWindow::hidden()
{
    current() = nullptr;
    close();
}

void ConvertAlertWindow::reject()
{
    // No title bar and no key closes the alert: only its buttons, hidden() and showForMenu() end it.
}

void ConvertAlertWindow::closeEvent(QCloseEvent* event)
{
    // Covers a close() that came from neither a button nor hidden(). After those the reference is
    // already gone and this does nothing.
    letGo();
    event->accept();
}

void ConvertAlertWindow::resizeEvent(QResizeEvent*)
{
    // The label keeps its margins; a message wider than the wrap width wraps at 300 inside the wider label.
    const QRect r = rect().marginsRemoved(labelMargins_);
    alertLbl_->setGeometry(r);
    // For a wrapped message the label is 340 wide, so the inset is 20 on each side and 300 remains
    // for the text.
    const int inset = wrapped_ ? std::max(0, (r.width() - static_cast<int>(kWrapWidth)) / 2) : 0;
    alertLbl_->setContentsMargins(inset, 0, inset, 0);
    // The buttons keep their distance from the bottom right corner.
    const int doneX = width() - 20 - doneBtn_->width();
    const int y = height() - 20 - doneBtn_->height();
    // Must be worked out before the done button moves. Widening the window from 380 to 420 gives a
    // shift of 40, which takes the cancel button from 156 to 196 and keeps the gap.
    const int shift = doneX - doneBtn_->x();
    doneBtn_->move(doneX, y);
    cancelBtn_->move(cancelBtn_->x() + shift, height() - 20 - cancelBtn_->height());
}

void ConvertAlertWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DarkTheme::kWindowBackground.color());
    // Nothing is painted outside the rounded rectangle, so the translucent corners stay clear.
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}
