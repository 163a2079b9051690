/*
 * Checks how a CPU count is worked out from an affinity count and the cgroup quota files under a
 * given root, using temporary directories in place of the real cgroup tree.
 */
#include "foundation/CpuBudget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates the parent directory first, since opening a file for writing does not make the cpu/
// level.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(CpuBudget, QuotaCapsTheAffinityCount)
{
    struct Case {
        const char* file;
        QByteArray text;
        int affinity;
        int expected;
    };
    // The expected value is the smaller of the affinity and quota / period rounded up: 150000 /
    // 100000 = 1.5 becomes 2. Without a usable quota the affinity stands.
    const Case cases[] = {
        {"cpu.max", "max 100000\n", 8, 8},
        {"cpu.max", "200000 100000\n", 8, 2},
        {"cpu.max", "150000 100000\n", 8, 2}, // a part CPU rounds up
        {"cpu.max", "50000 100000\n", 8, 1},
        {"cpu.max", "800000 100000\n", 2, 2}, // the affinity mask is the tighter limit
        {"cpu/cpu.cfs_quota_us", "-1\n", 4, 4}, // v1 without a quota
        {"cpu/cpu.cfs_quota_us", "300000\n", 8, 3},
        {"cpu.max", "garbage\n", 6, 6},
    };
    for (const Case& c : cases) {
        // A fresh directory per case keeps one layout's files from affecting the next.
        QTemporaryDir dir;
        writeFile(dir.filePath(c.file), c.text);
        // The v1 layout keeps the period in its own file, while cpu.max holds both numbers on one
        // line.
        if (QString(c.file).startsWith("cpu/")) {
            writeFile(dir.filePath("cpu/cpu.cfs_period_us"), "100000\n");
        }
        EXPECT_EQ(CpuBudget::usableCpuCountFrom(c.affinity, dir.path().toLocal8Bit().constData()), c.expected)
            << c.file << " " << c.text.constData();
    }
}

TEST(CpuBudget, NoCgroupFilesLeavesTheAffinityCountAndNeverZero)
{
    QTemporaryDir dir;
    EXPECT_EQ(CpuBudget::usableCpuCountFrom(5, dir.path().toLocal8Bit().constData()), 5);
    EXPECT_EQ(CpuBudget::usableCpuCountFrom(0, dir.path().toLocal8Bit().constData()), 1);
    // This count depends on the machine running the test, so only the lower bound can be checked.
    EXPECT_GE(CpuBudget::usableCpuCount(), 1);
}
