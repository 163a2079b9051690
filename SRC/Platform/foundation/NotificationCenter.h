#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QVariantMap>

class DispatchQueue;

// One posted notification: its name, the sender (compared by identity) and its user info.
struct Notification {
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};

using NotificationBlock = std::function<void(const Notification&)>;
// Opaque observer handle; pass it back to removeObserver. Dropping it does not remove the observer.
using NotificationToken = std::shared_ptr<void>;

// Named notifications with block observers. One process-wide instance (defaultCenter); thread-safe.
// Observers are kept by name and sender: a post costs what it reaches, not the number of observers. They are called
// in the order they were added; one removed while a post delivers is not called by it, one added meanwhile neither.
// An observer without a queue, or posted to from its own queue, is called synchronously on the posting thread;
// otherwise the notification is delivered asynchronously on the observer's queue, in posting order. After removeObserver returns, the block is never called again.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();

    // An empty name observes every name; a null object observes every sender.
    NotificationToken addObserver(const QString& name, const void* object,
                                  std::shared_ptr<DispatchQueue> queue, NotificationBlock block);
    void removeObserver(const NotificationToken& token);
    void postNotification(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
