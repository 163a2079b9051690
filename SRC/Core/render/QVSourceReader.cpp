#include "render/QVSourceReader.h"

#include <algorithm>

#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "model/QVSource.h"
#include "model/QVSourceInfo.h"
#include "model/QVTimedSoundSource.h"
#include "render/QVImageSourceReader.h"
#include "render/QVTextSourceReader.h"
#include "render/QVVideoSourceReader.h"
#include "render/detail/RenderLog.h"

Q_LOGGING_CATEGORY(lcRender, "quellix.render", QtInfoMsg)

std::shared_ptr<QVSourceReader> QVSourceReader::sourceReaderForSource(const std::shared_ptr<QVSource>& source,
                                                                      QSizeF renderSize, int renderStatus)
{
    const qint32 type = source ? source->sourceType() : QVSource::kSourceTypePlain;
    std::shared_ptr<QVSourceReader> reader;
    switch (type) {
    case QVSource::kSourceTypeVideo: reader = std::make_shared<QVVideoSourceReader>(); break;
    case QVSource::kSourceTypeImage: reader = std::make_shared<QVImageSourceReader>(); break;
    case QVSource::kSourceTypeText: reader = std::make_shared<QVTextSourceReader>(); break;
    default: return nullptr;
    }
    reader->setReaderStatus(renderStatus);
    reader->setRenderSize(renderSize);
    reader->setSource(source);
    return reader;
}

QVSourceReader::QVSourceReader() = default;
QVSourceReader::~QVSourceReader() = default;

void QVSourceReader::setSource(const std::shared_ptr<QVSource>& source)
{
    source_ = source;
    currentTime_ = 0;
}

double QVSourceReader::clampedTime(const QVSource* source, double time)
{
    double t = std::max(0.0, time);
    if (!source) return 0;
    double limit = source->info()->originalDuration();
    if (limit == 0) limit = source->duration();
    const qint32 type = source->sourceType();
    if (type == QVSource::kSourceTypeVideo || type == QVSource::kSourceTypeAudio) {
        const auto* timed = dynamic_cast<const QVTimedSoundSource*>(source);
        double speed = timed ? timed->speed() : 1.0;
        if (speed == 0) speed = 1;
        limit /= speed;
    }
    return t < limit ? t : limit;
}

void QVSourceReader::setCurrentTime(double time)
{
    currentTime_ = clampedTime(source_.get(), time);
}

double QVSourceReader::startTime() const
{
    return source_ ? source_->startTime() : 0;
}

double QVSourceReader::duration() const
{
    return source_ ? source_->duration() : 0;
}

std::shared_ptr<QVMetalImageInput> QVSourceReader::localInput() const
{
    std::scoped_lock lock(nodesLock_);
    return localInput_;
}

std::shared_ptr<QVMetalImageOutput> QVSourceReader::localOutput() const
{
    std::scoped_lock lock(nodesLock_);
    return localOutput_;
}

void QVSourceReader::setLocalInput(std::shared_ptr<QVMetalImageInput> input)
{
    std::scoped_lock lock(nodesLock_);
    localInput_ = std::move(input);
}

void QVSourceReader::setLocalOutput(std::shared_ptr<QVMetalImageOutput> output)
{
    std::scoped_lock lock(nodesLock_);
    localOutput_ = std::move(output);
}

void QVSourceReader::answer(const Complention& complention) const
{
    if (!complention) return;
    std::shared_ptr<QVMetalImageInput> input;
    std::shared_ptr<QVMetalImageOutput> output;
    {
        std::scoped_lock lock(nodesLock_);
        input = localInput_;
        output = localOutput_;
    }
    complention(std::move(input), std::move(output));
}

void QVSourceReader::updateWithComplention(const Complention& complention)
{
    update();
    answer(complention);
}
