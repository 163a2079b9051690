/*
 * Checks that values survive the trip through property list data and files in both the XML and
 * binary formats, and that failures are reported without harm to what is stored. toData and
 * fromData work in memory, writeFile and readFile on a path, and each returns a result that must
 * be tested with ok before its value is used. The failure tests first store a good file, provoke a
 * refused or broken write, and then read the old contents back.
 */
#include "foundation/PropertyList.h"

#include <csignal>
#include <limits>

#include <sys/resource.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>

#include <gtest/gtest.h>

#include "QVTestSupport.h"

namespace {

// One dictionary with every kind of value the round trip has to keep, with awkward cases among
// them: 1 << 40 does not fit in 32 bits, and the data value is given its length of 3 because it
// begins with a zero byte.
QVariantMap everyKind()
{
    QVariantMap nested{{"inner", QVariantList{1, 2.5, QStringLiteral("x")}}, {"empty", QVariantMap{}}};
    return QVariantMap{
        {"bool", true},
        {"false", false},
        {"int", qlonglong(42)},
        {"negative", qlonglong(-7)},
        {"big", qlonglong(1) << 40},
        {"real", 0.1},
        {"string", QStringLiteral("Grüße 你好 \"<&>\"")},
        {"emptyString", QString("")},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"date", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
        {"array", QVariantList{QStringLiteral("a"), qlonglong(1), QVariantList{}}},
        {"dict", nested},
    };
}

class PropertyListFormatTest : public ::testing::TestWithParam<PropertyListFormat> {};

TEST_P(PropertyListFormatTest, EveryValueKindRoundTripsThroughAFile)
{
    // The test does not create the sub folder itself, so writeFile has to cope with that.
    const QString path = QVTest::makeTempDir() + QStringLiteral("/sub/data.plist");
    const QVariantMap in = everyKind();
    ASSERT_TRUE(PropertyList::writeFile(path, in, GetParam()).ok());
    auto out = PropertyList::readFile(path);
    ASSERT_TRUE(out.ok()) << qPrintable(out.error().localizedDescription());
    const QVariantMap m = out.value().toMap();
    // Both maps list their keys sorted, so this one comparison finds lost and extra entries alike.
    ASSERT_EQ(m.keys(), in.keys());
    for (auto it = in.constBegin(); it != in.constEnd(); ++it) {
        // The real is compared with a tolerance of a few units in the last place, the other values
        // exactly.
        if (it.key() == "real") {
            EXPECT_DOUBLE_EQ(m.value("real").toDouble(), 0.1);
            continue;
        }
        EXPECT_EQ(m.value(it.key()), it.value()) << qPrintable(it.key());
    }
    // Comparing two QVariants converts between number types, so an int 42 would have passed above;
    // the stored type needs its own check.
    EXPECT_EQ(m.value("int").typeId(), QMetaType::LongLong);
    EXPECT_EQ(m.value("data").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(m.value("date").toDateTime().toSecsSinceEpoch(), 1700000000);
}

// Runs each test of the fixture once per format, including the one defined further down, and puts
// the format into the test name.
INSTANTIATE_TEST_SUITE_P(Formats, PropertyListFormatTest,
                         ::testing::Values(PropertyListFormat::XML, PropertyListFormat::Binary),
                         [](const auto& info) { return info.param == PropertyListFormat::XML ? "XML" : "Binary"; });

TEST(PropertyListTest, XmlIsTheStandardLayout)
{
    // No format is passed, so this also fixes XML as the default.
    const QByteArray xml = PropertyList::toData(QVariantMap{{"name", "clip"}, {"n", 3}}).value();
    EXPECT_TRUE(xml.contains("<!DOCTYPE plist"));
    EXPECT_TRUE(xml.contains("<key>name</key>"));
    EXPECT_TRUE(xml.contains("<string>clip</string>"));
    EXPECT_TRUE(xml.contains("<integer>3</integer>"));
    const QByteArray dateXml =
        PropertyList::toData(QVariantMap{{"d", QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC)}}).value();
    // 978307200 seconds after the Unix epoch is the start of 2001 in UTC.
    EXPECT_TRUE(dateXml.contains("<date>2001-01-01T00:00:00Z</date>")) << dateXml.constData();
}

TEST(PropertyListTest, NullValuesAreLeftOut)
{
    const QVariantMap in{{"keep", 1}, {"nil", QVariant()}};
    auto out = PropertyList::fromData(PropertyList::toData(in).value());
    ASSERT_TRUE(out.ok());
    // A null inside a dictionary drops its entry without an error, unlike a null at the root,
    // which is refused.
    EXPECT_EQ(out.value().toMap().keys(), QStringList{"keep"});
}

TEST(PropertyListTest, DamagedInputGivesAnErrorAndLeavesTheFileAlone)
{
    const QByteArray good = PropertyList::toData(everyKind(), PropertyListFormat::XML).value();
    const QByteArray bin = PropertyList::toData(everyKind(), PropertyListFormat::Binary).value();
    // Covers empty input, plain text, both formats cut in half, binary data reduced to its first 8
    // bytes or a bare header, and XML that ends inside open elements.
    const QList<QByteArray> bad = {
        QByteArray(),
        QByteArray("not a plist"),
        good.left(good.size() / 2),
        bin.left(bin.size() / 2),
        bin.left(8),
        QByteArray("bplist00"),
        QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>"),
    };
    for (const QByteArray& data : bad) {
        auto r = PropertyList::fromData(data);
        EXPECT_FALSE(r.ok()) << data.left(40).constData();
    }
    const QString path = QVTest::makeTempDir() + QStringLiteral("/broken.plist");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(good.left(good.size() / 3));
    f.close();
    EXPECT_FALSE(PropertyList::readFile(path).ok());
    ASSERT_TRUE(QFile::exists(path));
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // A failed read must leave the damaged bytes as they were; only the explicit setAside below
    // moves the file, to the same name with .bad added.
    EXPECT_EQ(again.readAll(), good.left(good.size() / 3));

    EXPECT_FALSE(PropertyList::readFile(path + QStringLiteral(".missing")).ok());
    PropertyList::setAside(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bad")));
}

TEST_P(PropertyListFormatTest, DatesAtTheEdgesOfTheFormatRoundTripAndLaterOnesAreRefused)
{
    const QDateTime base = QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC); // the format's reference date
    // The range is a signed 32-bit count of seconds around the reference date, so the upper edge
    // is 2147483647 seconds after it, in January 2069. One second before the reference checks
    // small negative values.
    for (const QDateTime& d : {base.addSecs(std::numeric_limits<int32_t>::max()),
                               base.addSecs(std::numeric_limits<int32_t>::min()), base.addSecs(-1)}) {
        auto out = PropertyList::fromData(PropertyList::toData(QVariantMap{{"d", d}}, GetParam()).value());
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(out.value().toMap().value("d").toDateTime(), d) << qPrintable(d.toString(Qt::ISODateWithMs));
    }
    const QString path = QVTest::makeTempDir() + QStringLiteral("/dates.plist");
    // Stores v as 1 first; the refused values below carry v as 2, so the final read shows which of
    // them is on disk.
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"v", 1}}, GetParam()).ok());
    // Widened to 64 bits before adding, because the maximum plus one would overflow in 32 bits.
    const QDateTime later = base.addSecs(qint64(std::numeric_limits<int32_t>::max()) + 1);
    const QDateTime earlier = base.addSecs(qint64(std::numeric_limits<int32_t>::min()) - 1);
    for (const QVariant& bad : {QVariant(later), QVariant(earlier), QVariant(QDateTime())}) {
        // Nested anywhere, the date makes the whole value unstorable.
        const QVariantMap value{{"v", 2}, {"list", QVariantList{QVariantMap{{"when", bad}}}}};
        const auto data = PropertyList::toData(value, GetParam());
        EXPECT_FALSE(data.ok());
        EXPECT_FALSE(PropertyList::writeFile(path, value, GetParam()).ok());
    }
    const auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().toMap().value("v").toInt(), 1) << "a refused value leaves the stored file as it was";
}

TEST(PropertyListTest, ARootValueThatCannotBeStoredIsAnError)
{
    const QString path = QVTest::makeTempDir() + QStringLiteral("/root.plist");
    // A null value, a type the format has no element for, and a null object pointer: none has a
    // stored form to fall back on.
    for (const QVariant& root : {QVariant(), QVariant(QPointF(1, 2)), QVariant::fromValue<QObject*>(nullptr)}) {
        EXPECT_FALSE(PropertyList::toData(root).ok()) << root.typeName();
        EXPECT_FALSE(PropertyList::writeFile(path, root).ok()) << root.typeName();
        EXPECT_FALSE(QFile::exists(path)) << "nothing written for " << root.typeName();
    }
    // Any storable value may stand at the root, not only a dictionary.
    const auto list = PropertyList::fromData(PropertyList::toData(QVariantList{1, QStringLiteral("a")}).value());
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list.value().toList().size(), 2);
}

// Limits the size of files this process may write, for the length of a scope; a write past it fails with
// EFBIG (for root too) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // Ignores the signal before lowering the limit, so no write can meet the limit while the
    // signal would still end the process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Only the soft limit changes. The hard limit is kept, since a process without privileges
        // could not raise it again in the destructor.
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        // Comes after the limit is lifted, the reverse of the constructor, so the old handler
        // never stands together with the small limit.
        std::signal(SIGXFSZ, previousHandler_);
    }
    // False when setrlimit refused; the test must check it, or the large write would simply
    // succeed.
    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool ok_ = false;
};

TEST(PropertyListTest, AFailedWriteKeepsTheOldFile)
{
    const QString path = QVTest::makeTempDir() + QStringLiteral("/data.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"v", 1}}).ok());
    // The payload alone is 65536 bytes against a limit of 4096, so the write has to fail partway.
    const QVariantMap large{{"v", 2}, {"payload", QByteArray(64 * 1024, 'x')}};
    QVResult<void> r;
    {
        // The limit applies to the whole process, so it lives only in this inner scope; r is
        // declared outside to be checked after the limit is gone.
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        r = PropertyList::writeFile(path, large);
    }
    EXPECT_FALSE(r.ok());
    const auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().toMap().value("v").toInt(), 1);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"data.plist"})
        << "no temporary file left behind";
}

} // namespace
