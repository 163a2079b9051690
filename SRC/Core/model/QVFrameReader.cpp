/*
 * Keeps one process-wide factory behind a mutex: setFactory swaps in a new one and returns the
 * previous, and makeReader copies it under the lock but calls it after release, giving null when
 * none is set.
 */
#include "model/QVFrameReader.h"

#include <mutex>

namespace {
std::mutex factoryMutex;
QVFrameReader::Factory& factory()
{
    static QVFrameReader::Factory f;
    return f;
}
} // namespace

QVFrameReader::Factory QVFrameReader::setFactory(Factory f)
{
    std::scoped_lock lock(factoryMutex);
    std::swap(factory(), f);
    return f;
}

std::shared_ptr<QVFrameReader> QVFrameReader::makeReader(const std::shared_ptr<QVSource>& source,
                                                         const QSize& renderSize)
{
    Factory f;
    {
        std::scoped_lock lock(factoryMutex);
        f = factory();
    }
    return f ? f(source, renderSize) : nullptr;
}
