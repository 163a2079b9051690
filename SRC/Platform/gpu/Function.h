#pragma once

#include <QString>

#include "gpu/KernelRegistry.h"

namespace gpu {

// One GPU function of a library, found by name. Immutable; shared; any thread.
class Function {
public:
    Function(QString name, const KernelRegistry::Entry& entry) : name_(std::move(name)), entry_(entry) {}
    const QString& name() const { return name_; }
    FunctionType functionType() const { return entry_.type; }
    const KernelRegistry::Entry& entry() const { return entry_; }

private:
    QString name_;
    KernelRegistry::Entry entry_;
};

} // namespace gpu
