// Runs a check once per SIMD target that the row kernels were compiled for.
#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

namespace QVTest {

// Runs `check` once on each SIMD target this CPU runs (the widest first, down to the portable one), each under
// a trace of the target's name, so that every target's row loops are held to the same results; then lets the
// widest be chosen again. A fatal failure in `check` ends that target's run only.
template <class Check>
void onEverySimdTarget(const Check& check)
{
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::SetSupportedTargetsForTest(target);
        check();
    }
    hwy::SetSupportedTargetsForTest(0);
}

} // namespace QVTest
