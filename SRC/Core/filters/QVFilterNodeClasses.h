#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QVariant>

class QVMetalImageOutput;

// Values an effect clip pushes into its node, in order: the node's property names ("intensity", "center",
// "maskImage", ...) with their values; a name without a value is an action ("reset").
using QVFilterNodeValues = std::vector<std::pair<QString, QVariant>>;

// How the effect clips make, recognise and set the nodes of one node class, named by its class name
// ("QVMetalImageLookupFilter"). Each node class registers itself here; the clips know nodes only by name.
struct QVFilterNodeClass {
    // The node's plain init; none when it cannot be made.
    std::function<std::shared_ptr<QVMetalImageOutput>()> make;
    // Whether a node is of this class or a subclass of it.
    std::function<bool(const QVMetalImageOutput&)> isInstance;
    // Sets one named value (an unknown name is ignored).
    std::function<void(QVMetalImageOutput&, const QString& name, const QVariant& value)> setValue;
    // Reads one named value ("loogupImagePath"); invalid for an unknown name. May be empty.
    std::function<QVariant(const QVMetalImageOutput&, const QString& name)> value;
};

// The registry of node classes by class name. "QVMetalImageOutput" (the pass-through node, which takes any
// node as an instance) is always there. Thread-safe.
class QVFilterNodeClasses {
public:
    // Registers (replaces) a class; an entry without `make` unregisters the name.
    static void registerNodeClass(const QString& className, QVFilterNodeClass nodeClass);
    static std::optional<QVFilterNodeClass> nodeClass(const QString& className);
    static bool isRegistered(const QString& className) { return nodeClass(className).has_value(); }

    // Registers node class T (made by T::create()) with a setter and an optional reader taking T.
    template <class T>
    static void registerNode(const QString& className, std::function<void(T&, const QString&, const QVariant&)> set,
                             std::function<QVariant(const T&, const QString&)> get = {})
    {
        QVFilterNodeClass c;
        c.make = [] { return std::shared_ptr<QVMetalImageOutput>(T::create()); };
        c.isInstance = [](const QVMetalImageOutput& node) { return dynamic_cast<const T*>(&node) != nullptr; };
        c.setValue = [set = std::move(set)](QVMetalImageOutput& node, const QString& name, const QVariant& v) {
            if (auto* t = dynamic_cast<T*>(&node); t && set) set(*t, name, v);
        };
        if (get)
            c.value = [get = std::move(get)](const QVMetalImageOutput& node, const QString& name) {
                const auto* t = dynamic_cast<const T*>(&node);
                return t ? get(*t, name) : QVariant();
            };
        registerNodeClass(className, std::move(c));
    }

    // A new node of the class; none when the class is not registered or the node cannot be made.
    static std::shared_ptr<QVMetalImageOutput> makeNode(const QString& className);
    // Whether `node` (none is never) is of the class; NO for a class that is not registered.
    static bool isInstance(const QVMetalImageOutput* node, const QString& className);
    // Pushes the values into the node in order through the class's setter (nothing for an unknown class).
    static void setValues(QVMetalImageOutput& node, const QString& className, const QVFilterNodeValues& values);
    static QVariant value(const QVMetalImageOutput& node, const QString& className, const QString& name);
};
