// Reads of NSSafeMutableDictionary and NSSafeMutableArray: single-threaded, with several reader threads at
// once, and with a writer beside them; the baselines are an unlocked QHash lookup and a memcpy of a value.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <QHash>
#include <QString>

#include "model/NSSafeMutableArray.h"
#include "model/NSSafeMutableDictionary.h"

namespace {

constexpr int kKeys = 1024;

QString keyOf(int i)
{
    return QStringLiteral("key-%1").arg(i);
}

void BM_MemcpyOfAValue(benchmark::State& state)
{
    std::shared_ptr<int> from = std::make_shared<int>(1), to;
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof from);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    std::memset(static_cast<void*>(&to), 0, sizeof to); // the bitwise copy holds no reference of its own
}
BENCHMARK(BM_MemcpyOfAValue);

void BM_PlainHashLookup(benchmark::State& state)
{
    QHash<QString, std::shared_ptr<int>> hash;
    for (int i = 0; i < kKeys; ++i) hash.insert(keyOf(i), std::make_shared<int>(i));
    const QString key = keyOf(kKeys / 2);
    for (auto _ : state) benchmark::DoNotOptimize(hash.value(key));
}
BENCHMARK(BM_PlainHashLookup);

NSSafeMutableDictionary<QString, std::shared_ptr<int>>& sharedDictionary()
{
    static auto* d = [] {
        auto* made = new NSSafeMutableDictionary<QString, std::shared_ptr<int>>;
        for (int i = 0; i < kKeys; ++i) made->setObject(std::make_shared<int>(i), keyOf(i));
        return made;
    }();
    return *d;
}

// Threads(n): n readers of one dictionary at once.
void BM_SafeDictionaryRead(benchmark::State& state)
{
    auto& d = sharedDictionary();
    const QString key = keyOf(kKeys / 2);
    for (auto _ : state) benchmark::DoNotOptimize(d.objectForKey(key));
}
BENCHMARK(BM_SafeDictionaryRead)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// One reader while another thread writes the same dictionary without pause.
void BM_SafeDictionaryReadBesideAWriter(benchmark::State& state)
{
    auto& d = sharedDictionary();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(std::memory_order_relaxed); i = (i + 1) % kKeys)
            d.setObject(std::make_shared<int>(i), keyOf(i));
    });
    const QString key = keyOf(kKeys / 2);
    for (auto _ : state) benchmark::DoNotOptimize(d.objectForKey(key));
    stop = true;
    writer.join();
}
BENCHMARK(BM_SafeDictionaryReadBesideAWriter)->UseRealTime();

void BM_SafeArrayRead(benchmark::State& state)
{
    static auto* a = [] {
        auto* made = new NSSafeMutableArray<std::shared_ptr<int>>;
        for (int i = 0; i < kKeys; ++i) made->addObject(std::make_shared<int>(i));
        return made;
    }();
    for (auto _ : state) benchmark::DoNotOptimize(a->objectAtIndex(kKeys / 2));
}
BENCHMARK(BM_SafeArrayRead)->Threads(1)->Threads(4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
