/*
 * Builds a pool entry in one step, so that an entry made here has a decoder, a path and a nonzero
 * rate.
 */
#include "decode/QVDecoderCacheObject.h"

std::shared_ptr<QVDecoderCacheObject> QVDecoderCacheObject::objectWithDecoder(
    std::shared_ptr<QVAudioSourceDecoder> decoder, int sampleRate, const QString& path)
{
    if (!decoder || path.isEmpty() || sampleRate == 0) return nullptr;
    auto o = std::make_shared<QVDecoderCacheObject>();
    o->decoder_ = std::move(decoder);
    o->sampleRate_ = sampleRate;
    o->path_ = path;
    return o;
}
