/*
 * Checks the model's text formatters, name builders and folder listing by exact results, working
 * on real files in fresh temporary folders. The formatter, parser and path helpers are static and
 * need no setup, while the output folder and the format provider belong to the one shared model.
 * That model outlives each test, so a test that changes it has to put it back. The listing test
 * uses a model of its own and reads the callback's results as soon as the call returns.
 */
#include "tasks/ZeziraRaModel.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "QVTestSupport.h"
#include "foundation/Paths.h"
#include "presets/VideoParamsManager.h"
#include "tasks/VideoParams.h"

namespace {

// Creates the file, or empties an existing one, and fills it with `bytes` copies of 'x'. The file
// closes on return, so its size on disk is final when the caller looks. A failed ASSERT leaves
// only this helper: the calling test is marked failed but runs on.
void touchFile(const QString& path, qint64 bytes = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    if (bytes) f.write(QByteArray(bytes, 'x'));
}

} // namespace

TEST(ZeziraRaModelTest, SharedModelMakesTheOutputFolder)
{
    auto& model = ZeziraRaModel::shareModel();
    EXPECT_EQ(model.defaultConvertPath, Paths::moviesFolder() + QStringLiteral("/Quellix Converter/Convert"));
    // The folder has to exist once shareModel() has returned; no other call in this test makes it.
    EXPECT_TRUE(QFileInfo(model.defaultConvertPath).isDir());
    EXPECT_EQ(model.importConvertFilePath, ZeziraRaModel::productFolder());
    EXPECT_EQ(model.shapeColor, QColor(0x00, 0xE7, 0xBC));
    EXPECT_EQ(VideoParams::defaultParamsForFileType(QStringLiteral("MP4"))->filePath, model.defaultConvertPath);
    // Only the length is compared, since the text depends on the clock.
    EXPECT_EQ(ZeziraRaModel::curDateString().size(), 14);
}

TEST(ZeziraRaModelTest, LengthAndFullTimeTexts)
{
    struct Case {
        double seconds;
        const char* length;
        const char* placeholder;
    };
    // Fractions are cut, not rounded: 3599.5 stays 59:59, where rounding would give 01:00:00. The
    // hour field appears from 3600 on and does not wrap at a day, so 90000 is 25:00:00. Zero,
    // negative and NaN durations give dashes in one text and zeros in the other.
    const Case cases[] = {{0, "--:--:--", "00:00:00"},   {59.9, "00:59", "00:59"},
                          {3599.5, "59:59", "59:59"},     {3600, "01:00:00", "01:00:00"},
                          {3725.2, "01:02:05", "01:02:05"}, {90000, "25:00:00", "25:00:00"},
                          {-5, "--:--:--", "00:00:00"},  {std::nan(""), "--:--:--", "00:00:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZeziraRaModel::videoDurationStringWithValue(c.seconds), QString::fromLatin1(c.length)) << c.seconds;
        EXPECT_EQ(ZeziraRaModel::videoLengthPlaceholdStringWithDuration(c.seconds), QString::fromLatin1(c.placeholder));
    }
    // Milliseconds are cut as well: 12.3456 gives 345, not 346. With false the millisecond field
    // is left out.
    EXPECT_EQ(ZeziraRaModel::completeTimeFormat(true, 12.3456), QStringLiteral("00:00:12:345"));
    EXPECT_EQ(ZeziraRaModel::completeTimeFormat(false, 0.00005), QStringLiteral("00:00:00"));
    EXPECT_EQ(ZeziraRaModel::completeTimeFormat(true, 0), QStringLiteral("00:00:00:000"));
    EXPECT_EQ(ZeziraRaModel::completeTimeFormat(false, 3725.9), QStringLiteral("01:02:05"));
    // 1 * 3600 + 2 * 60 + 3 + 0.5 = 3723.5.
    EXPECT_DOUBLE_EQ(ZeziraRaModel::standardTimeStringToFloat(QStringLiteral("01:02:03:500")), 3723.5);
    // The pattern is strict: a one-digit hour, missing milliseconds, a fourth millisecond digit or
    // letters all give 0, the same value as a true zero time.
    for (const char* bad : {"1:02:03:500", "", "01:02:03", "01:02:03:5000", "aa:bb:cc:ddd"})
        EXPECT_EQ(ZeziraRaModel::standardTimeStringToFloat(QString::fromLatin1(bad)), 0.0) << bad;
    // The hour is written in Arabic-Indic digits, which Unicode also classes as digits; only ASCII
    // ones may pass.
    EXPECT_FALSE(ZeziraRaModel::timeFormatJudge(QString::fromUtf8("٠١:02:03:500")));
}

TEST(ZeziraRaModelTest, RemainingTimeTexts)
{
    // FLT_MAX is finite, so a check for infinity and NaN alone would let it through as a huge
    // time.
    for (double none : {0.0, static_cast<double>(FLT_MAX), std::nan(""), std::numeric_limits<double>::infinity(), -3.0})
        EXPECT_TRUE(ZeziraRaModel::returnTimeInfoWithSecond(none).isEmpty()) << none;
    EXPECT_EQ(ZeziraRaModel::returnTimeInfoWithSecond(45), QStringLiteral("45 sec(s) left"));
    // Exactly 60 already takes the minute form. Minutes are padded to two digits even when they
    // lead, hours are not: 3725 = 1 * 3600 + 2 * 60 + 5 gives "1 hour(s) 02 min(s)".
    EXPECT_EQ(ZeziraRaModel::returnTimeInfoWithSecond(60), QStringLiteral("01 min(s)  00 sec(s) left"));
    EXPECT_EQ(ZeziraRaModel::returnTimeInfoWithSecond(3725), QStringLiteral("1 hour(s) 02 min(s)  05 sec(s) left"));
    EXPECT_EQ(ZeziraRaModel::returnTimeInfoWithSecond(725), QStringLiteral("12 min(s)  05 sec(s) left"));
}

TEST(ZeziraRaModelTest, ExtensionsAndOutputTypes)
{
    // The comparison covers the order of the list as well as its contents.
    EXPECT_EQ(ZeziraRaModel::supportAudioExtensions(),
              (QStringList{"mp3", "wma", "flac", "aac", "m4a", "ogg", "mp2", "wav", "amr", "au", "m4b", "aiff", "wv"}));
    EXPECT_TRUE(ZeziraRaModel::isOnlySupportAudio(QStringLiteral("MP3")));
    EXPECT_TRUE(ZeziraRaModel::isOnlySupportAudio(QStringLiteral("mp3")));
    EXPECT_FALSE(ZeziraRaModel::isOnlySupportAudio(QStringLiteral("mp4")));
    ZeziraRaModel& model = ZeziraRaModel::shareModel();
    // MPEG-2 and WavPack need a mapping of their own, as lower case alone would give "mpeg-2" and
    // "wavpack". A format without one falls back to its lower-case name.
    const std::pair<const char*, const char*> cases[] = {
        {"MP4", "mp4"}, {"MPEG-2", "mpeg"}, {"WavPack", "wv"}, {"FLAC", "flac"}, {"Unlisted", "unlisted"}};
    for (const auto& [format, ext] : cases)
        EXPECT_EQ(model.outFileType(QString::fromLatin1(format)), QString::fromLatin1(ext)) << format;
    // Without a format the provider's answer comes back as it is: "MKV" is not turned into lower
    // case.
    model.goableFormatTypeProvider = [] { return QStringLiteral("MKV"); };
    EXPECT_EQ(model.outFileType(std::nullopt), QStringLiteral("MKV"));
    // The shared model would otherwise carry this provider into later tests.
    model.goableFormatTypeProvider = nullptr;
}

TEST(ZeziraRaModelTest, UniqueNamesAndPaths)
{
    // Cleared before the manager is made, so that presets saved earlier cannot take a number.
    QDir(Paths::productFolder() + QStringLiteral("/paramsInfo")).removeRecursively();
    VideoParamsManager store;
    EXPECT_EQ(ZeziraRaModel::validParamsTitleWithFileType(QStringLiteral("MP4"), store), QStringLiteral("MP4-custom-1"));
    auto named = [&](const char* format, const char* name) {
        auto p = store.defaultVideoParamsWithFormatType(QString::fromLatin1(format));
        p->name = QString::fromLatin1(name);
        return p;
    };
    store.addVideoParams(named("MP4", "MP4-custom-1"));
    store.addVideoParams(named("MP4", "MP4-custom-2"));
    // This name belongs to a MOV preset, so it does not block number 3 for MP4: only presets of
    // the same format count.
    store.addVideoParams(named("MOV", "MP4-custom-3"));
    EXPECT_EQ(ZeziraRaModel::validParamsTitleWithFileType(QStringLiteral("MP4"), store), QStringLiteral("MP4-custom-3"));

    const QString dir = QVTest::makeTempDir();
    const QString movie = dir + QStringLiteral("/movie.mp4");
    // A path that is still free comes back unchanged.
    EXPECT_EQ(ZeziraRaModel::returnValidFilePath(movie), movie);
    touchFile(movie);
    touchFile(dir + QStringLiteral("/movie-1.mp4"));
    // The number goes before the extension, and -1 is taken, so the search goes on to -2. A name
    // without an extension gets the number at its end, as README does below.
    EXPECT_EQ(ZeziraRaModel::returnValidFilePath(movie), dir + QStringLiteral("/movie-2.mp4"));
    touchFile(dir + QStringLiteral("/README"));
    EXPECT_EQ(ZeziraRaModel::returnValidFilePath(dir + QStringLiteral("/README")), dir + QStringLiteral("/README-1"));

    // 3145728 = 3 * 1024 * 1024, so a result of 3.0 shows that sizes are in units of 1048576
    // bytes.
    touchFile(dir + QStringLiteral("/three"), 3145728);
    EXPECT_DOUBLE_EQ(ZeziraRaModel::fileSizeWithPath(dir + QStringLiteral("/three")), 3.0);
    EXPECT_EQ(ZeziraRaModel::fileSizeWithPath(dir + QStringLiteral("/none")), 0.0);
    // The file holds only 'x' bytes and no media, which gives a duration of 0.
    EXPECT_EQ(ZeziraRaModel::returnVideoDurationWithPath(dir + QStringLiteral("/three")), 0);
}

TEST(ZeziraRaModelTest, MediaDurationInWholeSeconds)
{
    QV_REQUIRE_FIXTURE(pattern, "pattern.mp4");
    EXPECT_EQ(ZeziraRaModel::returnVideoDurationWithPath(pattern), 4);
    QV_REQUIRE_FIXTURE(chirp, "chirp.wav");
    EXPECT_EQ(ZeziraRaModel::returnVideoDurationWithPath(chirp), 3);
    QV_REQUIRE_FIXTURE(shortClip, "short.mp4");
    EXPECT_EQ(ZeziraRaModel::returnVideoDurationWithPath(shortClip), 0); // 0.4 s truncates
}

TEST(ZeziraRaModelTest, FolderListings)
{
    const QString dir = QVTest::makeTempDir();
    QDir().mkpath(dir + QStringLiteral("/sub"));
    touchFile(dir + QStringLiteral("/a"));
    touchFile(dir + QStringLiteral("/.hidden"));
    touchFile(dir + QStringLiteral("/sub/b"));
    // The link points back to the folder that contains it, so a listing that followed links would
    // go round in a loop.
    ASSERT_TRUE(QFile::link(dir, dir + QStringLiteral("/sub/loop")));

    ZeziraRaModel model;
    std::vector<QStringList> calls;
    model.listFilesWithPath(dir, false, [&](const auto& files, const auto& error) {
        EXPECT_FALSE(error);
        calls.push_back(files.value_or(QStringList()));
    });
    ASSERT_EQ(calls.size(), 1u);
    // "a", ".hidden" and "sub": the flat listing includes hidden files and names the sub-folder
    // itself. The recursive one below gives the sub-folder's entries instead of its name.
    EXPECT_EQ(calls[0].size(), 3);

    calls.clear();
    model.listFilesWithPath(dir, true, [&](const auto& files, const auto&) { calls.push_back(files.value_or(QStringList())); });
    ASSERT_EQ(calls.size(), 2u); // the sub-folder, then the folder itself; the link is listed, not followed
    // The sub-folder's call holds its entries and whatever of the folder was listed before it.
    EXPECT_TRUE(calls[0].contains(dir + "/sub/b") && calls[0].contains(dir + "/sub/loop"));
    EXPECT_LT(calls[0].size(), calls[1].size());
    QStringList all = calls[1];
    // Sorted first, so the check does not depend on the order of the listing.
    all.sort();
    EXPECT_EQ(all, (QStringList{dir + "/.hidden", dir + "/a", dir + "/sub/b", dir + "/sub/loop"}));

    calls.clear();
    // Starts as false, so a callback that never runs fails the test too. A missing folder must
    // give both an error and a list that is present but empty.
    bool failed = false;
    model.listFilesWithPath(dir + QStringLiteral("/missing"), false, [&](const auto& files, const auto& error) {
        failed = error.has_value();
        EXPECT_TRUE(files && files->isEmpty());
    });
    EXPECT_TRUE(failed);
}
