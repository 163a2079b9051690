#include "foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QHash>

#include "foundation/Dispatch.h"

namespace {

struct Observer {
    QString name;
    const void* object = nullptr;
    std::shared_ptr<DispatchQueue> queue;
    NotificationBlock block;
    quint64 order = 0; // when it was added; deliveries follow it
    // Set by removeObserver; a delivery already queued checks it before calling the block.
    std::atomic<bool> removed{false};
};

// Observers of one sender (or of every sender) by the order they were added.
using Listing = std::map<quint64, std::shared_ptr<Observer>>;

// The observers of one name: those of every sender and those of one sender each.
struct NameEntry {
    Listing everySender;
    std::unordered_map<const void*, Listing> bySender;
    bool empty() const { return everySender.empty() && bySender.empty(); }
};

} // namespace

struct NotificationCenter::Impl {
    std::mutex mutex;
    quint64 added = 0;              // guarded by mutex
    QHash<QString, NameEntry> byName; // guarded by mutex; the empty name holds the observers of every name

    // What a post of `name` from `object` reaches in the entry, appended to `out`.
    static void collect(const NameEntry& entry, const void* object, std::vector<std::shared_ptr<Observer>>& out)
    {
        for (const auto& [order, o] : entry.everySender) out.push_back(o);
        if (!object) return;
        const auto found = entry.bySender.find(object);
        if (found == entry.bySender.end()) return;
        for (const auto& [order, o] : found->second) out.push_back(o);
    }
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
    observer->order = ++d_->added;
    NameEntry& entry = d_->byName[observer->name];
    Listing& listing = object ? entry.bySender[object] : entry.everySender;
    listing.emplace(observer->order, observer);
    return observer;
}

void NotificationCenter::removeObserver(const NotificationToken& token)
{
    if (!token) return;
    auto* raw = static_cast<Observer*>(token.get());
    {
        std::scoped_lock lock(d_->mutex);
        // Only this observer: a token of another centre or one removed before leaves the others alone.
        const auto drop = [raw](Listing& listing) {
            const auto found = listing.find(raw->order);
            if (found != listing.end() && found->second.get() == raw) listing.erase(found);
        };
        const auto entry = d_->byName.find(raw->name);
        if (entry != d_->byName.end()) {
            if (!raw->object) {
                drop(entry->everySender);
            } else if (const auto listing = entry->bySender.find(raw->object); listing != entry->bySender.end()) {
                drop(listing->second);
                if (listing->second.empty()) entry->bySender.erase(listing);
            }
            if (entry->empty()) d_->byName.erase(entry);
        }
    }
    raw->removed = true;
}

void NotificationCenter::postNotification(const QString& name, const void* object, const QVariantMap& userInfo)
{
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::scoped_lock lock(d_->mutex);
        if (const auto named = d_->byName.constFind(name); named != d_->byName.constEnd())
            Impl::collect(*named, object, matching);
        if (!name.isEmpty()) {
            if (const auto every = d_->byName.constFind(QString()); every != d_->byName.constEnd())
                Impl::collect(*every, object, matching);
        }
    }
    // Up to four runs, each in the order its observers were added: delivered in that order overall.
    std::sort(matching.begin(), matching.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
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
