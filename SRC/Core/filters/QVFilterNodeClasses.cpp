/*
 * Keeps one process-wide map from a class name to the functions that make, recognise, set and read
 * its nodes. The other lookups go through nodeClass, which copies the entry out under the lock;
 * the copied functions then run with the lock released, so a factory or setter may use the
 * registry itself without deadlocking on the non-recursive mutex.
 */
#include "filters/QVFilterNodeClasses.h"

#include <map>
#include <mutex>

#include "metal/QVMetalImageOutput.h"

namespace {

// Node classes by name (guarded by classesMutex).
std::mutex classesMutex;
// Call this with classesMutex held. The map is built on first use, so registrations made during
// another file's static initialization find it ready.
std::map<QString, QVFilterNodeClass>& classes()
{
    static std::map<QString, QVFilterNodeClass> registered = [] {
        std::map<QString, QVFilterNodeClass> initial;
        QVFilterNodeClass output;
        output.make = [] { return QVMetalImageOutput::create(); };
        output.isInstance = [](const QVMetalImageOutput&) { return true; };
        output.setValue = [](QVMetalImageOutput&, const QString&, const QVariant&) {};
        initial.emplace(QStringLiteral("QVMetalImageOutput"), std::move(output));
        return initial;
    }();
    return registered;
}

} // namespace

void QVFilterNodeClasses::registerNodeClass(const QString& className, QVFilterNodeClass nodeClass)
{
    std::scoped_lock lock(classesMutex);
    if (nodeClass.make)
        classes()[className] = std::move(nodeClass);
    else
        classes().erase(className);
}

std::optional<QVFilterNodeClass> QVFilterNodeClasses::nodeClass(const QString& className)
{
    std::scoped_lock lock(classesMutex);
    const auto it = classes().find(className);
    if (it == classes().end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<QVMetalImageOutput> QVFilterNodeClasses::makeNode(const QString& className)
{
    const auto c = nodeClass(className);
    // No test of make is needed: registerNodeClass never stores an entry without it.
    return c ? c->make() : nullptr;
}

bool QVFilterNodeClasses::isInstance(const QVMetalImageOutput* node, const QString& className)
{
    if (!node) return false;
    const auto c = nodeClass(className);
    return c && c->isInstance && c->isInstance(*node);
}

void QVFilterNodeClasses::setValues(QVMetalImageOutput& node, const QString& className, const QVFilterNodeValues& values)
{
    const auto c = nodeClass(className);
    if (!c || !c->setValue) return;
    // Order is kept because an action such as "reset" may undo values set before it.
    for (const auto& [name, v] : values) c->setValue(node, name, v);
}

QVariant QVFilterNodeClasses::value(const QVMetalImageOutput& node, const QString& className, const QString& name)
{
    const auto c = nodeClass(className);
    return c && c->value ? c->value(node, name) : QVariant();
}
