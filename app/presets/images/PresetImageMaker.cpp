// quellix_preset_images <folder>: draws the preset editors' named images at 1x and 2x into <folder> as
// <name>.png and <name>@2x.png, beside the controls' images. Run by the build; exits non-zero when an image
// cannot be written.
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

constexpr double kSide = 16; // points

// The quality choice: a ring, filled with the accent and a white dot when selected.
QImage drawQualityMark(bool selected, int scale)
{
    QImage image(static_cast<int>(kSide) * scale, static_cast<int>(kSide) * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(1, 1, kSide - 2, kSide - 2);
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0D, 0xCC, 0xBC));
        p.drawEllipse(ring);
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(QPointF(kSide / 2, kSide / 2), 3, 3);
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 140), 1.2));
        p.setBrush(QColor(0x29, 0x27, 0x2E));
        p.drawEllipse(ring.adjusted(0.4, 0.4, -0.4, -0.4));
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) return 1;
    const std::pair<const char*, bool> images[] = {{"convert_ic_type_select", true},
                                                   {"convert_ic_type_unselected", false}};
    for (const auto& [name, selected] : images) {
        for (int scale : {1, 2}) {
            const QString file = folder.filePath(QString::fromLatin1(name) +
                                                 (scale == 1 ? QString() : QStringLiteral("@2x")) +
                                                 QStringLiteral(".png"));
            if (!drawQualityMark(selected, scale).save(file, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
