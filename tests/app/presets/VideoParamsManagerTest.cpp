/*
 * Runs VideoParamsManager against real files and settings and checks that presets, recent records
 * and IDs survive restarts, damaged files and failed writes. Building a manager stands for an app
 * start: it reads the preset file or falls back to defaults, so many tests close one manager in an
 * inner scope and then build a second. SetUp clears the files and the settings mark that tests
 * would otherwise share. Group lists are live and edited in place, while recentRecords() gives a
 * snapshot. Recent records are written in the background, so tests read the file after
 * waitForSaves() or after the manager is destroyed.
 */
#include "presets/VideoParamsManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "QVTestSupport.h"
#include "export/QVConvertManager.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "tasks/VideoParams.h"

namespace {

class VideoParamsManagerTest : public ::testing::Test {
protected:
    // Puts each test at a first run: without the folders and the mark, the next manager has
    // nothing stored to read. Leftovers would change the IDs and the names given to set-aside
    // copies.
    void SetUp() override
    {
        QDir(Paths::productFolder() + QStringLiteral("/paramsInfo")).removeRecursively();
        QDir(Paths::moviesFolder() + QStringLiteral("/Quellix Converter")).removeRecursively();
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(kNewVideoParamsSaveKey));
    }

    // More than a getter: videoParamsSavePath() also deletes a stale "param" file, as
    // StaleParamFileIsRemovedButNotAFolder shows.
    static QString path() { return VideoParamsManager::videoParamsSavePath(); }
    // "YES" once the presets have been written successfully, or once an existing file has been
    // read; a failed write leaves it unset.
    static QString mark() { return UserDefaults::standardUserDefaults().stringForKey(kNewVideoParamsSaveKey); }
    // Reads from disk, not from a manager's memory, so it shows only writes that have finished.
    static QVariantMap storedFile() { return PropertyList::readFile(path()).value().toMap(); }

    // Returns the first group of that name, or null. The pointer is shared with the manager's
    // list, so changes made through it are changes to the live data.
    static std::shared_ptr<VideoTypeInfo> group(VideoParamsManager::GroupList& groups, const QString& name)
    {
        for (const auto& g : groups)
            if (g->name == name) return g;
        return nullptr;
    }

    // Collects one text member from each preset, in list order; for the MP3 group, name gives
    // High, Medium, Low. An unset member becomes "<unset>", which keeps it apart from an empty
    // text.
    static QStringList field(const VideoParamsManager::ParamsList& list,
                             VideoParams::Text VideoParams::*member)
    {
        QStringList out;
        for (const auto& p : list) out.append(((*p).*member).value_or(QStringLiteral("<unset>")));
        return out;
    }
};

// Takes the ID as given and does not reserve it with the manager, so tests can create repeated or
// arbitrary IDs on purpose.
std::shared_ptr<VideoParams> setting(const char* format, const char* audioBitRate, quint64 id)
{
    auto p = VideoParams::defaultParams();
    p->formatType = QString::fromLatin1(format);
    p->audio_bitrates = QString::fromLatin1(audioBitRate);
    p->ID = id;
    return p;
}

} // namespace

TEST_F(VideoParamsManagerTest, FirstRunWritesTheDefaultPresets)
{
    VideoParamsManager store;
    auto& catalogue = QVConvertManager::defaultManager();
    ASSERT_EQ(store.formatTypes().size(), static_cast<size_t>(catalogue.videoFormat().size()));
    ASSERT_EQ(store.audioTypes().size(), static_cast<size_t>(catalogue.audioFormat().size()));
    EXPECT_TRUE(QFileInfo::exists(path()));
    EXPECT_EQ(mark(), QStringLiteral("YES"));

    EXPECT_EQ(store.formatTypes().front()->items.front()->ID, 20210000u);
    // IDs run on from the video presets to the audio presets, with four presets to a video group:
    // with 10 video formats the first audio ID would be 20210040.
    EXPECT_EQ(store.audioTypes().front()->items.front()->ID, 20210000u + 4 * store.formatTypes().size());

    auto mp4 = group(store.formatTypes(), QStringLiteral("MP4"));
    ASSERT_TRUE(mp4);
    const QStringList names{"Original", "HD 1080P", "HD 720P", "HD 480P"};
    EXPECT_EQ(field(mp4->items, &VideoParams::name), names);
    EXPECT_EQ(field(mp4->items, &VideoParams::resolutions), names);
    EXPECT_EQ(field(mp4->items, &VideoParams::video_bitrates), (QStringList{"12000", "12000", "3600", "768"}));
    EXPECT_EQ(field(mp4->items, &VideoParams::video_codes), QStringList(4, "H264"));
    EXPECT_EQ(field(mp4->items, &VideoParams::frame_rates), QStringList(4, "30"));
    EXPECT_EQ(field(mp4->items, &VideoParams::sample_rates), QStringList(4, "44100"));
    EXPECT_EQ(field(mp4->items, &VideoParams::audio_bitrates), QStringList(4, "128"));
    EXPECT_EQ(field(mp4->items, &VideoParams::channels), QStringList(4, "Stereo"));
    EXPECT_EQ(mp4->items.front()->audio_codes(), QStringLiteral("AAC"));

    auto threeGP = group(store.formatTypes(), QStringLiteral("3GP"));
    ASSERT_TRUE(threeGP);
    EXPECT_EQ(field(threeGP->items, &VideoParams::name), names);
    // The four names stay the same as for MP4, but 3GP has one fixed size, so here name and
    // resolution no longer match.
    EXPECT_EQ(field(threeGP->items, &VideoParams::resolutions), QStringList(4, "{128, 96}"));

    auto mp3 = group(store.audioTypes(), QStringLiteral("MP3"));
    ASSERT_TRUE(mp3);
    EXPECT_EQ(field(mp3->items, &VideoParams::name), (QStringList{"High", "Medium", "Low"}));
    EXPECT_EQ(field(mp3->items, &VideoParams::audio_bitrates), (QStringList{"192", "96", "24"}));
    EXPECT_FALSE(mp3->items.front()->supportVideo);
    EXPECT_EQ(mp3->items.front()->audio_codes(), QStringLiteral("MP3"));

    auto amr = group(store.audioTypes(), QStringLiteral("AMR"));
    ASSERT_TRUE(amr);
    // AMR takes 8000 and Mono at each quality; only the bit rate is left to tell the qualities
    // apart.
    EXPECT_EQ(field(amr->items, &VideoParams::sample_rates), QStringList(3, "8000"));
    EXPECT_EQ(field(amr->items, &VideoParams::channels), QStringList(3, "Mono"));

    // The single defaults take fresh IDs and the plain "128" audio bit rate.
    auto audioDefault = store.defaultAudioParamsWithFormatType(QStringLiteral("MP3"));
    // Has the name of the "High" preset but not its bit rate of 192.
    EXPECT_EQ(audioDefault->name, QStringLiteral("High"));
    EXPECT_EQ(audioDefault->audio_bitrates, QStringLiteral("128"));
    EXPECT_EQ(audioDefault->sample_rates, QStringLiteral("44100"));
    // For audio the video codec is unset, not an empty text.
    EXPECT_FALSE(audioDefault->video_codes.has_value());
    auto videoDefault = store.defaultVideoParamsWithFormatType(QStringLiteral("MP4"));
    EXPECT_NE(videoDefault->ID, audioDefault->ID);
    EXPECT_EQ(videoDefault->video_bitrates, QStringLiteral("12000"));

    // Every ID of the first run is distinct.
    QSet<quint64> ids;
    size_t count = 0;
    // Loops over pointers so that the live lists are read without being copied. A repeated ID
    // would be counted but not added to the set, leaving the set smaller than the count.
    for (auto* groups : {&store.formatTypes(), &store.audioTypes(), &store.deviceTypes()})
        for (const auto& g : *groups)
            for (const auto& p : g->items) {
                ids.insert(p->ID);
                ++count;
            }
    EXPECT_EQ(static_cast<size_t>(ids.size()), count);
}

TEST_F(VideoParamsManagerTest, EditsPersistAcrossARestartInOrder)
{
    std::vector<quint64> formatOrder;
    QString customId;
    {
        // This scope must close before the second manager is built, so that everything queued for
        // writing is in the file by then.
        VideoParamsManager store;
        auto custom = store.defaultVideoParamsWithFormatType(QStringLiteral("MOV"));
        custom->name = QStringLiteral("MOV-custom-1");
        store.addVideoParams(custom, 0);
        auto mp4 = group(store.formatTypes(), QStringLiteral("MP4"));
        // Item 1 is "HD 1080P", which is why the names read back below go from "Original" straight
        // to "HD 720P".
        store.removeVideoParams(mp4->items.at(1));
        mp4->items.front()->video_bitrates = QStringLiteral("6000"); // edited in place by a page
        // Needed because the bit rate was changed directly on the shared object, without any call
        // that would tell the manager to write.
        store.saveData();
        // Saved in the order MP4, WAV, custom. The list is newest first, so after the restart
        // custom is at 0, WAV at 1 and MP4 at 2.
        store.saveRecentRecord(mp4->items.front());
        store.saveRecentRecord(group(store.audioTypes(), QStringLiteral("WAV"))->items.back());
        store.saveRecentRecord(custom);
        // Taken after all edits, so it holds the added preset at its place and lacks the removed
        // one.
        for (const auto& g : store.formatTypes())
            for (const auto& p : g->items) formatOrder.push_back(p->ID);
        customId = QString::number(custom->ID);
    }
    VideoParamsManager store;
    std::vector<quint64> readOrder;
    for (const auto& g : store.formatTypes())
        for (const auto& p : g->items) readOrder.push_back(p->ID);
    EXPECT_EQ(readOrder, formatOrder);

    auto mov = group(store.formatTypes(), QStringLiteral("MOV"));
    EXPECT_EQ(mov->items.front()->name, QStringLiteral("MOV-custom-1"));
    auto mp4 = group(store.formatTypes(), QStringLiteral("MP4"));
    EXPECT_EQ(field(mp4->items, &VideoParams::name), (QStringList{"Original", "HD 720P", "HD 480P"}));
    EXPECT_EQ(mp4->items.front()->video_bitrates, QStringLiteral("6000"));

    const auto recent = store.recentRecords();
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(QString::number(recent[0]->ID), customId);
    EXPECT_EQ(recent[1]->formatType, QStringLiteral("WAV"));
    EXPECT_EQ(recent[2]->ID, mp4->items.front()->ID);

    // A new ID never repeats a stored one.
    const int next = store.validParamsID();
    // The new ID may itself be in the list of used IDs already, so one entry is fine; two would
    // mean that it had been given out before.
    EXPECT_FALSE(store.paramsIDArr().count(QString::number(next)) > 1);
    for (const auto& p : store.recentRecords()) EXPECT_NE(p->ID, static_cast<quint64>(next));
}

TEST_F(VideoParamsManagerTest, IdsStartAt20210000AndSkipStoredOnes)
{
    {
        VideoParamsManager store;
        // The defaults have already used up the first IDs. The lists and the list of used IDs must
        // all be emptied for numbering to start over.
        store.setFormatTypes({});
        store.setAudioTypes({});
        store.setDeviceTypes({});
        store.setParamsIDArr({});
        // addVideoParams() ignores a preset whose format has no group, so one has to exist before
        // the two presets are added.
        auto g = std::make_shared<VideoTypeInfo>();
        g->name = QStringLiteral("MP4");
        store.formatTypes().push_back(g);
        EXPECT_EQ(store.validParamsID(), 20210000);
        // Asking for an ID reserves it: the second call moves on although no preset uses the first
        // ID yet.
        EXPECT_EQ(store.validParamsID(), 20210001);
        store.addVideoParams(setting("MP4", "128", 20210000));
        store.addVideoParams(setting("MP4", "96", 20210001));
    }
    VideoParamsManager store;
    // This manager never handed out an ID itself. It gets 20210002 only by collecting 20210000 and
    // 20210001 from the stored presets.
    EXPECT_EQ(store.validParamsID(), 20210002);
}

TEST_F(VideoParamsManagerTest, MissingFileBringsTheDefaultsBack)
{
    { VideoParamsManager store; }
    // The mark stays at "YES" while the file is deleted, which shows that the mark alone doesn't
    // stop the defaults from being written again.
    ASSERT_EQ(mark(), QStringLiteral("YES"));
    QFile::remove(path());
    VideoParamsManager store;
    EXPECT_FALSE(store.formatTypes().empty());
    EXPECT_TRUE(QFileInfo::exists(path()));
}

TEST_F(VideoParamsManagerTest, DamagedFileIsSetAsideAndDefaultsAreUsed)
{
    { VideoParamsManager store; }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // Three kinds of damage: a file cut in half, a readable property list whose root is an array
    // instead of a dictionary, and binary data. The length 9 is given because the bytes start with
    // a zero, where a plain C string would end.
    for (const QByteArray& damaged : {whole.left(whole.size() / 2), QByteArray("<plist><array/></plist>"),
                                      QByteArray("\0\1garbage", 9)}) {
        // Frees the plain ".bad" name for this round; an existing copy is not overwritten, so the
        // new one would get another name.
        QFile::remove(path() + QStringLiteral(".bad"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        VideoParamsManager store;
        EXPECT_FALSE(store.formatTypes().empty());
        QFile bad(path() + QStringLiteral(".bad"));
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
        EXPECT_EQ(bad.readAll(), damaged);
        // The damaged file was moved away and a readable one with the defaults took its place.
        EXPECT_TRUE(PropertyList::readFile(path()).ok());
    }
}

TEST_F(VideoParamsManagerTest, AReadableFileIsTrustedWhenTheSettingsAreGone)
{
    quint64 customId = 0;
    {
        VideoParamsManager store;
        auto custom = store.defaultVideoParamsWithFormatType(QStringLiteral("MKV"));
        custom->name = QStringLiteral("mine");
        // Position 0 puts the preset at the front of its group, where the checks after the restart
        // look for it.
        store.addVideoParams(custom, 0);
        customId = custom->ID;
    }
    // The settings file deleted: the mark is gone, the preset file is not.
    UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(kNewVideoParamsSaveKey));
    VideoParamsManager store;
    auto mkv = group(store.formatTypes(), QStringLiteral("MKV"));
    ASSERT_TRUE(mkv);
    ASSERT_FALSE(mkv->items.empty());
    EXPECT_EQ(mkv->items.front()->ID, customId);
    EXPECT_EQ(mkv->items.front()->name, QStringLiteral("mine"));
    EXPECT_EQ(mark(), QStringLiteral("YES")) << "the mark is set again";
    // A readable file without the mark is not treated as damaged, so nothing is reported and no
    // copy is made.
    EXPECT_TRUE(store.damagedFilePath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral(".bad")));
}

TEST_F(VideoParamsManagerTest, AFileOfWrongTypesIsSetAsideAndEarlierCopiesAreKept)
{
    // All four are valid property lists with the wrong content: a text in place of the list,
    // numbers in place of groups, a number as the recent list beside a valid format list, and no
    // known key at all. One wrong part is enough to set the whole file aside.
    const QVariantMap wrong[] = {
        {{QString::fromLatin1(kFormatParamsKey), QStringLiteral("not a list")}},
        {{QString::fromLatin1(kFormatParamsKey), QVariantList{1, 2}}},
        {{QString::fromLatin1(kFormatParamsKey), QVariantList{}}, {QString::fromLatin1(kRecentParamsKey), 7}},
        {{QStringLiteral("something"), QVariantList{}}},
    };
    QStringList setAside;
    for (const QVariantMap& file : wrong) {
        // Replaces the file of defaults that the previous round's manager wrote.
        ASSERT_TRUE(PropertyList::writeFile(path(), file).ok());
        // Read back as raw bytes, so the copy can be compared exactly and not just by its parsed
        // content.
        const QByteArray written = [] {
            QFile f(path());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        VideoParamsManager store;
        EXPECT_FALSE(store.formatTypes().empty()) << "the defaults take its place";
        ASSERT_FALSE(store.damagedFilePath().isEmpty()) << "reported";
        // ".bad" is left in place between rounds here, so each round needs a name of its own; the
        // first one gets the plain ".bad".
        EXPECT_FALSE(setAside.contains(store.damagedFilePath())) << "an earlier copy is never replaced";
        setAside.append(store.damagedFilePath());
        QFile kept(store.damagedFilePath());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), written);
    }
    EXPECT_EQ(setAside.first(), path() + QStringLiteral(".bad"));
    for (const QString& copy : setAside) EXPECT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
}

TEST_F(VideoParamsManagerTest, FailedWriteIsReportedAndKeepsTheMarkUnset)
{
    // A folder in the file's place makes every write fail.
    QDir().mkpath(path() + QStringLiteral("/blocker"));
    {
        VideoParamsManager store;
        // The defaults are still usable in memory when they can't be written.
        EXPECT_FALSE(store.formatTypes().empty());
        EXPECT_FALSE(store.saveData());
        // The mark may be set only after a write that succeeded; otherwise it would claim presets
        // that are not on disk.
        EXPECT_NE(mark(), QStringLiteral("YES"));
    }
    // Clears the path, so the next manager can write its file and set the mark.
    QDir(path()).removeRecursively();
    VideoParamsManager store;
    EXPECT_TRUE(store.saveData());
    EXPECT_EQ(mark(), QStringLiteral("YES"));
}

TEST_F(VideoParamsManagerTest, StoredKeysAreTheFileFormatsKeys)
{
    { VideoParamsManager store; store.saveRecentRecord(store.formatTypes().front()->items.front()); }
    const QVariantMap file = storedFile();
    // QVariantMap keeps its keys sorted, so they can be compared as a list in alphabetical order.
    EXPECT_EQ(file.keys(), (QStringList{"audioParamsKey", "deviceParamsKey", "formatParamsKey", "recentParamsKey"}));
    const QSet<QString> groupKeys{"kVideoTypeIDKey", "kVideoTypeNameKey", "kVideoTypeImageKey",
                                  "kVideoTypeAppSupportKey", "kVideoTypeDescKey", "kVideoTypeItemsKey"};
    // The keys are spelled out here instead of taken from constants: existing files contain these
    // texts, and changing one in the code would make the stored value unreadable.
    const QSet<QString> itemKeys{
        "kVideoParamsIDKey", "kVideoParamsTitleKey", "kVideoParamsFilePathKey", "kVideoParamsDurationKey",
        "kVideoParamsFileSizeKey", "kVideoParamsFormatTypeKey", "kVideoParamsSupportVideoKey",
        "kVideoParamsVideoSizeKey", "kVideoParamsSupportAudioKey", "kVideoParamsAudioChannelKey",
        "kVideoParamsNumberOfChannelKey", "kVideoParamsVideoCodesKey", "kVideoParamsResolutionsKey",
        "kVideoParamsFrameRatesKey", "kVideoParamsVideoBitRatesKey", "kVideoParamsAudioCodesKey",
        "kVideoParamsSampleRatesKey", "kVideoParamsAudioBitRatesKey"};
    const QVariantMap first = file.value("formatParamsKey").toList().first().toMap();
    // A default group has no image or description, and its dictionary lacks those two keys: unset
    // values are left out, not stored as empty.
    EXPECT_EQ(QSet<QString>(first.keyBegin(), first.keyEnd()),
              QSet<QString>(groupKeys).subtract({"kVideoTypeImageKey", "kVideoTypeDescKey"}));
    const QVariantMap item = first.value("kVideoTypeItemsKey").toList().first().toMap();
    EXPECT_EQ(QSet<QString>(item.keyBegin(), item.keyEnd()), QSet<QString>(itemKeys).subtract({"kVideoParamsFilePathKey"}));
    // Sizes are stored as text in the form "{width, height}", and an unknown size is "{0, 0}", not
    // a missing key.
    EXPECT_EQ(item.value("kVideoParamsVideoSizeKey").toString(), QStringLiteral("{0, 0}"));
    const QVariantMap recent = file.value("recentParamsKey").toList().first().toMap();
    EXPECT_EQ(recent.value("kVideoParamsIDKey").toULongLong(), item.value("kVideoParamsIDKey").toULongLong());
}

TEST_F(VideoParamsManagerTest, RecentListKeepsOneRecordPerIdByIdentity)
{
    VideoParamsManager store;
    store.setRecentRecords({});
    auto a = setting("MP4", "128", 1);
    auto b = setting("MP3", "128", 2);
    store.saveRecentRecord(a);
    store.saveRecentRecord(b);
    // Has the same ID as a, so it takes the place of a and moves to the front: the list goes from
    // b, a to a2, b.
    auto a2 = setting("MKV", "192", 1);
    store.saveRecentRecord(a2);
    auto recent = store.recentRecords();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0], a2); // the object itself, not a copy
    EXPECT_EQ(recent[1], b);

    // Removal compares objects, not IDs. The copy has the ID of b but is another object, so both
    // records stay.
    store.removeRecentRecord(b->copy());
    EXPECT_EQ(store.recentRecords().size(), 2u);
    store.removeRecentRecord(b);
    EXPECT_EQ(store.recentRecords(), VideoParamsManager::ParamsList{a2});
    // A null record is ignored and does not end up in the list.
    store.saveRecentRecord(nullptr);
    EXPECT_EQ(store.recentRecords().size(), 1u);

    // The snapshot is not the live list.
    auto snapshot = store.recentRecords();
    snapshot.clear();
    EXPECT_EQ(store.recentRecords().size(), 1u);
}

TEST_F(VideoParamsManagerTest, RecentListKeepsTheLast50NewestFirstAndDropsOlderOnesWhenWritten)
{
    const auto idsOf = [](const QVariantList& records) {
        std::vector<quint64> ids;
        for (const QVariant& r : records) ids.push_back(r.toMap().value("kVideoParamsIDKey").toULongLong());
        return ids;
    };
    std::vector<quint64> newestFirst;
    // Gives 60 down to 11, the 50 newest of the 60 records saved below; 1 to 10 drop out.
    for (quint64 id = 60; id > 10; --id) newestFirst.push_back(id);
    {
        VideoParamsManager store;
        store.setRecentRecords({});
        for (quint64 id = 1; id <= 60; ++id) store.saveRecentRecord(setting("MP4", "128", id));
        const auto recent = store.recentRecords();
        ASSERT_EQ(recent.size(), VideoParamsManager::kMaxRecentRecords);
        EXPECT_EQ(recent.front()->ID, 60u);
        EXPECT_EQ(recent.back()->ID, 11u);
    }
    // Read without waitForSaves(): leaving the scope destroyed the manager, and its queued writes
    // must be finished by then.
    EXPECT_EQ(idsOf(storedFile().value("recentParamsKey").toList()), newestFirst);

    // A longer list read from an older file stays whole until it is written.
    VideoParamsManager store;
    VideoParamsManager::ParamsList many;
    // The ID is unsigned, so the condition must be id >= 1; with id >= 0 the loop would wrap
    // around and not end.
    for (quint64 id = 70; id >= 1; --id) many.push_back(setting("MP3", "128", id));
    // Setting the list doesn't shorten it, unlike saveRecentRecord().
    store.setRecentRecords(many);
    EXPECT_EQ(store.recentRecords().size(), 70u);
    store.saveDataLater();
    store.waitForSaves();
    // Writing shortens the list in memory as well as in the file, from 70 records to 70 down to
    // 21.
    ASSERT_EQ(store.recentRecords().size(), VideoParamsManager::kMaxRecentRecords);
    EXPECT_EQ(store.recentRecords().front()->ID, 70u);
    EXPECT_EQ(idsOf(storedFile().value("recentParamsKey").toList()).size(), VideoParamsManager::kMaxRecentRecords);
}

TEST_F(VideoParamsManagerTest, AFinishedConversionsRecordIsWrittenOffTheMainThread)
{
    VideoParamsManager store;
    store.setRecentRecords({});
    // Writes at once and gives the file an empty recent list to start from, so any record seen
    // later must come from the calls below.
    store.saveData();
    ASSERT_TRUE(storedFile().value("recentParamsKey").toList().isEmpty());
    // The writer is held: saving a record must not wait for it, and nothing reaches the file meanwhile.
    QVTest::Gate gate;
    // Occupies the writer queue until the gate opens, so the writes for both records wait behind
    // it.
    store.writerQueue()->async([&gate] { gate.wait(); });
    store.saveRecentRecord(setting("MP4", "128", 4242));
    store.saveRecentRecord(setting("MP4", "128", 4243));
    EXPECT_TRUE(storedFile().value("recentParamsKey").toList().isEmpty());
    // Must come before waitForSaves(), which would otherwise wait for a queue that is itself
    // waiting for the gate.
    gate.open();
    store.waitForSaves();
    const QVariantList recent = storedFile().value("recentParamsKey").toList();
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent.front().toMap().value("kVideoParamsIDKey").toULongLong(), 4243u);
    // Written through a temporary file and renamed: nothing is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path()).path()).entryList(QDir::Files), QStringList{QFileInfo(path()).fileName()});
}

TEST_F(VideoParamsManagerTest, AddAndRemoveFollowGroupsAndIdentity)
{
    VideoParamsManager store;
    auto mov = group(store.formatTypes(), QStringLiteral("MOV"));
    const size_t before = mov->items.size();

    // No group of that format: nothing changes and nothing is written.
    QFile::remove(path());
    store.addVideoParams(setting("NOPE", "128", 99));
    EXPECT_FALSE(QFileInfo::exists(path()));

    auto p = setting("MOV", "128", static_cast<quint64>(store.validParamsID()));
    store.addVideoParams(p);
    // Adding the same object again changes nothing: the group grows by one, not by two.
    store.addVideoParams(p);
    EXPECT_EQ(mov->items.size(), before + 1);
    EXPECT_TRUE(QFileInfo::exists(path()));
    // Positions outside the group, 1000 and -1, are refused; they are not moved to the nearest
    // end.
    store.addVideoParams(setting("MOV", "128", 98), 1000);
    store.addVideoParams(setting("MOV", "128", 97), -1);
    EXPECT_EQ(mov->items.size(), before + 1);

    // Removal is by identity and never reaches device groups.
    store.removeVideoParams(p->copy());
    EXPECT_EQ(mov->items.size(), before + 1);
    auto device = std::make_shared<VideoTypeInfo>();
    device->name = QStringLiteral("Phones");
    // The device group holds the same object as the MOV group, so the removal below could reach
    // both; only the MOV group may lose it.
    device->items.push_back(p);
    store.deviceTypes().push_back(device);
    store.removeVideoParams(p);
    EXPECT_EQ(mov->items.size(), before);
    EXPECT_EQ(device->items.size(), 1u);

    auto replacement = setting("MOV", "64", 96);
    store.replaceVideoParams(mov->items.front(), replacement);
    // The new preset takes the slot of the old one, so the order of the group is kept.
    EXPECT_EQ(mov->items.front(), replacement);

    auto wav = setting("WAV", "128", 95);
    store.addAudioParams(wav);
    // Without a position the preset goes to the end, which is why back() finds it.
    EXPECT_EQ(store.audioParamsWithDeviceType(QStringLiteral("WAV")).back(), wav);
    store.removeAudioParams(wav);
    EXPECT_NE(store.audioParamsWithDeviceType(QStringLiteral("WAV")).back(), wav);

    EXPECT_TRUE(store.videoParamsWithParamsType(QStringLiteral("NOPE")).empty());
    EXPECT_FALSE(store.didVideoTypeExitWithVideoFormatType(QStringLiteral("NOPE")));
    EXPECT_TRUE(store.didVideoTypeExitWithVideoFormatType(QStringLiteral("MOV")));
}

TEST_F(VideoParamsManagerTest, SamenessAndDeviceGroupQueries)
{
    VideoParamsManager store;
    auto original = group(store.formatTypes(), QStringLiteral("MP4"))->items.front();
    auto other = original->copy();
    other->video_codes = QStringLiteral("H265");
    other->resolutions = QStringLiteral("HD 720P");
    // Codec and resolution don't count as a difference in this comparison. The audio bit rate
    // does, as the next check shows.
    EXPECT_TRUE(store.exitSameParamsWithParams(*other));
    other->audio_bitrates = QStringLiteral("7");
    EXPECT_FALSE(store.exitSameParamsWithParams(*other));
    EXPECT_FALSE(VideoParamsManager::exitDifferentParamsCompareToDefaultParams(*original, {}));
    // Presets are compared by value here, so an equal copy is no difference. An empty list gives
    // none either, while a single deviating preset in the list is enough.
    EXPECT_FALSE(VideoParamsManager::exitDifferentParamsCompareToDefaultParams(*original, {original->copy()}));
    EXPECT_TRUE(VideoParamsManager::exitDifferentParamsCompareToDefaultParams(*original, {original, other}));
    EXPECT_FALSE(VideoParamsManager::hasDifferentParamsInAllTasks({}));
    EXPECT_TRUE(VideoParamsManager::hasDifferentParamsInAllTasks({original, other}));

    store.setDeviceTypes({});
    // Two groups share the name "A". The names come back without the repeat, in order of first
    // appearance, but the presets of both "A" groups are returned together.
    for (const char* name : {"A", "B", "A"}) {
        auto g = std::make_shared<VideoTypeInfo>();
        g->name = QString::fromLatin1(name);
        g->items.push_back(setting("MP4", name, 0));
        store.deviceTypes().push_back(g);
    }
    EXPECT_EQ(store.deviceTypeNames(), (QStringList{"A", "B"}));
    EXPECT_EQ(store.deviceParamsWithDeviceType(QStringLiteral("A")).size(), 2u);
    EXPECT_TRUE(store.deviceParamsWithDeviceType(QStringLiteral("C")).empty());
}

TEST_F(VideoParamsManagerTest, ReadingKeepsFileContentAsItIs)
{
    { VideoParamsManager store; }
    QVariantMap file = storedFile();
    // A missing audio list is accepted and read as empty; the file isn't set aside and the audio
    // defaults don't return.
    file.remove(QStringLiteral("audioParamsKey"));
    QVariantList formats = file.value("formatParamsKey").toList();
    QVariantMap first = formats.first().toMap();
    QVariantList items = first.value("kVideoTypeItemsKey").toList();
    items.append(items.first()); // a second item with the same ID
    items.append(QStringLiteral("not a dictionary"));
    // QVariant containers are values, so each changed copy has to be put back into its parent:
    // items into the group, the group into the list, the list into the file.
    first.insert("kVideoTypeItemsKey", items);
    formats[0] = first;
    file.insert("formatParamsKey", formats);
    ASSERT_TRUE(PropertyList::writeFile(path(), file).ok());

    VideoParamsManager store;
    EXPECT_TRUE(store.audioTypes().empty());
    EXPECT_EQ(store.formatTypes().front()->items.size(), 4u);
}

TEST_F(VideoParamsManagerTest, StaleParamFileIsRemovedButNotAFolder)
{
    const QString convert = Paths::moviesFolder() + QStringLiteral("/Quellix Converter/Convert");
    QDir().mkpath(convert);
    QFile stale(convert + QStringLiteral("/param"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // Called only for its side effect of deleting the stale file.
    VideoParamsManager::videoParamsSavePath();
    EXPECT_FALSE(QFileInfo::exists(convert + QStringLiteral("/param")));

    // A folder of the same name may hold a user's files, so it has to stay together with its
    // content.
    QDir().mkpath(convert + QStringLiteral("/param/keep"));
    VideoParamsManager::videoParamsSavePath();
    EXPECT_TRUE(QFileInfo::exists(convert + QStringLiteral("/param/keep")));
}

TEST_F(VideoParamsManagerTest, DeviceListFileBuildsDevicePresets)
{
    const QString list = QDir(Paths::temporaryFolder()).filePath(QStringLiteral("devices.plist"));
    // The groups cover a full entry, a repeated name without items, and no keys at all. The items
    // likewise go from complete, through sizes that can't be parsed, to empty.
    const QVariantList groups{
        QVariantMap{{"kVideoTypeDescKey", "Phones"},
                    {"kVideoTypeItemsKey",
                     QVariantList{QVariantMap{{"kVideoParamsFormatTypeKey", "MOV"},
                                              {"kVideoParamsTitleKey", "T"},
                                              {"kVideoParamsResolutionsKey", "1920*1080,1280*720"}},
                                  QVariantMap{{"kVideoParamsResolutionsKey", "a*b,Original"}},
                                  QVariantMap{}}}},
        QVariantMap{{"kVideoTypeDescKey", "Phones"}},
        QVariantMap{},
    };
    ASSERT_TRUE(PropertyList::writeFile(list, groups).ok());
    VideoParamsManager store;
    store.setDeviceTypes({});
    ASSERT_TRUE(store.loadDefaultDeviceInfoFromFile(list));
    // All three groups are kept as they are; only deviceTypeNames() merges the two called
    // "Phones". The group without a description counts as the empty name.
    ASSERT_EQ(store.deviceTypes().size(), 3u);
    EXPECT_EQ(store.deviceTypeNames(), (QStringList{"Phones", ""}));
    const auto& items = store.deviceTypes().front()->items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->name, QStringLiteral("T"));
    EXPECT_EQ(items[0]->formatType, QStringLiteral("MOV"));
    // The comma separates sizes and the star separates width from height: "1920*1080,1280*720"
    // gives two entries, and the first also becomes the selected resolution.
    EXPECT_EQ(items[0]->customSizesArr, (QStringList{"{1920, 1080}", "{1280, 720}"}));
    EXPECT_EQ(items[0]->resolutions, QStringLiteral("{1920, 1080}"));
    // A missing format falls back to MP4 and a missing title to an empty text.
    EXPECT_EQ(items[1]->formatType, QStringLiteral("MP4"));
    EXPECT_EQ(items[1]->name, QStringLiteral(""));
    // "a*b" has a star but no numbers, so both sides become 0. "Original" has no star and is
    // passed through unchanged.
    EXPECT_EQ(items[1]->customSizesArr, (QStringList{"{0, 0}", "Original"}));
    EXPECT_EQ(items[2]->resolutions, QStringLiteral(""));
    EXPECT_TRUE(store.deviceTypes()[1]->items.empty());

    EXPECT_FALSE(store.loadDefaultDeviceInfoFromFile(list + QStringLiteral(".missing")));
    // A file that can't be read leaves the groups loaded earlier in place.
    EXPECT_EQ(store.deviceTypes().size(), 3u);
}

TEST_F(VideoParamsManagerTest, ReadingAgainReplacesTheLists)
{
    VideoParamsManager store;
    const size_t formats = store.formatTypes().size();
    const size_t devices = store.deviceTypes().size();
    ASSERT_TRUE(store.readData());
    // Equal counts show that reading replaces the lists; appending would have doubled them.
    EXPECT_EQ(store.formatTypes().size(), formats);
    EXPECT_EQ(store.deviceTypes().size(), devices);
    QFile::remove(path());
    EXPECT_FALSE(store.readData());
    // A failed read returns false before touching the lists, so the presets in memory remain
    // usable.
    EXPECT_EQ(store.formatTypes().size(), formats);
}
