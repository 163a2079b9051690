#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/RunEachDetail.h"

// Every index runs once, with or without helpers; a call nested inside the work of one that has helpers runs
// on the thread that makes it (the outer call already spreads the work), and a later top-level call may use
// helpers again.
TEST(RunEach, EveryIndexOnceAndNestedCallsStayOnTheirThread)
{
    for (int helpers : {0, 1, 5}) {
        std::vector<std::atomic<int>> runs(8);
        std::vector<std::atomic<int>> strayInner(8);
        detail::runEach(8, helpers, [&](int i) {
            ++runs[static_cast<size_t>(i)];
            const auto self = std::this_thread::get_id();
            detail::runEach(4, 3, [&](int) {
                if (std::this_thread::get_id() != self) ++strayInner[static_cast<size_t>(i)];
            });
        });
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << helpers << " helpers, index " << i;
            if (helpers > 0) {
                EXPECT_EQ(strayInner[static_cast<size_t>(i)].load(), 0) << helpers << " helpers, index " << i;
            }
        }
    }
    std::atomic<int> total{0};
    detail::runEach(16, 3, [&](int i) { total += i; });
    EXPECT_EQ(total.load(), 120);
}
