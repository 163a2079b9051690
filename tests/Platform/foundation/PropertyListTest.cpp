#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "QVTestSupport.h"

namespace {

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
    const QString path = QVTest::makeTempDir() + QStringLiteral("/sub/data.plist");
    const QVariantMap in = everyKind();
    ASSERT_TRUE(PropertyList::writeFile(path, in, GetParam()).ok());
    auto out = PropertyList::readFile(path);
    ASSERT_TRUE(out.ok()) << qPrintable(out.error().localizedDescription());
    const QVariantMap m = out.value().toMap();
    ASSERT_EQ(m.keys(), in.keys());
    for (auto it = in.constBegin(); it != in.constEnd(); ++it) {
        if (it.key() == "real") {
            EXPECT_DOUBLE_EQ(m.value("real").toDouble(), 0.1);
            continue;
        }
        EXPECT_EQ(m.value(it.key()), it.value()) << qPrintable(it.key());
    }
    EXPECT_EQ(m.value("int").typeId(), QMetaType::LongLong);
    EXPECT_EQ(m.value("data").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(m.value("date").toDateTime().toSecsSinceEpoch(), 1700000000);
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListFormatTest,
                         ::testing::Values(PropertyListFormat::XML, PropertyListFormat::Binary),
                         [](const auto& info) { return info.param == PropertyListFormat::XML ? "XML" : "Binary"; });

TEST(PropertyListTest, XmlIsTheStandardLayout)
{
    const QByteArray xml = PropertyList::toData(QVariantMap{{"name", "clip"}, {"n", 3}});
    EXPECT_TRUE(xml.contains("<!DOCTYPE plist"));
    EXPECT_TRUE(xml.contains("<key>name</key>"));
    EXPECT_TRUE(xml.contains("<string>clip</string>"));
    EXPECT_TRUE(xml.contains("<integer>3</integer>"));
    const QByteArray dateXml = PropertyList::toData(QVariantMap{{"d", QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC)}});
    EXPECT_TRUE(dateXml.contains("<date>2001-01-01T00:00:00Z</date>")) << dateXml.constData();
}

TEST(PropertyListTest, NullValuesAreLeftOut)
{
    const QVariantMap in{{"keep", 1}, {"nil", QVariant()}};
    auto out = PropertyList::fromData(PropertyList::toData(in));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.value().toMap().keys(), QStringList{"keep"});
}

TEST(PropertyListTest, DamagedInputGivesAnErrorAndLeavesTheFileAlone)
{
    const QByteArray good = PropertyList::toData(everyKind(), PropertyListFormat::XML);
    const QByteArray bin = PropertyList::toData(everyKind(), PropertyListFormat::Binary);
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
    EXPECT_EQ(again.readAll(), good.left(good.size() / 3));

    EXPECT_FALSE(PropertyList::readFile(path + QStringLiteral(".missing")).ok());
    PropertyList::setAside(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bad")));
}

TEST(PropertyListTest, AFailedWriteKeepsTheOldFile)
{
    const QString dir = QVTest::makeTempDir();
    const QString path = dir + QStringLiteral("/data.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"v", 1}}).ok());
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    const bool root = ::geteuid() == 0; // root writes anyway: nothing to show then
    const auto r = PropertyList::writeFile(path, QVariantMap{{"v", 2}});
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!root) {
        EXPECT_FALSE(r.ok());
    }
    const auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().toMap().value("v").toInt(), r.ok() ? 2 : 1);
}

} // namespace
