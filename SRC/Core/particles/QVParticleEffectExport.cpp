/*
 * Turns a particle effect into a silent H.264 clip: the requested seconds become ticks, then a
 * number of frames, and each frame is simulated, drawn and encoded in turn. The public entry point
 * only queues the work; on that queue the arguments are checked, then run() builds the view, the
 * writer and one reusable picture and loops over the frames. Frame i is drawn at i x the frame
 * duration, so the pace of encoding never changes the motion.
 */
#include "particles/QVParticleEffectExport.h"

#include <cmath>

#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

#include "av/AssetWriter.h"
#include "av/MediaAsset.h"
#include "av/PixelBuffer.h"
#include "export/VideoEncode.h"
#include "filters/QVEngineBundle.h"
#include "foundation/Dispatch.h"
#include "particles/QVParticleEffectView.h"

Q_LOGGING_CATEGORY(lcParticleExport, "quellix.particles.export")

namespace {

bool run(int32_t type, QVParticleEffectExport::MediaTime length, QSizeF size, const QString& path)
{
    // The blank clip gives the time line: it must be readable, and it bounds the length.
    const QString blank = QVEngineBundle::pathForResource(QStringLiteral("ZuravODADoziri.bundle/effect-blank.mp4"));
    auto asset = MediaAsset::load(blank);
    if (!asset || !std::isfinite(asset.value()->duration()) || asset.value()->duration() <= 0) {
        qCWarning(lcParticleExport) << "the blank clip cannot be read:" << blank;
        return false;
    }
    // Floored to whole ticks so that the length cannot pass the clip's end. A 10 second clip gives
    // 21474836470 ticks, which frameCount() turns into 250 frames, the 220 ticks left over being a
    // sliver.
    const double blankValue = std::floor(asset.value()->duration() * QVParticleEffectExport::kTimescale);
    if (double(length.value) > blankValue) length.value = int64_t(blankValue);
    const int64_t frames = QVParticleEffectExport::frameCount(length);
    const QSizeF encoded = QVParticleEffectExport::encodedSize(size);
    const int w = int(encoded.width()), h = int(encoded.height());

    auto view = QVParticleEffectView::particleEffectViewWithType(type);
    if (!view) return false;
    view->setIsExport(true);
    // The frame is set before start() because the emitters are built from the size the view has at
    // that moment.
    view->setFrame(QRectF(0, 0, w, h));
    view->start();
    view->setLayerBackgroundColor({0, 0, 0, 1});

    QFile::remove(path); // a file in the way is replaced; a failure to remove shows at create
    auto created = AssetWriter::create(path, QByteArrayLiteral("mp4"));
    if (!created) {
        qCWarning(lcParticleExport).noquote() << created.error().localizedDescription();
        return false;
    }
    std::unique_ptr<AssetWriter> writer = std::move(created).value();
    AssetVideoSettings v;
    v.codecId = VideoEncode::codecIdForName(QStringLiteral("H264"));
    v.width = w;
    v.height = h;
    v.fpsNum = 25;
    v.fpsDen = 1;
    v.gopSize = 25;
    // Either a height of 720 or a width of 1280 is enough for BT.709: 1280 x 600 gets it, 640 x
    // 480 gets BT.601. The picture is tagged with the same matrix as the track.
    v.matrix = h >= 720 || w >= 1280 ? ColorMatrix::BT709 : ColorMatrix::BT601;
    v.options = {{"preset", "veryfast"}, {"crf", "18"}};
    if (auto r = writer->addVideoTrack(v); !r) {
        qCWarning(lcParticleExport).noquote() << r.error().localizedDescription();
        return false;
    }
    if (auto r = writer->startWriting(); !r) {
        qCWarning(lcParticleExport).noquote() << r.error().localizedDescription();
        return false;
    }
    // One picture, drawn into for every frame and copied by the encoder before the next.
    auto picture = PixelBuffer::create(kPixelFormat32BGRA, w, h);
    if (!picture) return false;
    picture->setColorMatrix(v.matrix);
    // The canvas draws straight into the buffer's memory, so `picture` must outlive it.
    // Premultiplied ARGB32 lies in memory as B, G, R, A on a little-endian machine, which matches
    // the buffer's pixel format.
    QImage canvas(picture->baseAddressOfPlane(0), w, h, picture->bytesPerRowOfPlane(0), QImage::Format_ARGB32_Premultiplied);
    const double frameSeconds = double(QVParticleEffectExport::kFrameDurationValue) / QVParticleEffectExport::kTimescale;
    for (int64_t i = 0; i < frames; ++i) {
        {
            QPainter painter(&canvas);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(canvas.rect(), Qt::black);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            view->renderAtTime(painter, double(i) * frameSeconds);
        }
        if (auto r = writer->appendPixelBuffer(*picture, i); !r) {
            qCWarning(lcParticleExport).noquote() << r.error().localizedDescription();
            writer->cancelWriting();
            return false;
        }
    }
    view->stop();
    if (auto r = writer->finishWriting(); !r) {
        qCWarning(lcParticleExport).noquote() << r.error().localizedDescription();
        return false;
    }
    return true;
}

} // namespace

bool QVParticleEffectExport::isParticleEffectWithType(int32_t type)
{
    // Unsigned wrap folds both bounds into one test: 0 becomes 4294967295 and negative numbers
    // stay huge too, so only 1 to 8 pass.
    return uint32_t(type) - 1u < 8u;
}

QVParticleEffectExport::MediaTime QVParticleEffectExport::effectLength(float duration)
{
    // Multiplying by a power of two only moves the float's exponent, so 0.5 becomes exactly
    // 1073741824. NaN, infinity, negative and sub-tick durations become length 0 below, which the
    // export refuses.
    const float ticks = duration * 2147483648.0f;
    if (!std::isfinite(ticks) || ticks < 1.0f) return {0, kTimescale};
    return {int64_t(std::trunc(ticks)), kTimescale};
}

int64_t QVParticleEffectExport::frameCount(MediaTime length)
{
    if (length.value <= 0) return 0;
    // Whole frames, and one more for a partial frame; a sliver under a thousandth of a frame is the rounding of
    // seconds x 2^31 over a timescale of 2^31 - 1 (2 seconds are 50 frames and 46 ticks).
    const int64_t rest = length.value % kFrameDurationValue;
    // Half a second is 1073741824 ticks: 12 whole frames and a rest of 42949684, well over the
    // limit of 85899, so 13 frames.
    return length.value / kFrameDurationValue + (rest > kFrameDurationValue / 1000 ? 1 : 0);
}

QSizeF QVParticleEffectExport::encodedSize(QSizeF size)
{
    // An unusable side becomes 0, which makes the size empty and the export refused. 721.7 becomes
    // 720, 2.9 becomes 2, 8192 is kept and 8192.5 gives 0.
    auto side = [](double v) {
        if (!std::isfinite(v) || v < 2 || v > kMaxSide) return 0;
        return int(v) / 2 * 2;
    };
    return QSizeF(side(size.width()), side(size.height()));
}

void QVParticleEffectExport::generateParticelEffectVideoWithEffectType(int32_t type, float duration, QSizeF size,
                                                                      const QString& exportPath,
                                                                      std::function<void(bool)> completeHandler)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("particle effect export"));
    queue->async([queue, type, duration, size, exportPath, completeHandler] {
        const MediaTime length = effectLength(duration);
        const QSizeF encoded = encodedSize(size);
        bool ok = false;
        if (!isParticleEffectWithType(type)) qCWarning(lcParticleExport) << "no particle effect of type" << type;
        else if (length.value <= 0 || encoded.isEmpty()) qCWarning(lcParticleExport) << "nothing to export:" << duration << size;
        else if (exportPath.isEmpty()) qCWarning(lcParticleExport) << "no export path";
        else ok = run(type, length, size, exportPath);
        if (completeHandler) completeHandler(ok);
    });
}
