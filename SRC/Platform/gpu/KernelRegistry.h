#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "gpu/KernelArguments.h"

namespace gpu {

// The process-wide table of GPU functions by name: compute kernels, vertex and fragment functions.
// Each implementation file registers its functions at start-up with the macros below and exposes
// nothing else; libraries (Library) look names up here. Thread-safe.
class KernelRegistry {
public:
    struct Entry {
        FunctionType type = FunctionType::Kernel;
        ComputeKernel kernel = nullptr;
        VertexFunction vertex = nullptr;
        FragmentFunction fragment = nullptr;
        FragmentRowFunction fragmentRows = nullptr; // optional texel form of `fragment`
        uint32_t varyingCount = 0; // vertex functions: how many varyings they write
    };

    static KernelRegistry& shared();

    // False (and the table unchanged) when the name is already taken or empty.
    bool addKernel(const char* name, ComputeKernel kernel);
    bool addVertexFunction(const char* name, VertexFunction fn, uint32_t varyingCount);
    bool addFragmentFunction(const char* name, FragmentFunction fn, FragmentRowFunction rows = nullptr);

    std::optional<Entry> find(const QString& name) const;
    QStringList names() const;

private:
    KernelRegistry();
    ~KernelRegistry();
    bool add(const char* name, const Entry& e);
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace gpu

#define GPU_REGISTRY_CAT2(a, b) a##b
#define GPU_REGISTRY_CAT(a, b) GPU_REGISTRY_CAT2(a, b)
// Registers a compute kernel under `name` when the program starts.
#define GPU_REGISTER_KERNEL(name, fn)                                                                    \
    namespace {                                                                                          \
    const bool GPU_REGISTRY_CAT(gpuKernelRegistered_, __COUNTER__) =                                     \
        ::gpu::KernelRegistry::shared().addKernel(name, fn);                                             \
    }
#define GPU_REGISTER_VERTEX_FUNCTION(name, fn, varyingCount)                                             \
    namespace {                                                                                          \
    const bool GPU_REGISTRY_CAT(gpuVertexRegistered_, __COUNTER__) =                                     \
        ::gpu::KernelRegistry::shared().addVertexFunction(name, fn, varyingCount);                       \
    }
#define GPU_REGISTER_FRAGMENT_FUNCTION(name, fn)                                                         \
    namespace {                                                                                          \
    const bool GPU_REGISTRY_CAT(gpuFragmentRegistered_, __COUNTER__) =                                   \
        ::gpu::KernelRegistry::shared().addFragmentFunction(name, fn);                                   \
    }
// A fragment function with its texel form (FragmentRowFunction).
#define GPU_REGISTER_FRAGMENT_FUNCTION_ROWS(name, fn, rows)                                              \
    namespace {                                                                                          \
    const bool GPU_REGISTRY_CAT(gpuFragmentRegistered_, __COUNTER__) =                                   \
        ::gpu::KernelRegistry::shared().addFragmentFunction(name, fn, rows);                             \
    }
