#pragma once

#include <functional>

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// The warning before the after-downloads action shuts the machine down or puts it to sleep: a small window
// that counts the seconds down ("Shutdown in 30 s") and then calls its action once, unless its Cancel is
// pressed (or the window is closed) first, which drops the action. It deletes itself once done. Main thread.
class AfterDownloadsCountdown : public QWidget {
public:
    static constexpr int kDefaultSeconds = 30;

    // Shows the window for the action's name; `act` runs when the count reaches 0.
    static AfterDownloadsCountdown* start(const QString& actionName, int seconds, std::function<void()> act);

    int secondsLeft() const { return secondsLeft_; }
    QLabel* textLabel() const { return text_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AfterDownloadsCountdown(const QString& actionName, int seconds, std::function<void()> act);
    void tick();
    void showText();

    QString actionName_;
    int secondsLeft_ = 0;
    std::function<void()> act_;
    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* timer_ = nullptr;
};
