#pragma once

#include <functional>

#include <QDialog>
#include <QPointer>
#include <QSizeF>

#include "foundation/DispatchLifetime.h"

class QLabel;
class QPushButton;
class QSystemTrayIcon;

// The application's alert: a message, a done button, a cancel button and a round close button on a frameless
// dark window. At most one is out at a time: create() gives nothing while one is, and the reference is let go
// when the window ends through a button, hidden() or showForMenu(), when it closes, or when it dies with its
// parent. The block hears which button ended it (kDoneCode, kCancelCode, kCloseCode), once.
// Owned by its Qt parent (or by itself once shown without one; it deletes itself when closed); main thread.
class ConvertAlertWindow : public QDialog {
public:
    static constexpr int kDoneCode = 0;
    static constexpr int kCancelCode = 1;
    static constexpr int kCloseCode = 2;
    static constexpr double kMinTextWidth = 250;
    static constexpr double kMaxTextWidth = 336;
    static constexpr double kWrapWidth = 300;
    static constexpr double kButtonHeight = 32;
    static constexpr double kMinButtonWidth = 96;
    static constexpr double kButtonGap = 12;

    // A new alert, or nothing while one is out.
    static ConvertAlertWindow* create(QWidget* parent = nullptr);
    // The alert that is out, if any.
    static ConvertAlertWindow* currentAlertWindow();

    // The size the message is given: its one-line size, at least 250 wide; beyond 336 it is 336 wide and as
    // high as the text wrapped at 300.
    static QSizeF messageSize(const QString& message, const QFont& font);
    // A button's size for a title: its width + 20 (at least 96) by 32.
    static QSizeF buttonSize(const QString& title, const QFont& font);

    QString alertString() const { return alertString_; }
    void setAlertString(const QString& message);
    QString sureBtnString() const { return sureBtnString_; }
    void setSureBtnString(const QString& title);
    QString cancelBtnString() const { return cancelBtnString_; }
    void setCancelBtnString(const QString& title);
    void hiddenCancelBtn();
    bool disableConvertBtn() const { return disableConvertBtn_; }
    void setDisableConvertBtn(bool disable);
    bool isCenter() const { return isCenter_; }
    void setIsCenter(bool center);
    void setHander(std::function<void(int code)> hander) { hander_ = std::move(hander); }

    // The buttons' actions.
    void installAction();
    void hiddenAction();
    void closeAction();
    // Ends the alert that is out (without its block), then shows this one under the tray icon (the screen's
    // centre when the icon has no place) and makes it the one out.
    void showForMenu(QSystemTrayIcon* item);
    // Closes the window without its block and lets go of the alert that is out, whichever it is.
    void hidden();

    QLabel* alertLbl() const { return alertLbl_; }
    QPushButton* closeBtn() const { return closeBtn_; }
    QPushButton* cancelBtn() const { return cancelBtn_; }
    QPushButton* doneBtn() const { return doneBtn_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit ConvertAlertWindow(QWidget* parent);
    void endWithCode(int code);
    void letGo();

    QString alertString_;
    QString sureBtnString_;
    QString cancelBtnString_;
    std::function<void(int)> hander_;
    bool isCenter_ = false;
    bool disableConvertBtn_ = false;
    bool wrapped_ = false;
    QLabel* alertLbl_ = nullptr;
    QPushButton* closeBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    QPushButton* doneBtn_ = nullptr;
    // The label's margins to the window's edges (left, top, right, bottom), kept when the window resizes.
    QMargins labelMargins_;
    DispatchLifetime lifetime_;
};
