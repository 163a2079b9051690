/*
 * Runs blocks once after a delay on single-shot Qt timers, keeping each pending timer in a table
 * by id until it fires or is cancelled, behind a shared instance that can be replaced.
 */
#include "shell/ConvertItemScheduler.h"

#include <QHash>
#include <QTimer>

namespace {

class TimerScheduler : public ConvertItemScheduler {
public:
    quint64 schedule(double seconds, std::function<void()> block) override
    {
        const quint64 id = ++last_;
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setInterval(static_cast<int>(seconds * 1000 + 0.5));
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, block = std::move(block)] {
            // The entry goes before the block runs, so a block cancelling its own id does nothing.
            // The timer owns this closure, hence deleteLater instead of delete.
            timers_.remove(id);
            timer->deleteLater();
            block();
        });
        timers_.insert(id, timer);
        timer->start();
        return id;
    }

    void cancel(quint64 id) override
    {
        if (QTimer* timer = timers_.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    quint64 last_ = 0;
    QHash<quint64, QTimer*> timers_;
};

std::shared_ptr<ConvertItemScheduler>& slot()
{
    static std::shared_ptr<ConvertItemScheduler> scheduler;
    return scheduler;
}

} // namespace

ConvertItemScheduler& ConvertItemScheduler::shared()
{
    static TimerScheduler timers;
    // Looked up on each call, so an id means nothing to a scheduler put in place later.
    if (auto& s = slot()) return *s;
    return timers;
}

void ConvertItemScheduler::setSharedForTesting(std::shared_ptr<ConvertItemScheduler> scheduler)
{
    slot() = std::move(scheduler);
}
