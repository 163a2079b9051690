#pragma once

// The merge into one file over the engine's conversion job.

#include <memory>
#include <optional>

#include <QList>

#include "tasks/ConvertExport.h"

class QVConvertJob;

// One merge: one QVConvertJob joins the projects one after the other into a new project and converts it on
// its own queue. Made per merge by the queue's merge factory; main thread; both blocks on the main queue.
class TechConvertMerge : public ConvertMergeJob {
public:
    TechConvertMerge();
    ~TechConvertMerge() override;
    // The queue's merge factory (ConvertDataManager::setMergeFactory).
    static ConvertMergeFactory factory();

    void mergeItems(const QList<std::shared_ptr<QVProject>>& projects) override;
    void setProjectSubtitle(const std::shared_ptr<QVProjectSubtitle>& subtitle) override;
    // Bit rates in kbit/s (the audio one kept within 64..256), the sample rate in Hz. The output goes to
    // `path`, or to the next free name beside it when a file appeared there meanwhile (placedPath).
    void convertFileWithOutputPath(const QString& path, const QString& videoCodec, const QSizeF& outputSize,
                                   float frameRate, qint64 videoBitRate, const QString& audioCodec,
                                   qint64 sampleRate, const QString& channel, qint64 audioBitRate,
                                   ProgressBlock progress, CompleteBlock complete) override;
    // Stops the job, which then reports its failure once, and removes what it wrote.
    void cancel() override;
    std::optional<QString> placedPath() const override { return *placed_; }

    // The job of the running (or last) merge.
    std::shared_ptr<QVConvertJob> job() const { return job_; }

private:
    QList<std::shared_ptr<QVProject>> items_;
    std::shared_ptr<QVProjectSubtitle> subtitle_;
    std::shared_ptr<std::optional<QString>> placed_ = std::make_shared<std::optional<QString>>();
    std::shared_ptr<QVConvertJob> job_;
    bool cancelled_ = false;
};
