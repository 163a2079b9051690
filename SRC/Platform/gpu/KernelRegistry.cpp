/*
 * Keeps one mutex-guarded map from function name to Entry. The typed add methods check their own
 * arguments, fill an Entry of the matching type and pass it to add(), which does the insertion.
 * find() and names() read under the same lock.
 */
#include "gpu/KernelRegistry.h"

#include <map>
#include <mutex>

#include "gpu/detail/GPULog.h"

namespace gpu {

struct KernelRegistry::Impl {
    mutable std::mutex mutex;
    std::map<QString, Entry> entries; // guarded by mutex
};

KernelRegistry::KernelRegistry() : d_(std::make_unique<Impl>()) {}
KernelRegistry::~KernelRegistry() = default;

KernelRegistry& KernelRegistry::shared()
{
    // A function-local static is built on first use and once even when threads race, so
    // registrations from other translation units can run in whatever order start-up gives them.
    static KernelRegistry* registry = new KernelRegistry; // lives for the process, used at static init
    return *registry;
}

bool KernelRegistry::add(const char* name, const Entry& e)
{
    const QString key = QString::fromUtf8(name ? name : "");
    if (key.isEmpty()) return false;
    std::scoped_lock lock(d_->mutex);
    // emplace leaves an existing entry as it is, so the first registration of a name wins.
    return d_->entries.emplace(key, e).second;
}

bool KernelRegistry::addKernel(const char* name, ComputeKernel kernel)
{
    if (!kernel) return false;
    Entry e;
    e.type = FunctionType::Kernel;
    e.kernel = kernel;
    return add(name, e);
}

bool KernelRegistry::addVertexFunction(const char* name, VertexFunction fn, uint32_t varyingCount)
{
    if (!fn || varyingCount > VertexOutput::kMaxVaryings) return false;
    Entry e;
    e.type = FunctionType::Vertex;
    e.vertex = fn;
    e.varyingCount = varyingCount;
    return add(name, e);
}

bool KernelRegistry::addFragmentFunction(const char* name, FragmentFunction fn, FragmentRowFunction rows)
{
    if (!fn) return false;
    Entry e;
    e.type = FunctionType::Fragment;
    e.fragment = fn;
    e.fragmentRows = rows;
    return add(name, e);
}

std::optional<KernelRegistry::Entry> KernelRegistry::find(const QString& name) const
{
    std::scoped_lock lock(d_->mutex);
    const auto it = d_->entries.find(name);
    if (it == d_->entries.end()) return std::nullopt;
    // Copied out while the lock is held; the caller needs no lock to use it.
    return it->second;
}

QStringList KernelRegistry::names() const
{
    std::scoped_lock lock(d_->mutex);
    QStringList out;
    for (const auto& [name, e] : d_->entries) out << name;
    return out;
}

} // namespace gpu
