#pragma once

#include <algorithm>
#include <cmath>
#include <memory>

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>

#include "decode/QVAudioSourceDecoder.h"
#include "gpu/GPUTypes.h"
#include "metal/QVMetalImageInput.h"

namespace render_detail {

// A clip's file path with a leading "~" expanded.
inline QString expandedPath(const QString& path)
{
    return QVAudioSourceDecoder::expandedPath(path);
}

// The whole-pixel size of a blank stand-in picture for a render size: truncated, at least 1 x 1 (so that
// the picture exists even before a size is known) and at most the device's largest texture.
inline QSize blankSize(QSizeF renderSize)
{
    auto side = [](double v) {
        if (!std::isfinite(v) || v < 1) return 1;
        return int(std::min<double>(std::trunc(v), gpu::kMaxTextureSide));
    };
    return QSize(side(renderSize.width()), side(renderSize.height()));
}

// A source node holding a fully transparent RGBA picture of blankSize(renderSize).
inline std::shared_ptr<QVMetalImageInput> transparentInput(QSizeF renderSize)
{
    const QSize size = blankSize(renderSize);
    return QVMetalImageInput::inputWithTextureSize(QSizeF(size),
                                                   QByteArray(qsizetype(size.width()) * size.height() * 4, '\0'));
}

} // namespace render_detail
