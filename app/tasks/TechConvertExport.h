#pragma once

// The conversion queue's project export over the engine's export job.

#include <memory>

#include "tasks/ConvertExport.h"

class TechVideoExport;

// One TechVideoExport per queue start; main thread.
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
    std::optional<QString> warning() const override;

    std::shared_ptr<TechVideoExport> job() const { return job_; }

private:
    std::shared_ptr<TechVideoExport> job_;
    std::optional<QString> warning_;
};
