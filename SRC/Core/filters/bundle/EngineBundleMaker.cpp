// The build step that makes the engine's resource folder: every picture drawn by code, the blank clip encoded
// with the media libraries. Usage: quellix_bundle_maker <resources folder>; writes <folder>/ZuravODADoziri.bundle.

#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include "BlankClip.h"
#include "av/FFmpegSupport.h"
#include "BundlePictures.h"
#include "filters/detail/EngineBundleNames.h"

namespace {

// Creates the parent folder first, as names such as "Masks/8.png" lie in a subfolder. A null
// picture, which the drawing functions return for a name they don't know, counts as a failure.
bool save(const QImage& image, const QString& path)
{
    if (image.isNull() || !QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "quellix_bundle_maker: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace engine_bundle;
    av_log_set_level(AV_LOG_ERROR);
    // Exit code 2 means wrong usage, 1 a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quellix_bundle_maker <resources folder>\n");
        return 2;
    }
    const QDir bundle(QDir(QString::fromLocal8Bit(argv[1])).filePath(QLatin1String(kBundleName)));
    // The &= operator does not short-circuit, so one failure still lets the remaining pictures be
    // tried and reported in the same run.
    bool ok = true;
    // A name without a grade yields the identity table rather than a null picture, so save does
    // not catch it.
    for (const char* name : kLookupNames)
        ok &= save(bundle_pictures::gradedLookup(QLatin1String(name)),
                   bundle.filePath(QStringLiteral("lookup_%1.png").arg(QLatin1String(name))));
    ok &= save(bundle_pictures::shadowMask(), bundle.filePath(QLatin1String(kShadowMask)));
    ok &= save(bundle_pictures::clipMask(), bundle.filePath(QLatin1String(kMaskClipMask)));
    ok &= save(bundle_pictures::filterMask(), bundle.filePath(QLatin1String(kMaskFilterMask)));
    for (const char* name : kTransitionMasks)
        ok &= save(bundle_pictures::transitionMask(QLatin1String(name)), bundle.filePath(QLatin1String(name)));
    for (const char* name : kParticlePictures)
        ok &= save(bundle_pictures::particlePicture(QLatin1String(name)), bundle.filePath(QLatin1String(name)));
    if (!ok) return 1;
    // writeBlankClip makes no folders; it relies on the bundle folder created by the picture saves
    // above.
    const QString clip = bundle.filePath(QLatin1String(kBlankClip));
    const QString failure = writeBlankClip(clip, kBlankClipWidth, kBlankClipHeight, kBlankClipFps, kBlankClipSeconds);
    if (!failure.isEmpty()) {
        // The clip is encoded straight to its final path, so a failure could otherwise leave a
        // truncated file there.
        QFile::remove(clip);
        std::fprintf(stderr, "quellix_bundle_maker: %s: %s\n", qPrintable(clip), qPrintable(failure));
        return 1;
    }
    return 0;
}
