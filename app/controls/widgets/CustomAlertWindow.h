#pragma once

#include <functional>

#include <QDialog>

#include "foundation/DispatchLifetime.h"

class QLabel;
class QPushButton;

// A notice window with a message label and one button, styled by its caller (font, text, colours, frame,
// placement). A fresh window per create() call. The button calls clickHandle(1), closes the window, then
// disapperHandle; closing through the title bar calls only disapperHandle. It deletes itself when closed;
// until then it is owned by its Qt parent, if any. Main thread.
class CustomAlertWindow : public QDialog {
public:
    static CustomAlertWindow* create(QWidget* parent = nullptr);

    QLabel* infoLbl1() const { return infoLbl1_; }
    QPushButton* button1() const { return button1_; }
    void setClickHandle(std::function<void(int)> handle) { clickHandle_ = std::move(handle); }
    void setDisapperHandle(std::function<void()> handle) { disapperHandle_ = std::move(handle); }

    // The button's action: only for button1.
    void buttonClicked(QObject* sender);
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit CustomAlertWindow(QWidget* parent);

    QLabel* infoLbl1_ = nullptr;
    QPushButton* button1_ = nullptr;
    std::function<void(int)> clickHandle_;
    std::function<void()> disapperHandle_;
    bool closingByButton_ = false;
    DispatchLifetime lifetime_;
};
