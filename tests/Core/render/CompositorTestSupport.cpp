/*
 * Builds small projects in memory for render tests and collects what a render request reports. A
 * test makes a project, then clips, gives them transitions if needed, and passes them to addTrack,
 * which enters them in both the new track and the project's clip list. The clip builders share one
 * placement step. On the output side, Result hands out a callback that stores the reported frame,
 * and wait() holds the test until that has run, after which colours can be sampled and compared.
 */
#include "CompositorTestSupport.h"

#include <cstdlib>

#include "QVTestSupport.h"
#include "RenderTestSupport.h"
#include "metal/QVMetalImageOutputProtocal.h"
#include "model/QVImageSource.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextParameter.h"
#include "model/QVTextSource.h"
#include "model/QVTrackItem.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"
#include "model/QVVideoSource.h"

namespace CompositorTest {

namespace {
// Shared by the clip builders, so ids stay distinct across projects in one test program.
int clipCounter = 0;

void place(QVSource& clip, double start, double duration, QRectF frame)
{
    clip.setSourceID(QStringLiteral("clip%1").arg(++clipCounter));
    clip.setStartTime(start);
    clip.setDuration(duration);
    clip.setBaseFrame(frame);
    // Follows the frame, not the file: a 40x20 picture placed in an 80x40 frame counts as 80x40.
    clip.setOriginalSize(frame.size());
}
} // namespace

std::shared_ptr<QVProject> project(QSizeF videoSize, const QColor& background)
{
    auto p = QVProject::create();
    p->setVideoSize(videoSize);
    auto bg = QVProjectBackground::create();
    bg->setBackgroundType(0);
    bg->setColor(background);
    p->setProjectBackground(bg);
    p->setTracks({});
    p->setAssetClips({});
    return p;
}

void addTrack(QVProject& project, qint64 type, const QList<std::shared_ptr<QVSource>>& clips)
{
    // A copy, so its size stays the new track's index until the append below: with two tracks
    // present, track and clips get 2.
    auto tracks = project.tracks();
    auto track = QVTrackItem::create();
    track->setTrackIndex(tracks.size());
    track->setTrackType(type);
    auto all = project.assetClips();
    for (const auto& c : clips) {
        c->setTrackIndex(tracks.size());
        all.append(c);
    }
    project.setAssetClips(all);
    track->setSources(clips);
    tracks.append(track);
    project.setTracks(tracks);
}

std::shared_ptr<QVSource> videoClip(const QString& path, double start, double duration, QRectF frame)
{
    auto clip = RenderTest::videoClip(path, 0, duration, duration);
    place(*clip, start, duration, frame);
    return clip;
}

std::shared_ptr<QVSource> imageClip(const QString& path, double start, double duration, QRectF frame)
{
    auto clip = QVSource::create<QVImageSource>();
    clip->setFilePath(path);
    place(*clip, start, duration, frame);
    return clip;
}

std::shared_ptr<QVSource> textClip(double start, double duration, QRectF frame, const QColor& field)
{
    auto clip = QVSource::create<QVTextSource>();
    clip->setText(QStringLiteral(" "));
    auto style = QVTextParameter::create();
    style->setFieldColor(field);
    clip->setTextParameter(style);
    place(*clip, start, duration, frame);
    return clip;
}

std::shared_ptr<QVTransition> transition(qint32 type, double duration, qint64 locationType, bool hidden)
{
    auto t = QVTransition::create();
    t->setTransitionType(type);
    t->setDuration(duration);
    t->setSourceLocationType(locationType);
    t->setHidden(hidden);
    return t;
}

// Replaces the clip's whole transition parameter, so one call must carry both ends; null leaves
// that end without one.
void setTransitions(QVSource& clip, std::shared_ptr<QVTransition> head, std::shared_ptr<QVTransition> tail)
{
    auto p = QVTransitionParameter::create();
    p->setHeadTransition(std::move(head));
    p->setTailTransition(std::move(tail));
    clip.setTransitionParameter(p);
}

QVRenderComplention Result::complention()
{
    return [this](const QVRenderFrame& frame) {
        {
            // Released before `done` is set; otherwise the guard could unlock the mutex of a
            // Result already destroyed.
            std::scoped_lock guard(lock);
            ++calls;
            outcome = frame.outcome;
            node = frame.node;
            if ((frame.hasPicture() || frame.hasStalePicture()) && frame.node) {
                if (frame.texture) image = frame.node->imageWithTexture(frame.texture);
                yPlane = frame.node->yData();
            }
        }
        // Last: once the test sees it, it may end this result's life.
        done = true;
    };
}

// `done` is not reset, so use one Result per request.
bool Result::wait()
{
    return QVTest::waitUntil([this] { return done.load(); }, 10000);
}

// Takes fractions of the size: on a 320 wide image 0.5 gives column 160, and 1.0 is held at 319.
QColor at(const QImage& image, double fx, double fy)
{
    const int x = std::min(image.width() - 1, int(fx * image.width()));
    const int y = std::min(image.height() - 1, int(fy * image.height()));
    return image.pixelColor(x, y);
}

// Ignores alpha. With tolerance 12, red 243 matches 255 but 242 does not.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace CompositorTest
