/*
 * Checks device presets from the database through to the preset store. The fixture writes one
 * database for the whole suite, and the tests that need it open their own ParamsManager on it and
 * pass the device groups to refrush(), which returns a list of group maps, each holding a list of
 * item maps. Those lists are compared with the per-device tables, with the shipped property list
 * and with what the store builds from scratch. The row and flat-list conversions are static calls,
 * so their tests use hand-made maps and no database. Results are tested with ok() before most uses
 * of value().
 */
#include "presets/ParamsManager.h"

#include <limits>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "export/QVDeviceTables.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "presets/DeviceDatabase.h"
#include "presets/VideoParamsManager.h"
#include "presets/VideoTypeInfo.h"
#include "tasks/VideoParams.h"

namespace {

// The database is written once and then read by several tests, so a test that changed its rows
// would disturb the others.
class ParamsManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        database_ = new QString(QDir(Paths::temporaryFolder()).filePath(QStringLiteral("profile.db")));
        // A failed write stops the setup here, because the expectations on groups and rows depend
        // on this database.
        ASSERT_TRUE(DeviceDatabase::write(*database_).ok());
    }
    static void TearDownTestSuite() { delete database_; }

    // Searches the groups in order and returns the first item with exactly this title, case
    // included. No match gives an empty map, so a caller has to test isEmpty() before it reads
    // keys, or missing values would look like empty strings.
    static QVariantMap findItem(const QVariantList& groups, const QString& title)
    {
        for (const QVariant& g : groups)
            for (const QVariant& item : g.toMap().value(kVideoTypeItemsKey).toList())
                if (item.toMap().value("kVideoParamsTitleKey").toString() == title) return item.toMap();
        return {};
    }

    static QString* database_;
};
QString* ParamsManagerTest::database_ = nullptr;

} // namespace

TEST_F(ParamsManagerTest, EveryGroupHoldsTheDevicesOfItsTable)
{
    const ParamsManager manager(*database_);
    ASSERT_TRUE(manager.isOpen());
    const auto groups = manager.refrush(DeviceDatabase::deviceGroups());
    ASSERT_TRUE(groups.ok());
    const QStringList classes{"Mobile", "TV", "Other", "Web"};
    // The tables stand in the same order as the class names above, as one index is used for both.
    // "TV" is therefore checked against desktopDevices() and "Web" against the keys of
    // sharedWebsiteDict().
    const QList<QStringList> tables{QVDeviceTables::mobileDevices(), QVDeviceTables::desktopDevices(),
                                    QVDeviceTables::otherDevcies(), QVDeviceTables::sharedWebsiteDict().keys()};
    // A fatal check, since the loop takes groups by index up to the number of classes and a
    // shorter result would be read past its end.
    ASSERT_EQ(groups.value().size(), classes.size());
    for (qsizetype i = 0; i < classes.size(); ++i) {
        const QVariantMap group = groups.value().at(i).toMap();
        EXPECT_EQ(group.value(kVideoTypeDescKey).toString(), classes[i]);
        QStringList titles;
        for (const QVariant& item : group.value(kVideoTypeItemsKey).toList()) {
            titles.append(item.toMap().value("kVideoParamsTitleKey").toString());
            EXPECT_EQ(item.toMap().value("kVideoParamsTypeKey").toString(), classes[i]);
        }
        // Compares whole lists, so a missing, extra, duplicated or reordered device fails, not
        // just a wrong name.
        EXPECT_EQ(titles, tables[i]) << qPrintable(classes[i]);
    }
}

TEST_F(ParamsManagerTest, DeviceRowsFollowTheDeviceTables)
{
    // One device under its two spellings. The listed name finds the item in the groups, and the
    // table name is the argument for the QVDeviceTables lookups.
    struct Case {
        const char* listed;   // the name in the device list
        const char* tableName; // the spelling the per-device tables use
        const char* resolutions;
        const char* format;
    };
    const Case cases[] = {
        {"iPhone", "iPhone", "3840*2160,1920*1080,1440*1080,1280*720,720*576,720*480,640*480,480*360,320*240", "MP4"},
        {"PSP", "PSP", "1280*720,720*480,480*272,352*240,320*240", "MP4"},
        {"Apple TV 4K", "Apple TV 4k", "3840*2160,1920*1080,1440*1080,1280*720,970*540,720*480,640*480", "MP4"},
        {"FaceBook", "Facebook", "3840*2160,1920*1080,1280*720,640*480", "MP4"},
        {"Twitter", "Twitter", "720*1280,1280*720", "MP4"},
    };
    const ParamsManager manager(*database_);
    const auto groups = manager.refrush(DeviceDatabase::deviceGroups());
    ASSERT_TRUE(groups.ok());
    for (const Case& c : cases) {
        const QString table = QString::fromLatin1(c.tableName);
        const QVariantMap item = findItem(groups.value(), QString::fromLatin1(c.listed));
        // Stops before the comparisons below, which would otherwise report a string of mismatches
        // for a device that is simply not listed.
        ASSERT_FALSE(item.isEmpty()) << c.listed;
        EXPECT_EQ(item.value("kVideoParamsResolutionsKey").toString(), QString::fromLatin1(c.resolutions)) << c.listed;
        EXPECT_EQ(item.value("kVideoParamsFormatTypeKey").toString(), QString::fromLatin1(c.format));
        EXPECT_EQ(item.value("kVideoParamsVideoCodesKey").toString(),
                  QVDeviceTables::videoCodeCWithDeviceName(table).join(','));
        EXPECT_EQ(item.value("kVideoParamsFrameRatesKey").toString(), QVDeviceTables::videoFPSWithDevcieName(table).join(','));
        EXPECT_EQ(item.value("kVideoParamsVideoBitRatesKey").toString(),
                  QVDeviceTables::videoKbpsWithDevcieName(table).join(','));
        EXPECT_EQ(item.value("kVideoParamsSampleRatesKey").toString(),
                  QVDeviceTables::audioSampleRateWithDevcieName(table).join(','));
        EXPECT_EQ(item.value("kVideoParamsAudioBitRatesKey").toString(),
                  QVDeviceTables::audioKbpsWithDevcieName(table).join(','));
        const QStringList channels = QVDeviceTables::audioChannelWithDevcieName(table);
        // The tables hold channel names while the item holds a number: 2 as soon as "Stereo" is
        // among the names, otherwise 1.
        EXPECT_EQ(item.value("kVideoParamsNumberOfChannelKey").toULongLong(), channels.contains("Stereo") ? 2u : 1u);
        EXPECT_EQ(item.value("kVideoParamsSupportVideoKey").toInt(), 1);
        EXPECT_EQ(item.value("kVideoParamsVideoSizeKey").toString(), QStringLiteral("{0, 0}"));
        EXPECT_FALSE(item.contains("kVideoParamsFilePathKey"));
    }
}

TEST_F(ParamsManagerTest, ShippedDeviceListIsTheGeneratorsOutput)
{
    const ParamsManager manager(*database_);
    const auto groups = manager.refrush(DeviceDatabase::deviceGroups());
    ASSERT_TRUE(groups.ok());
    const auto shipped = PropertyList::readFile(Paths::resourcePath(QStringLiteral("DeviceParamsConfig.plist")));
    ASSERT_TRUE(shipped.ok()) << "resources/DeviceParamsConfig.plist is missing";
    // Order counts here too, as both sides are lists. A change to the device tables therefore
    // fails until the shipped list is generated again.
    EXPECT_EQ(shipped.value().toList(), groups.value())
        << "regenerate it with quellix-device-presets resources/DeviceParamsConfig.plist";

    // The store's first run builds one preset per device with the largest size chosen.
    QDir(Paths::productFolder() + QStringLiteral("/paramsInfo")).removeRecursively();
    // Has to be constructed after the folder is removed, so that presets left there by an earlier
    // run cannot stand in for freshly built ones.
    VideoParamsManager store;
    EXPECT_EQ(store.deviceTypeNames(), (QStringList{"Mobile", "TV", "Other", "Web"}));
    const auto phones = store.deviceParamsWithDeviceType(QStringLiteral("Mobile"));
    // front() on an empty container is undefined, so the test ends here if no phone was built.
    ASSERT_FALSE(phones.empty());
    EXPECT_EQ(phones.front()->name, QStringLiteral("iPhone"));
    EXPECT_EQ(phones.front()->resolutions, QStringLiteral("{3840, 2160}"));
    // The iPhone row lists nine sizes, from 3840*2160 down to 320*240. All nine stay selectable,
    // and the first is the chosen one, rewritten from "3840*2160" to "{3840, 2160}".
    EXPECT_EQ(phones.front()->customSizesArr->size(), 9);
}

TEST_F(ParamsManagerTest, ItemsFromRows)
{
    struct Case {
        qint64 channel;
        qint64 isAudio;
        bool supportAudio;
        const char* channelName;
        int supportVideo;
    };
    // Channel 0 means no audio support, yet the name still falls back to "Mono". Only the third
    // row sets is_audio, and that turns video support off: is_audio 1 gives 0, is_audio 0 gives 1.
    const Case cases[] = {{0, 0, false, "Mono", 1}, {1, 0, true, "Mono", 1}, {2, 1, true, "Stereo", 0},
                          {6, 0, true, "5.1 Channels", 1}};
    for (const Case& c : cases) {
        // The bit rate is given as text and must still read back as the number 1500, without the
        // scaling by 1000 that convert() applies.
        const QVariantMap row{{"id", 7}, {"channel", c.channel}, {"is_audio", c.isAudio}, {"video_bitrate", "1500"}};
        const QVariantMap item = ParamsManager::itemForDeviceRow(row, QStringLiteral("T"));
        EXPECT_EQ(item.value("kVideoParamsSupportAudioKey").toBool(), c.supportAudio) << c.channel;
        EXPECT_EQ(item.value("kVideoParamsAudioChannelKey").toString(), QString::fromLatin1(c.channelName));
        EXPECT_EQ(item.value("kVideoParamsSupportVideoKey").toInt(), c.supportVideo);
        EXPECT_EQ(item.value("kVideoParamsVideoBitRateKey").toULongLong(), 1500u);
        EXPECT_EQ(item.value("kVideoParamsIDKey").toULongLong(), 7u);
    }
}

TEST_F(ParamsManagerTest, QueriesAreSingleReadOnlyStatements)
{
    const ParamsManager manager(*database_);
    // The statement is spread over lines with both "\n" and "\r\n" breaks. Either has to count as
    // white space, so that the WHERE clause still narrows the result to the one PSP row.
    const auto multiLine = manager.refrush(
        {QVariantMap{{kVideoTypeNameKey, "X"}, {"sql", "SELECT *\nFROM device\r\nWHERE name = 'PSP'"}}});
    ASSERT_TRUE(multiLine.ok());
    EXPECT_EQ(multiLine.value().first().toMap().value(kVideoTypeItemsKey).toList().size(), 1);

    // One writing statement, one with a second statement after the semicolon, and one that does
    // not parse. Each must end as a failed result.
    for (const char* bad : {"DELETE FROM device", "SELECT * FROM device; DROP TABLE device", "SELEC nonsense"})
        EXPECT_FALSE(manager.devicesForSQL(QString::fromLatin1(bad)).ok()) << bad;
    // A single trailing semicolon is still one statement and is accepted. Without a WHERE clause
    // it returns every device, so the count is the sum of the four tables.
    EXPECT_EQ(manager.devicesForSQL(QStringLiteral("SELECT * FROM device;")).value().size(),
              QVDeviceTables::mobileDevices().size() + QVDeviceTables::desktopDevices().size() +
                  QVDeviceTables::otherDevcies().size() + QVDeviceTables::sharedWebsiteDict().size());

    // A database that cannot be opened never produces a list of empty groups.
    const ParamsManager missing(*database_ + QStringLiteral(".missing"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.refrush(DeviceDatabase::deviceGroups()).ok());
    // The failed open must leave no file behind, otherwise a later attempt on the same path would
    // find a database without devices.
    EXPECT_FALSE(QFile::exists(*database_ + QStringLiteral(".missing")));
}

TEST_F(ParamsManagerTest, ConvertGroupsAnOlderFlatList)
{
    // Three items of two types. "Phones" comes first and last, so the result must gather both
    // under one group and keep the groups in order of first appearance.
    const QVariantList old{
        QVariantMap{{"kVideoParamsTypeKey", "Phones"}, {"kVideoParamsIDKey", "a"}, {"kVideoParamsFPSKey", 25},
                    {"kVideoParamsVideoBitRateKey", "1500"}, {"kVideoParamsAudioBitRateKey", "128"},
                    {"kVideoParamsSampleRateKey", "44100"}, {"kVideoParamsAudioChannelsKey", "Mono"}},
        QVariantMap{{"kVideoParamsTypeKey", "TV"}, {"kVideoParamsAudioChannelsKey", "Surround"}},
        QVariantMap{{"kVideoParamsTypeKey", "Phones"}},
    };
    const QVariantList groups = ParamsManager::convert(old);
    ASSERT_EQ(groups.size(), 2);
    const QVariantMap phones = groups[0].toMap();
    EXPECT_EQ(phones.value(kVideoTypeNameKey).toString(), QStringLiteral("Phones"));
    EXPECT_FALSE(phones.value(kVideoTypeAppSupportKey).toBool());
    const QVariantList items = phones.value(kVideoTypeItemsKey).toList();
    ASSERT_EQ(items.size(), 2);
    const QVariantMap first = items[0].toMap();
    // The old list stores frames and kilobits, and the new one a thousandth-based scale: 25
    // becomes 25000 and "1500" becomes 1500000.
    EXPECT_DOUBLE_EQ(first.value("kVideoParamsFPSKey").toDouble(), 25000.0);
    EXPECT_EQ(first.value("kVideoParamsVideoBitRateKey").toULongLong(), 1500000u);
    // In converted items this number is not a count of channels: "Mono" gives 0, an absent name is
    // filled in as "Stereo" with 1, and the unknown "Surround" gives the largest qint64.
    EXPECT_EQ(first.value("kVideoParamsNumberOfChannelKey").toLongLong(), 0);
    const QVariantMap second = items[1].toMap();
    EXPECT_EQ(second.value("kVideoParamsAudioChannelKey").toString(), QStringLiteral("Stereo"));
    EXPECT_EQ(second.value("kVideoParamsNumberOfChannelKey").toLongLong(), 1);
    // An absent sample rate stays absent, whereas the size key is added although no old item had
    // one.
    EXPECT_FALSE(second.contains("kVideoParamsSampleRateKey"));
    EXPECT_TRUE(second.contains("kVideoParamsVideoSizeKey"));
    const QVariantMap tv = groups[1].toMap().value(kVideoTypeItemsKey).toList().first().toMap();
    EXPECT_EQ(tv.value("kVideoParamsNumberOfChannelKey").toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(ParamsManager::allGroups().size(), 32);
    EXPECT_EQ(ParamsManager::allGroups().at(1).toStringList(), (QStringList{"62", "57"}));
}
