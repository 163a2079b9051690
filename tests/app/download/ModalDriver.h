#pragma once

#include <functional>
#include <utility>

#include <QTimer>
#include <QWidget>

#include "controls/widgets/ApplicationModalRun.h"

namespace DownloadTest {

// Runs `step` with the modal window on every turn of the event loop while a modal run is going on, until it
// returns true once.
class ModalDriver {
public:
    explicit ModalDriver(std::function<bool(QWidget*)> step)
        : step_(std::move(step))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (done_ || !ApplicationModalRun::isRunning()) return;
            if (step_(ApplicationModalRun::modalWindow())) done_ = true;
        });
        timer_.start();
    }
    bool done() const { return done_; }

private:
    QTimer timer_;
    std::function<bool(QWidget*)> step_;
    bool done_ = false;
};

} // namespace DownloadTest
