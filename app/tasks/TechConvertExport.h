/*
 * Adapts the queue's ConvertExport interface to a single conversion job. The setters collect the
 * watermark and the target path, exportWithPath consumes them, and placedPath and warning report
 * on the job afterwards.
 */
#pragma once

// The conversion queue's project export over the engine's conversion job.

#include <memory>

#include "tasks/ConvertExport.h"

class QVConvertJob;

// One QVConvertJob per queue start; main thread.
class TechConvertExport : public ConvertExport {
public:
    explicit TechConvertExport(std::shared_ptr<QVProject> project);
    // The queue's export factory (ConvertDataManager::setExportFactory).
    static ConvertExportFactory factory();

    void exportWithPath(const QString& path, const QSizeF& outputSize, float fps, const QString& videoCodec,
                        qint32 videoBitRate, const QString& audioCodec, qint32 audioBitRate, qint32 sampleRate,
                        const QString& channel, ProgressBlock progress, CompleteBlock complete) override;
    void cancel() override;
    void setWaterMark(std::optional<QVWaterMark> waterMark) override;
    // Read once by exportWithPath, so a later call has no effect; an empty path leaves the output
    // at the export path.
    void placeOutputAt(const QString& path) override { placeAt_ = path; }
    std::optional<QString> placedPath() const override { return *placed_; }
    std::optional<QString> warning() const override;

    std::shared_ptr<QVConvertJob> job() const { return job_; }

private:
    std::shared_ptr<QVProject> project_;
    std::optional<QVWaterMark> waterMark_;
    QString placeAt_;
    // Shared with the job's finished callback, which may run after this object is gone. The
    // pointer is never null; the text inside stays unset until an output with a place of its own
    // is finished.
    std::shared_ptr<std::optional<QString>> placed_ = std::make_shared<std::optional<QString>>();
    std::shared_ptr<QVConvertJob> job_;
    bool cancelled_ = false;
};
