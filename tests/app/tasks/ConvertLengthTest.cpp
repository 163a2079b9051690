// Conversions of files whose headers lie about their length, that hold nothing to decode, or that are cut
// short: imported and converted through the queue with the real export, the outputs read back with ffprobe.

#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "../../Core/export/TechVideoExportTestSupport.h"
#include "QVTestSupport.h"
#include "export/QVConvert.h"
#include "foundation/Dispatch.h"
#include "presets/VideoParamsManager.h"
#include "render/QVSourceFrameReader.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/TechConvertExport.h"
#include "tasks/VideoParams.h"

namespace {

// A file that cannot be opened reads as an empty array, the same value the header helpers below
// return when they find nothing to patch. The case table's check for empty bytes catches both.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The movie header's duration set to the largest the field holds (about 50 days at 1 ms ticks).
QByteArray mp4WithLongHeader(QByteArray bytes)
{
    // The index is that of the box's name. In a version 0 box the version and flags take bytes 4
    // to 7 from there, two 32-bit times follow, then the timescale at 16 and the duration at 20.
    const qsizetype at = bytes.indexOf("mvhd");
    // A version 1 box stores 64-bit times, which would move the two fields patched below, so it is
    // turned down like a file without the box.
    if (at < 0 || bytes[at + 4] != 0) return {};
    qToBigEndian<quint32>(1000, bytes.data() + at + 16);
    // 0xFFFFFFF0 is 4294967280 ticks. At the 1000 ticks a second written above, that is about 4.29
    // million seconds or 49.7 days, whatever timescale the file had before.
    qToBigEndian<quint32>(0xFFFFFFF0u, bytes.data() + at + 20);
    return bytes;
}

// The segment's Duration element (an 8-byte float of milliseconds) set to 50 days.
QByteArray mkvWithLongHeader(QByteArray bytes)
{
    // The first two bytes are the element's ID and the third its size field, here eight bytes. A
    // file that keeps its duration as a 4-byte float does not match and gives an empty array.
    const qsizetype at = bytes.indexOf(QByteArray("\x44\x89\x88", 3));
    if (at < 0) return {};
    const double ms = 50.0 * 86400 * 1000;
    quint64 raw;
    // The bits of the double are copied into an integer of the same size because Matroska stores
    // floats big-endian, and the byte swap works on integers. The value starts right after the
    // three bytes searched for.
    std::memcpy(&raw, &ms, sizeof raw);
    qToBigEndian<quint64>(raw, bytes.data() + at + 3);
    return bytes;
}

// A WAV whose data chunk claims five times what follows it.
QByteArray wavClaimingMore(QByteArray bytes)
{
    const qsizetype at = bytes.indexOf("data");
    if (at < 0) return {};
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
    // Both sizes have to grow together, or the RIFF size would contradict the chunk. With 1000
    // data bytes in a file of 1044, the chunk claims 5000 and the RIFF header 1036 + 4000 = 5036,
    // while the file itself stays 1044 bytes long.
    qToLittleEndian<quint32>(size * 5, bytes.data() + at + 4);
    qToLittleEndian<quint32>(quint32(bytes.size() - 8) + size * 4, bytes.data() + 4);
    return bytes;
}

// The transport stream's table packets only (program association, program map, service description).
QByteArray tablesOnly(const QByteArray& ts)
{
    QByteArray tables;
    // Packets are read from offset 0 in steps of 188 bytes and an incomplete last one is ignored.
    // Collecting stops at four packets, which is where the 752 bytes expected by the test come
    // from.
    for (qsizetype i = 0; i + 188 <= ts.size() && tables.size() < 4 * 188; i += 188) {
        // The packet ID is 13 bits: the low five of byte 1, then byte 2. Bytes 0x50 0x00 give
        // 0x1000. The casts to uchar keep bytes above 0x7F from being extended as negative
        // numbers.
        const int pid = ((uchar(ts[i + 1]) & 0x1F) << 8) | uchar(ts[i + 2]);
        if (pid == 0 || pid == 0x11 || pid == 0x1000) tables.append(ts.mid(i, 188));
    }
    return tables;
}

// The end of the last packet of the file as ffprobe reads it, in seconds after its start.
double packetsLength(const QString& path)
{
    // With this format each output line is a bare "time,duration" pair. No stream is selected, so
    // packets of sound and picture are measured together.
    const QByteArray out = exporttest::runProgram(
        QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of", "csv=p=0", path});
    double first = -1, end = 0;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(',');
        // The empty line at the end and packets without a timestamp are passed over. A missing
        // duration converts to 0, so such a packet still counts with its start.
        if (f.size() < 2 || f[0] == "N/A") continue;
        const double pts = f[0].toDouble();
        // Packets need not come in the order of their times, so the earliest start and the latest
        // end are searched for. Packets at 10.0 and 12.0 that last 0.04 each give 12.04 - 10.0 =
        // 2.04.
        if (first < 0 || pts < first) first = pts;
        end = std::max(end, pts + f[1].toDouble());
    }
    return first < 0 ? 0 : end - first;
}

// Runs the real import and export between two temporary folders. A test writes its files, imports
// them, gives each task its output setting and then converts; the setting has to be in place
// before convertAll starts the tasks.
class ConvertLengthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(out.isValid());
        ASSERT_TRUE(in.isValid());
        manager.goableOutputParams->filePath = out.path();
        manager.setExportFactory(TechConvertExport::factory());
        import = ConvertTaskImport::create(manager, QVSourceFrameReader::provider());
        import->importFailedHandle = [this](const QString& message, const QStringList& paths) {
            // The key is the bare file name, so files within one test need different names or one
            // message would replace another.
            for (const QString& path : paths) refused.insert(QFileInfo(path).fileName(), message);
        };
    }

    // An existing file of that name is truncated, which is how a test shortens a file after its
    // import. The file is closed on return, so a reader started afterwards sees all the bytes.
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = QDir(in.path()).filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Returns one entry per path in the order given, null where the import made no task, so that
    // callers can index the result alongside their own list.
    QList<std::shared_ptr<ConvertTask>> importFiles(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
        import->addTaskWithFileURLs(urls);
        // Both conditions are needed: files may still be loading when no URL waits, and URLs may
        // wait while nothing loads.
        EXPECT_TRUE(QVTest::waitUntil([this] { return !import->isLoadingFiles() && import->waitingAddURLs().isEmpty(); },
                                      60000));
        QList<std::shared_ptr<ConvertTask>> tasks;
        for (const QString& p : paths) {
            std::shared_ptr<ConvertTask> found;
            for (const auto& t : manager.convertTasks)
                if (t->filePath == p) found = t;
            tasks.append(found);
        }
        return tasks;
    }
    // Null entries are skipped. A failed task counts as ended too, so true means only that the
    // queue came to rest within three minutes; callers check each status themselves.
    bool convertAll(const QList<std::shared_ptr<ConvertTask>>& tasks)
    {
        for (const auto& t : tasks)
            if (t) manager.startConvertWithTask(t);
        return QVTest::waitUntil(
            [&] {
                for (const auto& t : tasks)
                    if (t && t->status != ConvertTask::kFinished && t->status != ConvertTask::kFailed) return false;
                return manager.convertFinish();
            },
            180000);
    }
    // The path handed in is a folder. After a successful run the tests read the path of the
    // finished file from the same field.
    static std::shared_ptr<VideoParams> preset(const QString& format, bool audio, const QString& folder)
    {
        VideoParamsManager& presets = VideoParamsManager::defaultManager();
        auto p = audio ? presets.defaultAudioParamsWithFormatType(format) : presets.defaultVideoParamsWithFormatType(format);
        p->filePath = folder;
        return p;
    }

    // Members are destroyed in reverse order: the fixture lets go of the import before the manager
    // it was created with, and the folders are deleted last.
    QTemporaryDir in;
    QTemporaryDir out;
    ConvertDataManager manager;
    std::shared_ptr<ConvertTaskImport> import;
    QMap<QString, QString> refused; // file name -> the import's message
};

} // namespace

TEST_F(ConvertLengthTest, LyingHeadersConvertToTheStreamsLengthAndEmptyFilesAreRefusedWithAReason)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    QV_REQUIRE_FIXTURE(mkv, "pattern.mkv");
    QV_REQUIRE_FIXTURE(offset, "length_offset25h.mkv");
    QV_REQUIRE_FIXTURE(ts, "pattern.ts");
    QV_REQUIRE_FIXTURE(thin, "length_thin.m4a");
    QV_REQUIRE_FIXTURE(wav, "mono.wav");
    const QByteArray mkvBytes = readAll(mkv);
    struct Case {
        const char* name;
        QByteArray bytes;
        double length;  // what the streams hold; 0: refused
        const char* format;
        bool audioPreset;
        const char* reason; // part of the refusal's reason
    };
    const Case cases[] = {
        {"long_header.mp4", mp4WithLongHeader(readAll(av)), 1.6, "MP4", false, nullptr},
        {"long_header.mkv", mkvWithLongHeader(readAll(mkv)), 4.0, "MKV", false, nullptr},
        {"at25h.mkv", readAll(offset), 4.0, "MP4", false, nullptr},
        {"thin.m4a", readAll(thin), 600.0, "MP3", true, nullptr},
        {"claims_more.wav", wavClaimingMore(readAll(wav)), 2.0, "MP3", true, nullptr},
        {"first_percent.mkv", mkvBytes.left(mkvBytes.size() / 100), 0, nullptr, false, "The file is damaged or incomplete: no picture can be decoded"},
        {"tables.ts", tablesOnly(readAll(ts)), 0, nullptr, false, "The file is damaged or incomplete: no picture can be decoded"},
    };
    QStringList paths;
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        paths.append(write(c.name, c.bytes));
    }
    // Row 6 is tables.ts. Four packets of 188 bytes show that the stream gave up a full set of
    // tables; a row inserted above it would shift this index.
    EXPECT_EQ(cases[6].bytes.size(), 752);

    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles(paths);
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (c.length == 0) {
            EXPECT_FALSE(tasks[i]) << "made a task";
            EXPECT_TRUE(refused.contains(c.name));
            // The message the user reads carries the open's reason.
            EXPECT_TRUE(refused.value(c.name).contains(QLatin1String(c.reason))) << qPrintable(refused.value(c.name));
            // The import's open gives the reason.
            QVError error;
            // The same file is opened directly, without the import. Here the reason must begin the
            // text, while the import's message only has to contain it.
            QVConvert::initWithInputPath(paths[i], &error);
            EXPECT_TRUE(error.localizedDescription().startsWith(QLatin1String(c.reason))) << qPrintable(error.localizedDescription());
            continue;
        }
        ASSERT_TRUE(tasks[i]) << qPrintable(refused.value(c.name));
        ASSERT_TRUE(tasks[i]->project);
        // The row's length is the streams' (whole seconds, as it shows them).
        EXPECT_NEAR(tasks[i]->inputParams->duration, c.length, 1.0);
        EXPECT_NEAR(tasks[i]->project->duration(), c.length, 0.5);
        // Reached only by rows that convert: the refused ones have no format name and left the
        // loop above.
        tasks[i]->outputParams = preset(c.format, c.audioPreset, out.path());
    }
    ASSERT_TRUE(convertAll(tasks));

    QStringList outputs;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Case& c = cases[i];
        if (!tasks[i]) continue;
        SCOPED_TRACE(c.name);
        ASSERT_EQ(tasks[i]->status, ConvertTask::kFinished)
            << qPrintable(tasks[i]->lastError ? tasks[i]->lastError->localizedDescription() : QString());
        const QString output = tasks[i]->outputParams->filePath.value_or(QString());
        outputs.append(QFileInfo(output).fileName());
        EXPECT_NEAR(exporttest::probe(output).duration, c.length, 0.5);
    }
    // Only the outputs of the files that converted, no partial file.
    QStringList left = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    // The cases are not in the order of their names, so both lists are sorted before they are
    // compared. Hidden files are listed as well, which would bring up a leftover whose name begins
    // with a dot.
    left.sort();
    outputs.sort();
    EXPECT_EQ(left, outputs);
}

TEST_F(ConvertLengthTest, AFileCutAtHalfConvertsToWhatItHoldsWithAWarning)
{
    QV_REQUIRE_FIXTURE(longMkv, "length_30s.mkv");
    const QByteArray bytes = readAll(longMkv);
    const QString cut = write("cut.mkv", bytes.left(bytes.size() / 2));
    const QString whole = write("whole.mkv", bytes);
    const double held = packetsLength(cut);
    // Half the bytes should hold roughly half of the 30 s. These bounds also carry the check of
    // the warning below: a length from 10 to 19 seconds is what makes its text begin with 0:1.
    ASSERT_GT(held, 10.0);
    ASSERT_LT(held, 20.0);

    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles({cut, whole});
    ASSERT_TRUE(tasks[0] && tasks[1]) << qPrintable(QStringList(refused.values()).join(' '));
    for (const auto& t : tasks) t->outputParams = preset(QStringLiteral("MP4"), false, out.path());
    ASSERT_TRUE(convertAll(tasks));

    ASSERT_EQ(tasks[0]->status, ConvertTask::kFinished);
    const exporttest::Probed p = exporttest::probe(*tasks[0]->outputParams->filePath);
    // The picture is measured apart from the file as a whole, so neither a repeated last frame nor
    // a longer sound track can go unnoticed.
    EXPECT_NEAR(p.videoDuration, held, 0.5);
    EXPECT_NEAR(p.duration, held, 0.5);
    ASSERT_TRUE(tasks[0]->lastWarning.has_value());
    EXPECT_TRUE(tasks[0]->lastWarning->startsWith(QLatin1String("cut.mkv holds 0:1"))) << qPrintable(*tasks[0]->lastWarning);
    EXPECT_TRUE(tasks[0]->lastWarning->contains(QLatin1String("0:30"))) << qPrintable(*tasks[0]->lastWarning);

    // The whole file converts whole, without a warning.
    ASSERT_EQ(tasks[1]->status, ConvertTask::kFinished);
    EXPECT_NEAR(exporttest::probe(*tasks[1]->outputParams->filePath).duration, 30.0, 0.5);
    // The message dereferences the warning, which is fine because it is evaluated only if the
    // check fails, and then there is one.
    EXPECT_FALSE(tasks[1]->lastWarning.has_value()) << qPrintable(*tasks[1]->lastWarning);
}

// A file cut short after it was added (its task still says 30 s) ends where its data ends: no picture is
// repeated and no silence added past it.
TEST_F(ConvertLengthTest, AFileCutShortAfterItsImportEndsWhereItsDataEnds)
{
    QV_REQUIRE_FIXTURE(longMkv, "length_30s.mkv");
    const QByteArray bytes = readAll(longMkv);
    const QString path = write("shrinks.mkv", bytes);
    const QList<std::shared_ptr<ConvertTask>> tasks = importFiles({path});
    ASSERT_TRUE(tasks[0]);
    ASSERT_NEAR(tasks[0]->project->duration(), 30.0, 0.1);
    // Same path, half the bytes: the task was built from the whole file and is not imported again,
    // so the shortfall can show only during the conversion.
    write("shrinks.mkv", bytes.left(bytes.size() / 2));
    const double held = packetsLength(path);
    ASSERT_LT(held, 20.0);
    tasks[0]->outputParams = preset(QStringLiteral("MP4"), false, out.path());
    ASSERT_TRUE(convertAll(tasks));
    ASSERT_EQ(tasks[0]->status, ConvertTask::kFinished)
        << qPrintable(tasks[0]->lastError ? tasks[0]->lastError->localizedDescription() : QString());
    const exporttest::Probed p = exporttest::probe(*tasks[0]->outputParams->filePath);
    EXPECT_NEAR(p.videoDuration, held, 1.5);
    EXPECT_NEAR(p.duration, held, 1.5);
    ASSERT_TRUE(tasks[0]->lastWarning.has_value());
}
