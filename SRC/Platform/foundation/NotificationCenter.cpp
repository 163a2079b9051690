#include "foundation/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "foundation/Dispatch.h"

namespace {

struct Observer {
    QString name;
    const void* object = nullptr;
    std::shared_ptr<DispatchQueue> queue;
    NotificationBlock block;
    // Set by removeObserver; a delivery already queued checks it before calling the block.
    std::atomic<bool> removed{false};
};

} // namespace

struct NotificationCenter::Impl {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers; // guarded by mutex
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter; // lives as long as the process
    return *center;
}

NotificationCenter::NotificationCenter() : d_(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationToken NotificationCenter::addObserver(const QString& name, const void* object,
                                                  std::shared_ptr<DispatchQueue> queue, NotificationBlock block)
{
    if (!block) return nullptr;
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->object = object;
    observer->queue = std::move(queue);
    observer->block = std::move(block);
    std::scoped_lock lock(d_->mutex);
    d_->observers.push_back(observer);
    return observer;
}

void NotificationCenter::removeObserver(const NotificationToken& token)
{
    if (!token) return;
    auto* raw = static_cast<Observer*>(token.get());
    {
        std::scoped_lock lock(d_->mutex);
        std::erase_if(d_->observers, [raw](const std::shared_ptr<Observer>& o) { return o.get() == raw; });
    }
    raw->removed = true;
}

void NotificationCenter::postNotification(const QString& name, const void* object, const QVariantMap& userInfo)
{
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::scoped_lock lock(d_->mutex);
        for (const auto& o : d_->observers) {
            if (!o->name.isEmpty() && o->name != name) continue;
            if (o->object && o->object != object) continue;
            matching.push_back(o);
        }
    }
    const Notification note{name, object, userInfo};
    for (const auto& o : matching) {
        if (o->queue && !o->queue->isCurrent()) {
            o->queue->async([o, note] {
                if (!o->removed) o->block(note);
            });
        } else if (!o->removed) {
            o->block(note);
        }
    }
}
