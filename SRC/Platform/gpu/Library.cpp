/*
 * Turns names into Function objects by asking the process-wide registry on each call; the
 * library's label plays no part in the lookup.
 */
#include "gpu/Library.h"

#include "gpu/Function.h"
#include "gpu/KernelRegistry.h"

namespace gpu {

std::shared_ptr<Function> Library::newFunctionWithName(const QString& name) const
{
    const auto entry = KernelRegistry::shared().find(name);
    if (!entry) return nullptr;
    return std::make_shared<Function>(name, *entry);
}

QStringList Library::functionNames() const
{
    return KernelRegistry::shared().names();
}

} // namespace gpu
