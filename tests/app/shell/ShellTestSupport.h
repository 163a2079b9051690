/*
 * Lets a test decide when exports end and when time passes. FakeExport keeps the blocks it is
 * started with until finish() or cancel() is called, while ManualTime serves both ControlClock and
 * the row scheduler from a single `now`, so the time that rows read agrees with the delayed calls
 * they get. RecordingDelegate keeps the rows' requests in call order, and videoTask() fills in a
 * task by hand. Pair ManualTime::install() with uninstall(), as both hooks are global.
 */
#pragma once

// What the shell's tests share: a fake export for the conversion queue, a scheduler and clock the test moves,
// a recording row delegate, and fixture tasks.

#include <functional>
#include <memory>

#include <QFile>
#include <QList>
#include <QString>

#include "controls/services/ControlClock.h"
#include "model/QVProject.h"
#include "shell/ConvertItemCellView.h"
#include "shell/ConvertItemDelegate.h"
#include "shell/ConvertItemScheduler.h"
#include "tasks/ConvertExport.h"
#include "tasks/ConvertTask.h"
#include "tasks/VideoParams.h"

namespace ShellTest {

// An export that ends when the test says so; a success writes `bytes` bytes at its path.
class FakeExport : public ConvertExport {
public:
    // Nothing is exported here: the path and the two blocks are kept for later, and the remaining
    // settings are ignored. A second call replaces what the first one stored.
    void exportWithPath(const QString& p, const QSizeF&, float, const QString&, qint32, const QString&, qint32, qint32,
                        const QString&, ProgressBlock progressBlock, CompleteBlock completeBlock) override
    {
        path = p;
        progress = std::move(progressBlock);
        complete = std::move(completeBlock);
    }
    // The completion block runs inside this call, with success false and the same error as any
    // other failed end.
    void cancel() override { finish(false); }
    void setWaterMark(std::optional<QVWaterMark>) override {}
    void finish(bool success, int bytes = 2048)
    {
        // Before a start, or after the export has ended, there is no block to call, so a cancel
        // after a finish does nothing.
        if (!complete) return;
        if (success) {
            // The file object goes out of scope before the completion block runs, so the block
            // finds the bytes already written and the file closed.
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(bytes, 'x'));
        }
        // The member is emptied before the call, so the block can start this export again without
        // its new completion being wiped, or cancel it without being run twice.
        const CompleteBlock block = std::move(complete);
        complete = nullptr;
        block(success, success ? std::nullopt : std::optional<QVError>(QVError::make("test", 1, "failed")));
    }
    QString path;
    ProgressBlock progress;
    CompleteBlock complete;
};

// ControlClock and the rows' delayed calls, both moved only by advance().
class ManualTime : public ConvertItemScheduler {
public:
    static std::shared_ptr<ManualTime> install()
    {
        auto time = std::make_shared<ManualTime>();
        // The clock holds only a weak pointer, so it does not keep the object alive; once the
        // object is gone it reads 0.0.
        ControlClock::setNowForTesting([weak = std::weak_ptr<ManualTime>(time)] {
            auto t = weak.lock();
            return t ? t->now : 0.0;
        });
        ConvertItemScheduler::setSharedForTesting(time);
        return time;
    }
    static void uninstall()
    {
        ControlClock::setNowForTesting({});
        ConvertItemScheduler::setSharedForTesting(nullptr);
    }

    quint64 schedule(double seconds, std::function<void()> block) override
    {
        // Ids count up from 1, and the due time is absolute. Even a delay of 0 waits for the next
        // advance().
        pending.append({++last, now + seconds, std::move(block)});
        return last;
    }
    void cancel(quint64 id) override
    {
        // The step back after a removal makes the loop look at the entry that moved into the gap.
        // An unknown id changes nothing.
        for (qsizetype i = 0; i < pending.size(); ++i)
            if (pending[i].id == id) pending.removeAt(i--);
    }
    // Moves the time on, running every block that comes due, in due order.
    void advance(double seconds)
    {
        // The end is fixed first, and blocks scheduled meanwhile still run if due by then: one
        // that first comes due after 0.25 s and schedules itself again every 0.25 s runs four
        // times in advance(1). A block that keeps rescheduling itself with no delay would never
        // let this return.
        const double end = now + seconds;
        for (;;) {
            qsizetype next = -1;
            // The strict comparison lets the block scheduled first win when two are due at the
            // same time.
            for (qsizetype i = 0; i < pending.size(); ++i)
                if (pending[i].due <= end && (next < 0 || pending[i].due < pending[next].due)) next = i;
            if (next < 0) break;
            // Taken off the list before it runs, since the block may itself schedule or cancel and
            // so change the list.
            Pending p = pending.takeAt(next);
            // A block sees its own due time as now, and a due time already past does not turn the
            // clock back.
            now = std::max(now, p.due);
            p.block();
        }
        now = end;
    }

    struct Pending {
        quint64 id;
        double due;
        std::function<void()> block;
    };
    double now = 1'000'000;
    quint64 last = 0;
    QList<Pending> pending;
};

// Every request a row sends, as "<request>:<status>".
class RecordingDelegate : public QObject,
                          public ConvertItemDelegate::DidRemove,
                          public ConvertItemDelegate::DidEdit,
                          public ConvertItemDelegate::ConvertWithStatus,
                          public ConvertItemDelegate::NeedRemoveAll {
public:
    void convertItemDidRemove(ConvertItemCellView*) override { requests.append(QStringLiteral("remove")); }
    void convertItemDidEdit(ConvertItemCellView*) override { requests.append(QStringLiteral("edit")); }
    void convertItem(ConvertItemCellView*, qint32 status) override
    {
        requests.append(QStringLiteral("convert:%1").arg(status));
    }
    void convertItemNeedRemoveAll(ConvertItemCellView*) override { requests.append(QStringLiteral("removeAll")); }
    QStringList requests;
};

// A video task of `seconds` (its project's duration) for a source at `sourcePath`, writing "MP4" into
// `outputFolder`.
inline std::shared_ptr<ConvertTask> videoTask(const QString& sourcePath, const QString& outputFolder, double seconds)
{
    auto output = VideoParams::defaultParams();
    output->formatType = QStringLiteral("MP4");
    // In the output parameters filePath is the folder to write to, while in the task and the input
    // parameters it is the source file.
    output->filePath = outputFolder;
    output->video_bitrates = QStringLiteral("7500");
    output->audio_bitrates = QStringLiteral("128");
    auto project = QVProject::create();
    project->setDuration(seconds);
    auto task = ConvertTask::taskWithProject(project, output);
    task->fileName = QStringLiteral("holiday");
    task->filePath = sourcePath;
    auto input = VideoParams::defaultParams();
    input->formatType = QStringLiteral("MP4");
    input->filePath = sourcePath;
    input->videoSize = QSizeF(1920, 1080);
    input->fileSize = 3 * 1048576;
    input->duration = static_cast<float>(seconds);
    input->channels = QStringLiteral("Stereo");
    task->inputParams = input;
    return task;
}

} // namespace ShellTest
