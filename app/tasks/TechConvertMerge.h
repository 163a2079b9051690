#pragma once

// The merge into one file over the engine's convert facade and export job.

#include <memory>

#include "tasks/ConvertExport.h"

class QVConvert;
class TechVideoExport;

// One merge: the facade joins the projects one after the other into a new project and converts it through
// its export job. Made per merge by the queue's merge factory; main thread; both blocks on the main queue.
class TechConvertMerge : public ConvertMergeJob {
public:
    TechConvertMerge();
    ~TechConvertMerge() override;
    // The queue's merge factory (ConvertDataManager::setMergeFactory).
    static ConvertMergeFactory factory();

    void mergeItems(const QList<std::shared_ptr<QVProject>>& projects) override;
    void setProjectSubtitle(const std::shared_ptr<QVProjectSubtitle>& subtitle) override;
    // Bit rates in kbit/s (the audio one kept within 64..256), the sample rate in Hz.
    void convertFileWithOutputPath(const QString& path, const QString& videoCodec, const QSizeF& outputSize,
                                   float frameRate, qint64 videoBitRate, const QString& audioCodec,
                                   qint64 sampleRate, const QString& channel, qint64 audioBitRate,
                                   ProgressBlock progress, CompleteBlock complete) override;
    // Stops the facade's convert, which then reports its failure once, and removes the output.
    void cancel() override;

    std::shared_ptr<QVConvert> facade() const { return facade_; }
    // The facade's export job of the running (or last) merge.
    std::shared_ptr<TechVideoExport> job() const;

private:
    std::shared_ptr<QVConvert> facade_;
};
