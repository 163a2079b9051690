// Writes contact sheets of the transition and clip animation kernels, for looking at, not for CI:
// transitions.png (every type 1 to 58 at progress 0.25, 0.5 and 0.75) and animations.png (every
// animation node at five progress values). Usage: bench_transition_sheet [output folder]
#include <atomic>
#include <cmath>
#include <functional>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include "filters/QVMetalImageAlphaAnimationFilter.h"
#include "filters/QVMetalImageBlurAnimationFilter.h"
#include "filters/QVMetalImageTransitionFilter.h"
#include "metal/QVMetalImageInput.h"

namespace {

// All in pixels. A row of 160 four-byte pixels is 640 bytes, already a multiple of four, so QImage
// adds no padding and the raw bytes of a picture are tightly packed; keep that true if the width
// or the format changes.
constexpr int kW = 160, kH = 90, kGap = 6, kLabel = 14;

// Two pictures that are told apart at a glance: warm with a disc and an "A", cool with a grid and a "B".
QImage picture(bool first)
{
    // RGBA8888 fixes the byte order in memory whatever the machine's endianness, which matters
    // because the bytes leave here without any format information.
    QImage img(kW, kH, QImage::Format_RGBA8888);
    QPainter p(&img);
    QLinearGradient g(0, 0, kW, kH);
    g.setColorAt(0, first ? QColor(230, 120, 40) : QColor(30, 90, 200));
    g.setColorAt(1, first ? QColor(250, 220, 80) : QColor(40, 200, 170));
    p.fillRect(img.rect(), g);
    p.setPen(QPen(first ? QColor(120, 30, 10) : QColor(230, 240, 255), 2));
    if (first) {
        p.setBrush(QColor(180, 40, 40));
        p.drawEllipse(QPointF(kW * 0.3, kH * 0.5), kH * 0.3, kH * 0.3);
    } else {
        for (int x = 10; x < kW; x += 20) p.drawLine(x, 0, x, kH);
        for (int y = 10; y < kH; y += 20) p.drawLine(0, y, kW, y);
    }
    QFont f = p.font();
    f.setPixelSize(kH / 2);
    f.setBold(true);
    p.setFont(f);
    p.setPen(first ? QColor(60, 20, 0) : QColor(255, 255, 255));
    p.drawText(QRect(kW / 2, 0, kW / 2, kH), Qt::AlignCenter, first ? "A" : "B");
    return img;
}

QByteArray bytes(const QImage& img)
{
    // Copies the pixels, so the result stays valid after a temporary image passed in is gone.
    return QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
}

bool waitFor(const std::atomic<int>& n, int target)
{
    // Polls for at least five seconds before giving up. The count is read once more at the end, so
    // a frame that lands during the last sleep still counts.
    for (int i = 0; i < 5000 && n.load() < target; ++i) QThread::msleep(1);
    return n.load() >= target;
}

QVMetalImageHander counter(std::atomic<int>& n)
{
    // Holds a reference to the counter, so the counter must outlive every frame pushed with this
    // handler. It is atomic because the callback may run on another thread than the one polling in
    // waitFor.
    return [&n](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { ++n; };
}

void label(QPainter& p, int x, int y, const QString& text)
{
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    // The box is 480 wide, which fits both sheets' cells (496 and 828), so a long label is cut off
    // rather than running into the next cell.
    p.drawText(QRect(x, y, 3 * kW, kLabel), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void transitions(const QString& path)
{
    constexpr int kPerRow = 4;
    const double progress[] = {0.25, 0.5, 0.75};
    // Three pictures with 2 pixels between them take 484, and two gaps make the cell 496 wide; the
    // height is 90 + 14 + 6 = 110.
    const int cellW = 3 * kW + 2 * 2 + kGap * 2, cellH = kH + kLabel + kGap;
    // The row count is rounded up: (58 + 3) / 4 = 15 rows, so the sheet is 1984 x 1650 and the
    // last row is part empty.
    QImage sheet(kPerRow * cellW, ((58 + kPerRow - 1) / kPerRow) * cellH, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter p(&sheet);
    auto first = QVMetalImageInput::inputWithTextureSize(QSizeF(kW, kH), bytes(picture(true)));
    auto second = QVMetalImageInput::inputWithTextureSize(QSizeF(kW, kH), bytes(picture(false)));
    auto filter = QVMetalImageTransitionFilter::create();
    filter->updateOutputSize(QSizeF(kW, kH));
    filter->setFirstImageCenter(QPointF(0.5, 0.5));
    filter->setSecondImageCenter(QPointF(0.5, 0.5));
    filter->setFirstImageSize(QSizeF(1, 1));
    filter->setSecondImageSize(QSizeF(1, 1));
    // The index tells the filter which picture is which: 0 for the "A" picture, 1 for the "B"
    // picture.
    first->addTarget(filter, 0);
    second->addTarget(filter, 1);
    std::atomic<int> frames{0};
    for (int type = 1; type <= 58; ++type) {
        // Types start at 1 but cells at 0: type 6 is cell 5, so column 1, row 1, at (496, 110).
        const int cx = ((type - 1) % kPerRow) * cellW, cy = ((type - 1) / kPerRow) * cellH;
        label(p, cx, cy, QString::number(type));
        filter->setTransitionType(type);
        for (int k = 0; k < 3; ++k) {
            filter->setAspect(progress[k]);
            // Read before the pushes, so a frame that finishes during them is not missed. Both
            // sources carry the counter, yet the wait is for just one more callback per pair.
            const int target = frames.load() + 1;
            first->processImageWithHander(counter(frames));
            second->processImageWithHander(counter(frames));
            if (!waitFor(frames, target)) qWarning("frame of type %d did not finish", type);
            p.drawImage(cx + k * (kW + 2), cy + kLabel, filter->image());
        }
    }
    // Painting has to end before the image is saved, as the painter still holds it until then.
    p.end();
    sheet.save(path);
}

// One row of the animation sheet. Set blur only for a node derived from
// QVMetalImageTapBlurAnimationFilter, since the drawing loop casts to that type without a check.
struct Member {
    const char* name;
    std::function<std::shared_ptr<QVMetalImageAlphaAnimationFilter>()> make;
    std::vector<float> progress;
    bool blur = false;
};

template <class T>
std::function<std::shared_ptr<QVMetalImageAlphaAnimationFilter>()> maker()
{
    // The cast to the common base gives every node type the same signature, so they fit in one
    // table. Each call makes a new node.
    return [] { return std::static_pointer_cast<QVMetalImageAlphaAnimationFilter>(T::create()); };
}

void animations(const QString& path)
{
    const std::vector<float> inOut = {-1, -0.5f, 0, 0.5f, 1}, cycle = {0, 0.25f, 0.5f, 0.75f, 1};
    std::vector<float> light;
    // The phases go through the filter's own mapping, so the sheet shows the progress values it
    // yields, and the label prints those rather than the phases.
    for (double phase : {0.0, 0.05, 0.15, 0.5, 0.95}) light.push_back(QVMetalImageLightAnimationFilter::lightProgress(phase));
    const Member members[] = {
        {"Alpha", maker<QVMetalImageAlphaAnimationFilter>(), inOut},
        {"ToRight", maker<QVMetalImageToRightAnimationFilter>(), inOut},
        {"ToLeft", maker<QVMetalImageToLeftAnimationFilter>(), inOut},
        {"ToUp", maker<QVMetalImageToUpAnimationFilter>(), inOut},
        {"ToDown", maker<QVMetalImageToDownAnimationFilter>(), inOut},
        {"Enlarge", maker<QVMetalImageEnlargeAnimationFilter>(), inOut},
        {"Shrink", maker<QVMetalImageShrinkAnimationFilter>(), inOut},
        {"ScrollRight", maker<QVMetalImageScrollRightAnimationFilter>(), inOut},
        {"ScrollLeft", maker<QVMetalImageScrollLeftAnimationFilter>(), inOut},
        {"ScrollUp", maker<QVMetalImageScrollUpAnimationFilter>(), inOut},
        {"ScrollDown", maker<QVMetalImageScrollDownAnimationFilter>(), inOut},
        {"Blur", maker<QVMetalImageBlurAnimationFilter>(), inOut, true},
        {"HorizentalBlur", maker<QVMetalImageHorizentalBlurAnimationFilter>(), inOut, true},
        {"JumpUp", maker<QVMetalImageJumpUpAnimationFilter>(), cycle},
        {"PositiveRotateZ", maker<QVMetalImagePositiveRotateZAnimationFilter>(), {0, 0.125f, 0.25f, 0.5f, 1}},
        {"ReverseRotateZ", maker<QVMetalImageReverseRotateZAnimationFilter>(), {0, 0.125f, 0.25f, 0.5f, 1}},
        {"RotateY", maker<QVMetalImageRotateYAnimationFilter>(), {0, 0.15f, 0.35f, 0.6f, 1}},
        {"RotateX", maker<QVMetalImageRotateXAnimationFilter>(), {0, 0.15f, 0.35f, 0.6f, 1}},
        {"Seesaw", maker<QVMetalImageSeesawAnimationFilter>(), cycle},
        {"Shake", maker<QVMetalImageShakeAnimationFilter>(), {0, 0.06f, 0.19f, 0.3f, 1}},
        {"Heartbeat", maker<QVMetalImageHeartbeatAnimationFilter>(), cycle},
        {"Swing", maker<QVMetalImageSwingAnimationFilter>(), cycle},
        {"Light", maker<QVMetalImageLightAnimationFilter>(), light},
        {"Printer", maker<QVMetalImagePrinterAnimationFilter>(), cycle},
    };
    constexpr int kPerRow = 2;
    // 5 * 162 + 18 = 828 wide. With 24 members in two columns that makes 12 rows, a sheet of 1656
    // x 1320.
    const int cellW = 5 * (kW + 2) + kGap * 3, cellH = kH + kLabel + kGap;
    const int count = int(std::size(members));
    QImage sheet(kPerRow * cellW, ((count + kPerRow - 1) / kPerRow) * cellH, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter p(&sheet);
    std::atomic<int> frames{0};
    for (int i = 0; i < count; ++i) {
        const Member& m = members[i];
        const int cx = (i % kPerRow) * cellW, cy = (i / kPerRow) * cellH;
        QStringList values;
        for (float v : m.progress) values << QString::number(v, 'g', 3);
        label(p, cx, cy, QString::fromLatin1(m.name) + "  (" + values.join(", ") + ")");
        // A new source and node for each member, so no setting or target carries over from the one
        // before.
        auto source = QVMetalImageInput::inputWithTextureSize(QSizeF(kW, kH), bytes(picture(true)));
        auto node = m.make();
        source->addTarget(node);
        for (size_t k = 0; k < m.progress.size(); ++k) {
            const float v = m.progress[k];
            // The radius follows the distance from zero: -1 and 1 give 3, -0.5 and 0.5 give 1.5,
            // and 0 gives 0.
            if (m.blur) static_cast<QVMetalImageTapBlurAnimationFilter&>(*node).setBlurRadius(3 * std::fabs(v));
            // "Blur" stays at full progress and varies by radius alone, so its columns for -1 and
            // 1 get the same settings. The other blur node gets the signed value as well as the
            // radius.
            node->setProgress(m.blur && std::string(m.name) == "Blur" ? 1.0f : v);
            const int target = frames.load() + 1;
            source->processImageWithHander(counter(frames));
            if (!waitFor(frames, target)) qWarning("frame of %s did not finish", m.name);
            // Over a checker, so that transparency shows.
            const QRect cell(cx + int(k) * (kW + 2), cy + kLabel, kW, kH);
            // Squares of 10 divide both 160 and 90, so the checker ends exactly at the picture's
            // edge. It is painted first, as the node's image is blended over it.
            for (int y = 0; y < kH; y += 10)
                for (int x = 0; x < kW; x += 10)
                    p.fillRect(cell.x() + x, cell.y() + y, 10, 10, ((x + y) / 10) % 2 ? QColor(90, 90, 90) : QColor(60, 60, 60));
            p.drawImage(cell.topLeft(), node->image());
        }
    }
    p.end();
    sheet.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform when constructed. It
    // replaces any value already set, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Saving an image does not create missing folders; an existing folder is left as it is.
    QDir().mkpath(folder);
    transitions(folder + "/transitions.png");
    animations(folder + "/animations.png");
    return 0;
}
