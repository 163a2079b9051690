/*
 * Maps class names to factories in one process-wide registry and makes filters from it, falling
 * back to a plain record that carries the requested name.
 */
#include "model/QVAnimationFilter.h"

#include <mutex>

#include <QHash>

namespace {
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}
QHash<QString, QVAnimationFilter::Factory>& registry()
{
    static QHash<QString, QVAnimationFilter::Factory> r;
    return r;
}
} // namespace

void QVAnimationFilter::registerFilterClass(const QString& className, Factory factory)
{
    std::lock_guard lock(registryMutex());
    if (factory)
        registry().insert(className, std::move(factory));
    else
        registry().remove(className);
}

std::shared_ptr<QVAnimationFilter> QVAnimationFilter::make(const QString& className)
{
    Factory factory;
    {
        std::lock_guard lock(registryMutex());
        factory = registry().value(className);
    }
    // The factory runs after the lock is released, so it may itself call make() or
    // registerFilterClass(); std::mutex is not recursive.
    if (factory) {
        auto filter = factory();
        if (filter && filter->className() == className) return filter;
    }
    return std::make_shared<QVAnimationFilter>(className);
}
