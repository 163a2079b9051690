/*
 * Tests the probe that reads a media file's facts into a dictionary, and the store that keeps
 * those dictionaries in one property list on disk. A probe looks for an entry under the caller's
 * identifier or, without one, under a key derived from the file; if there is none it opens the
 * file and stores what it found. The store also holds entries in memory and reloads them when the
 * file's modification time changes. Many tests therefore move that time forward after writing the
 * file directly, or blank a media file to prove that an answer came from the cache.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "decode/QVMediaInfoSave.h"
#include "decode/QVMediaProbe.h"
#include "decode/VideoDecode.h"
#include "foundation/Dispatch.h"
#include "foundation/PropertyList.h"

namespace {

// Returns the dictionary directly, which works because the handler runs inside the call; the
// locals captured by reference would be gone if it ran later. An empty identifier selects the
// entry by file.
QVariantMap probe(const QString& path, const QString& identifier = QString())
{
    QVariantMap info;
    bool called = false;
    QVMediaProbe::fetchFileEncodeInfoFromPath(path, identifier, [&](const QVariantMap& m) {
        info = m;
        called = true;
    });
    EXPECT_TRUE(called) << "the handler runs before the call returns";
    return info;
}

// Reads the property list straight from disk, past the store's copy in memory, so it shows what
// was really written. An unreadable file gives an empty map.
QVariantMap cacheFile()
{
    QVResult<QVariant> r = PropertyList::readFile(QVMediaInfoSave::cacheFilePath());
    return r.ok() ? r.value().toMap() : QVariantMap();
}

// Overwrites a file's bytes with zeros, keeping its size and modification time: a probe that opened it now
// would find nothing.
void blankKeepingSizeAndTime(const QString& path)
{
    // Taken before the write, which would change it.
    const QDateTime modified = QFileInfo(path).lastModified();
    const qint64 size = QFileInfo(path).size();
    QFile f(path);
    // ReadWrite keeps the existing length, whereas WriteOnly alone would truncate. The zeros then
    // replace the old bytes from the start. A failed ASSERT leaves only this helper, not the test
    // that called it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(size, '\0'));
    // Qt sets file times only on an open file, so this stands after the write and before the
    // close.
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    f.close();
    ASSERT_EQ(QFileInfo(path).lastModified(), modified);
}

QString key(const char* k)
{
    return QString::fromLatin1(k);
}

// One row of expectations for one fixture, compared key by key with the probed dictionary.
struct InfoCase {
    const char* file;
    // Width and height as text with three decimals; {0.000,0.000} stands for a file without a
    // picture.
    const char* size;
    const char* videoCodec;  // null: key absent
    const char* videoType;
    double frameRate;
    // A positive figure or zero must match exactly. A negative one allows ten percent either way:
    // -80 accepts 72 to 88.
    qint64 videoBitRate;
    double keyFrameInterval;
    // Null means the key must be absent, not merely empty.
    const char* audioCodec;
    int sample;
    int angle;
    // The rows without sound still expect 2; mono.wav expects 1.
    int channels;
    bool containAudio;
    // An inclusive range, since container and packet lengths can differ slightly. A maximum of 0
    // would instead demand that no duration is reported.
    double durationMin, durationMax;
};

class ProbeDictionary : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ProbeDictionary, HoldsTheFactsOfEachFile)
{
    const InfoCase& c = GetParam();
    QV_REQUIRE_FIXTURE(fixture, c.file);
    // Probes a temporary copy, so the fixture itself is never the file behind a cache entry here.
    const QString path = DecodeTest::copyToTemp(fixture);
    const QVariantMap info = probe(path);
    EXPECT_EQ(info.value(key(kBaseInfoVideoSize)).toString(), QString::fromLatin1(c.size));
    if (c.videoCodec)
        EXPECT_EQ(info.value(key(kBaseInfoVideoCodec)).toString(), QString::fromLatin1(c.videoCodec));
    else
        EXPECT_FALSE(info.contains(key(kBaseInfoVideoCodec)));
    // In the rows below this is the extension in upper case, while the extension entry checked
    // further down keeps the file's own spelling.
    EXPECT_EQ(info.value(key(kBaseInfoVideoType)).toString(), QString::fromLatin1(c.videoType));
    EXPECT_DOUBLE_EQ(info.value(key(kBaseInfoFrameRate)).toDouble(), c.frameRate);
    // A negative figure is a rate measured from the packets: about that many kbit/s.
    if (c.videoBitRate < 0)
        EXPECT_NEAR(info.value(key(kBaseInfoVideoBitRate)).toDouble(), double(-c.videoBitRate), -c.videoBitRate * 0.1);
    else
        EXPECT_EQ(info.value(key(kBaseInfoVideoBitRate)).toLongLong(), c.videoBitRate);
    EXPECT_DOUBLE_EQ(info.value(key(kBaseInfoKeyFrameInterval)).toDouble(), c.keyFrameInterval);
    if (c.audioCodec)
        EXPECT_EQ(info.value(key(kBaseInfoAudioCodec)).toString(), QString::fromLatin1(c.audioCodec));
    else
        EXPECT_FALSE(info.contains(key(kBaseInfoAudioCodec)));
    EXPECT_EQ(info.value(key(kBaseInfoSample)).toInt(), c.sample);
    EXPECT_EQ(info.value(key(kBaseInfoVideoAngle)).toInt(), c.angle);
    EXPECT_EQ(info.value(key(kBaseInfoNumberChannels)).toInt(), c.channels);
    EXPECT_EQ(info.value(key(kBaseInfoContainAudio)).toBool(), c.containAudio);
    EXPECT_EQ(info.value(key(kBaseInfoFileExtension)).toString(), QFileInfo(path).suffix());
    if (c.durationMax > 0) {
        EXPECT_GE(info.value(key(kBaseInfoDuration)).toDouble(), c.durationMin);
        EXPECT_LE(info.value(key(kBaseInfoDuration)).toDouble(), c.durationMax);
    } else {
        EXPECT_FALSE(info.contains(key(kBaseInfoDuration)));
    }
    // With sound the rate must be above 0. Without sound anything from 0 up passes, including a
    // missing key, which converts to 0.
    EXPECT_GT(info.value(key(kBaseInfoAudioBitRate)).toLongLong(), c.containAudio ? 0 : -1);
}

// The columns follow the order of the InfoCase fields. In the fps120.mp4 row the expected frame
// rate is 60, and the 120 is the key frame interval.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ProbeDictionary,
    ::testing::Values(
        InfoCase{"pattern.mp4", "{320.000,240.000}", "H264", "MP4", 25, 80, 25, "AAC", 48000, 0, 2, true, 4.0, 4.1},
        InfoCase{"pattern.mkv", "{320.000,240.000}", "H264", "MKV", 25, -80, 25, "AAC", 48000, 0, 2, true, 4.0, 4.1},
        // The size is the coded size; the angle tells the clip to turn it.
        InfoCase{"rotated90.mp4", "{320.000,240.000}", "H264", "MP4", 25, 80, 25, "AAC", 48000, 90, 2, true, 4.0, 4.1},
        InfoCase{"fps120.mp4", "{320.000,240.000}", "H264", "MP4", 60, 112, 120, nullptr, 0, 0, 2, false, 2.0, 2.0},
        InfoCase{"mjpeg422.avi", "{320.000,240.000}", "MJPEG", "AVI", 25, 1964, 1, nullptr, 0, 0, 2, false, 2.0, 2.0},
        // Not a video extension: the sound only. Mono counts as 2 channels, 5.1 as 6.
        InfoCase{"tone.m4a", "{0.000,0.000}", nullptr, "M4A", 0, 0, 0, "AAC", 44100, 0, 2, true, 3.0, 3.1},
        InfoCase{"mono.wav", "{0.000,0.000}", nullptr, "WAV", 0, 0, 0, "Linear PCM", 44100, 0, 1, true, 2.0, 2.0},
        InfoCase{"surround51.wav", "{0.000,0.000}", nullptr, "WAV", 0, 0, 0, "Linear PCM", 48000, 0, 6, true, 2.0, 2.0},
        // FLV1 in a Flash file; no sound. The container states no length: its packets give one.
        InfoCase{"flv1.swf", "{160.000,120.000}", "FLV1", "SWF", 25, -261, 12, nullptr, 0, 0, 2, false, 0.95, 1.05}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so pattern.mp4
        // becomes pattern_mp4.
        QString n = QString::fromLatin1(info.param.file);
        return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
    });

TEST(QVMediaProbe, PicturesGiveTheirSizeOnlyAndAreNotCached)
{
    QV_REQUIRE_FIXTURE(fixture, "picture.png");
    const QString path = DecodeTest::copyToTemp(fixture);
    const QVariantMap info = probe(path);
    // Compares the whole map, so an additional key would fail. The parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(info, (QVariantMap{{key(kBaseInfoVideoSize), QStringLiteral("{320.000,240.000}")}}));
    EXPECT_FALSE(cacheFile().contains(QVMediaProbe::fileKey(path)));
}

TEST(QVMediaProbe, TheSecondProbeOfAFileIsAnsweredFromTheCacheFile)
{
    QV_REQUIRE_FIXTURE(fixture, "pattern.mp4");
    const QString path = DecodeTest::copyToTemp(fixture, QStringLiteral("cached.mp4"));
    const QVariantMap first = probe(path);
    ASSERT_EQ(first.value(key(kBaseInfoVideoCodec)).toString(), QStringLiteral("H264"));
    // What the caller received and what was stored must be the same dictionary.
    EXPECT_EQ(cacheFile().value(QVMediaProbe::fileKey(path)).toMap(), first);
    // The size and time still match, so the key does too, but the bytes are now zeros: only the
    // cache can still supply the H264 facts.
    blankKeepingSizeAndTime(path);
    EXPECT_EQ(probe(path), first) << "not opened again";

    // A file that changed (new modification time) is probed again.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // A minute ahead makes the time differ from the old one for certain, even where file times
        // are coarse.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    // The new time leads past the old entry, and the zeros now read from the file yield no codec.
    EXPECT_FALSE(probe(path).contains(key(kBaseInfoVideoCodec)));
}

TEST(QVMediaProbe, ACacheFileOfAnEarlierProbeIsNotUsed)
{
    // An earlier probe's entry (its length was the container's claim) under this file's key, in a cache with no
    // generation mark: the file is probed again.
    QV_REQUIRE_FIXTURE(fixture, "pattern.mp4");
    const QString path = DecodeTest::copyToTemp(fixture, QStringLiteral("earlier.mp4"));
    const QVariantMap fresh = probe(path);
    ASSERT_FALSE(fresh.isEmpty());
    // Differs from the true result in the codec alone, so the final check can tell whether the
    // entry or the file answered.
    QVariantMap stale = fresh;
    stale.insert(key(kBaseInfoVideoCodec), QStringLiteral("EARLIER"));
    ASSERT_TRUE(PropertyList::writeFile(QVMediaInfoSave::cacheFilePath(),
                                        QVariantMap{{QVMediaProbe::fileKey(path), stale}}).ok());
    // The mark is a separate file next to the cache; removing it makes the cache look like one
    // from an earlier probe.
    const QString generation = QFileInfo(QVMediaInfoSave::cacheFilePath()).absolutePath() + QStringLiteral("/generation");
    ASSERT_TRUE(QFile::remove(generation));
    {
        QFile f(QVMediaInfoSave::cacheFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Moves the time on so that the store notices the new file and doesn't answer from memory.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(7), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(probe(path).value(key(kBaseInfoVideoCodec)).toString(), QStringLiteral("H264"));
    EXPECT_TRUE(QFile::exists(generation)) << "the rewritten cache carries this probe's mark";
    EXPECT_EQ(cacheFile().value(QVMediaProbe::fileKey(path)).toMap().value(key(kBaseInfoVideoCodec)).toString(),
              QStringLiteral("H264"));
}

TEST(QVMediaProbe, DifferentFilesWithTheSameNameAndSizeNeverShareAnEntry)
{
    QV_REQUIRE_FIXTURE(plain, "pattern.mp4");
    QV_REQUIRE_FIXTURE(turned, "rotated90.mp4");
    const QString a = DecodeTest::copyToTemp(plain, QStringLiteral("clip.mp4"));
    const QString b = DecodeTest::copyToTemp(turned, QStringLiteral("clip.mp4"));
    // A precondition of the test: with unequal sizes the keys would differ for that reason alone.
    ASSERT_EQ(QFileInfo(a).size(), QFileInfo(b).size());
    // Both copies are called clip.mp4. If they shared an entry, the second probe would return the
    // first one's angle of 0 instead of 90.
    EXPECT_EQ(probe(a).value(key(kBaseInfoVideoAngle)).toInt(), 0);
    EXPECT_EQ(probe(b).value(key(kBaseInfoVideoAngle)).toInt(), 90);
    EXPECT_NE(QVMediaProbe::fileKey(a), QVMediaProbe::fileKey(b));
    EXPECT_EQ(QVMediaProbe::fileKey(a).size(), 32);
}

TEST(QVMediaProbe, AnIdentifierEntryWinsOverTheFileEntry)
{
    QV_REQUIRE_FIXTURE(fixture, "pattern.mp4");
    const QString path = DecodeTest::copyToTemp(fixture);
    const QVariantMap byFile = probe(path);
    // A value no real probe returns, so getting it back proves that the stored entry was used
    // without opening the file.
    const QVariantMap stored{{key(kBaseInfoVideoCodec), QStringLiteral("stored")}};
    ASSERT_TRUE(QVMediaInfoSave::defaultInfoSave().writePlist(stored, QStringLiteral("clip-id-1")));
    EXPECT_EQ(probe(path, QStringLiteral("clip-id-1")), stored);
    // The entry under the identifier leaves the one under the file's key untouched.
    EXPECT_EQ(probe(path), byFile);

    // An identifier without an entry probes the file and stores the result under the identifier.
    QV_REQUIRE_FIXTURE(other, "fps120.mp4");
    const QString otherPath = DecodeTest::copyToTemp(other);
    const QVariantMap fresh = probe(otherPath, QStringLiteral("clip-id-2"));
    EXPECT_EQ(cacheFile().value(QStringLiteral("clip-id-2")).toMap(), fresh);
    // The result goes under the identifier alone; a later probe without one finds nothing stored
    // for this file.
    EXPECT_FALSE(cacheFile().contains(QVMediaProbe::fileKey(otherPath)));
}

TEST(QVMediaProbe, MissingFiles)
{
    QVError error;
    // Even on failure an object comes back. The caller has to look at the error or at the empty
    // input path.
    auto p = QVMediaProbe::initWithInputPath(QStringLiteral("/nonexistent/a.mp4"), &error);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->inputPath().isEmpty());
    EXPECT_EQ(error.domain, QStringLiteral("dodovede"));
    // The code is 0 even for this error, so it can't be used to detect failure; the domain is what
    // gets filled in.
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.userInfo, (QVariantMap{{QStringLiteral("info"), QStringLiteral("input file no exist")}}));

    QV_REQUIRE_FIXTURE(fixture, "pattern.mp4");
    QVError untouched;
    auto ok = QVMediaProbe::initWithInputPath(fixture, &untouched);
    EXPECT_EQ(ok->inputPath(), fixture);
    // On success the error passed in is left as it was.
    EXPECT_TRUE(untouched.domain.isEmpty());

    // Through the class operation a missing file gives the dictionary of zeros.
    const QVariantMap zeros = probe(QStringLiteral("/nonexistent/b.mp4"));
    EXPECT_EQ(zeros.value(key(kBaseInfoVideoSize)).toString(), QStringLiteral("{0.000,0.000}"));
    EXPECT_EQ(zeros.value(key(kBaseInfoNumberChannels)).toInt(), 2);
    EXPECT_EQ(zeros.value(key(kBaseInfoFileExtension)).toString(), QStringLiteral("mp4"));
    EXPECT_FALSE(zeros.contains(key(kBaseInfoDuration)));
    EXPECT_FALSE(zeros.contains(key(kBaseInfoVideoCodec)));
}

// A probe made elsewhere is kept under the key of the file it read: one whose file was emptied while it ran
// keeps nothing, so the emptied file is read again rather than answered with the whole file's facts.
TEST(QVMediaProbe, AProbeKeptAfterItsFileChangedLeavesNoEntry)
{
    QV_REQUIRE_FIXTURE(fixture, "pattern.mp4");
    for (const bool emptied : {false, true}) {
        SCOPED_TRACE(emptied ? "emptied during the probe" : "unchanged");
        const QString path = DecodeTest::copyToTemp(fixture, emptied ? QStringLiteral("emptied.mp4") : QStringLiteral("kept.mp4"));
        // The key is taken before the probe starts. Emptying the file afterwards changes its size
        // and so its key, which lets keepProbedInfo see that the facts no longer belong to the
        // file on disk.
        const QString keyBefore = QVMediaProbe::fileKey(path);
        std::unique_ptr<VideoDecode> decode = VideoDecode::create();
        decode->probe(path);
        if (emptied) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        // The facts are returned in both runs; only storing them depends on the file being
        // unchanged. The decoder is passed in, so it is closed after this call.
        const QVariantMap facts = QVMediaProbe::keepProbedInfo(path, keyBefore, *decode);
        decode->close();
        EXPECT_EQ(facts.value(key(kBaseInfoVideoCodec)).toString(), QStringLiteral("H264")) << "what the probe read";
        if (!emptied) {
            // The blanked file keeps its key but holds no facts, so an equal answer can only come
            // from the entry.
            blankKeepingSizeAndTime(path);
            EXPECT_EQ(probe(path), facts) << "answered from the kept entry";
        } else {
            EXPECT_FALSE(probe(path).contains(key(kBaseInfoVideoCodec))) << "read again, as the empty file it is";
        }
    }
}

TEST(QVMediaProbe, ConcurrentProbesKeepEveryEntry)
{
    QV_REQUIRE_FIXTURE(fixture, "short.mp4");
    constexpr int kFiles = 8;
    QStringList paths;
    // Each copy has its own name, p0.mp4 to p7.mp4, and gets its own entry in the one shared cache
    // file.
    for (int i = 0; i < kFiles; ++i) paths << DecodeTest::copyToTemp(fixture, QStringLiteral("p%1.mp4").arg(i));
    auto group = DispatchGroup::create();
    for (const QString& p : paths)
        group->async(DispatchQueue::global(), [p] { QVMediaProbe::fetchFileEncodeInfoFromPath(p, QVMediaProbe::InfoHandler()); });
    ASSERT_TRUE(group->wait(60));
    const QVariantMap all = cacheFile();
    // If two probes both read the cache and then wrote it back, the later write would drop the
    // earlier entry. All eight keys must be there.
    for (const QString& p : paths) EXPECT_TRUE(all.contains(QVMediaProbe::fileKey(p))) << p.toStdString();
}

TEST(QVMediaProbe, ADamagedCacheFileReadsAsEmptyAndIsKeptAside)
{
    const QString cache = QVMediaInfoSave::cacheFilePath();
    // Removes a copy set aside by an earlier run, so finding one below proves that this run made
    // it.
    QFile::remove(cache + QStringLiteral(".bad"));
    {
        QFile f(cache);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The XML breaks off inside the dictionary, so no parser can accept it.
        f.write("<?xml version=\"1.0\"?><plist><dict><key>x</key>");
    }
    EXPECT_TRUE(QVMediaInfoSave::defaultInfoSave().readPlistWithIdentifier(QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral(".bad")));
    const QVariantMap entry{{key(kBaseInfoSample), 8000}};
    // The store keeps working after the damage: a new entry can be written and read back.
    ASSERT_TRUE(QVMediaInfoSave::defaultInfoSave().writePlist(entry, QStringLiteral("y")));
    EXPECT_EQ(QVMediaInfoSave::defaultInfoSave().readPlistWithIdentifier(QStringLiteral("y")), entry);
    // The folder holding the cache must not be readable by the group or by others.
    EXPECT_EQ(QFileInfo(QFileInfo(cache).path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST(QVMediaProbe, CodecNamesFollowTheirIds)
{
    // Ids are those of the media library; the common ones keep their numbers across versions.
    EXPECT_EQ(QVMediaProbe::codecString(27), QStringLiteral("H264"));
    EXPECT_EQ(QVMediaProbe::codecString(173), QStringLiteral("H265"));
    EXPECT_EQ(QVMediaProbe::codecString(12), QStringLiteral("MPEG-4"));
    EXPECT_EQ(QVMediaProbe::codecString(86018), QStringLiteral("AAC"));
    EXPECT_EQ(QVMediaProbe::codecString(86017), QStringLiteral("MP3"));
    EXPECT_EQ(QVMediaProbe::codecString(65536), QStringLiteral("Linear PCM"));
    // Ids without a name give a null string, not just an empty one.
    EXPECT_TRUE(QVMediaProbe::codecString(0).isNull());
    EXPECT_TRUE(QVMediaProbe::codecString(225).isNull());  // VP9: no name
}

} // namespace

TEST(QVMediaInfoSave, KeepsItsEntriesInMemoryReloadsAChangedFileAndDropsTheLeastRecentlyUsed)
{
    // The store is a single shared object, so entries from earlier tests may still be in memory
    // here.
    QVMediaInfoSave& save = QVMediaInfoSave::defaultInfoSave();
    const QVariantMap one{{QStringLiteral("BaseInfoSample"), 44100}};
    ASSERT_TRUE(save.writePlist(one, QStringLiteral("k-one")));
    EXPECT_EQ(save.readPlistWithIdentifier(QStringLiteral("k-one")), one);

    // Another writer replaces the file: its entries are what counts from then on.
    QVariantMap full;
    // Fills the store exactly to its cap. The numbers are padded to five digits, as in old-00000,
    // so the names sort in numeric order.
    for (qsizetype i = 0; i < QVMediaInfoSave::kMaxEntries; ++i)
        full.insert(QStringLiteral("old-%1").arg(i, 5, 10, QLatin1Char('0')), one);
    ASSERT_TRUE(PropertyList::writeFile(QVMediaInfoSave::cacheFilePath(), full).ok());
    {
        QFile f(QVMediaInfoSave::cacheFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Without a clearly newer time, a write soon after the previous one could look like no
        // change and the old entries would stay in use.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    // A reload replaces the entries in memory rather than merging them, so k-one is gone.
    EXPECT_TRUE(save.readPlistWithIdentifier(QStringLiteral("k-one")).isEmpty());
    const QString touched = QStringLiteral("old-00000");
    // This read does more than check the value: it marks the entry as recently used, which
    // protects it from the eviction below.
    EXPECT_EQ(save.readPlistWithIdentifier(touched), one);

    // At the cap a new entry pushes out one not used since the file was read; the one just read stays.
    const QVariantMap two{{QStringLiteral("BaseInfoSample"), 48000}};
    ASSERT_TRUE(save.writePlist(two, QStringLiteral("k-two")));
    const QVariantMap onDisk = cacheFile();
    // One entry in, one out: the total stays at the cap.
    EXPECT_EQ(onDisk.size(), QVMediaInfoSave::kMaxEntries);
    EXPECT_EQ(onDisk.value(QStringLiteral("k-two")).toMap(), two);
    EXPECT_TRUE(onDisk.contains(touched));
    EXPECT_EQ(save.readPlistWithIdentifier(QStringLiteral("k-two")), two);
}

// Many entries kept from several threads at once go to the file in batches, and what the batches wrote is what
// the next start reads: the file is the one the reader has always read (a dictionary of dictionaries), and every
// entry comes back from it once the copy in memory is gone (here: the file counts as changed underneath).
TEST(QVMediaInfoSave, ABatchOfManyEntriesSurvivesARestart)
{
    QVMediaInfoSave& save = QVMediaInfoSave::defaultInfoSave();
    const QString path = QVMediaInfoSave::cacheFilePath();
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap()).ok());
    // Stands in for a change by another writer: a newer time makes the next read load the file
    // again.
    const auto bumpTime = [&path](int seconds) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
    };
    bumpTime(5);
    // This read triggers the reload, so the test begins with no entries in memory.
    EXPECT_TRUE(save.readPlistWithIdentifier(QStringLiteral("batch-00000")).isEmpty());

    constexpr int kThreads = 4;
    constexpr int kEach = 400;
    const auto entry = [](int i) { return QVariantMap{{QStringLiteral("BaseInfoSample"), i}}; };
    auto group = DispatchGroup::create();
    for (int t = 0; t < kThreads; ++t) {
        group->async(DispatchQueue::global(), [&save, entry, t] {
            // Thread t writes its own block of 400 names, for instance 400 to 799 for t = 1, so no
            // two threads touch the same entry. The total of 1600 has to stay within the store's
            // cap, or entries would be evicted.
            for (int i = t * kEach; i < (t + 1) * kEach; ++i)
                save.keepPlist(entry(i), QStringLiteral("batch-%1").arg(i, 5, 10, QLatin1Char('0')));
        });
    }
    // Waits for all threads first, so that the flush below covers every entry they kept.
    ASSERT_TRUE(group->wait(60.0));
    // Kept entries are read back at once, before any batch is written.
    EXPECT_EQ(save.readPlistWithIdentifier(QStringLiteral("batch-00007")), entry(7));
    // Writes out what is still pending; the file is read directly from disk right after this, so
    // the write must be finished when it returns.
    save.flush();

    const QVariantMap onDisk = cacheFile();
    EXPECT_EQ(onDisk.size(), kThreads * kEach);
    for (int i = 0; i < kThreads * kEach; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(onDisk.value(QStringLiteral("batch-%1").arg(i, 5, 10, QLatin1Char('0'))).toMap(), entry(i));
    }
    bumpTime(10);
    // Samples both ends of the range, the border between the first two threads (399 and 400) and
    // one entry from the last thread's block.
    for (int i : {0, 399, 400, 1234, kThreads * kEach - 1})
        EXPECT_EQ(save.readPlistWithIdentifier(QStringLiteral("batch-%1").arg(i, 5, 10, QLatin1Char('0'))), entry(i)) << i;
}
