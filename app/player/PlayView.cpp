#include "player/PlayView.h"

#include <cmath>
#include <cstring>

#include <QPainter>
#include <QTransform>

#include "av/MediaAsset.h"
#include "av/MediaPlayer.h"
#include "av/PixelBuffer.h"
#include "av/PlayerVideoOutput.h"

PlayView::PlayView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
}

PlayView::~PlayView()
{
    setPlayer(nullptr);
}

void PlayView::setPlayer(std::shared_ptr<MediaPlayer> player)
{
    if (player_ && output_ && player_->videoOutput() == output_)
        player_->setVideoOutput(nullptr);
    player_ = std::move(player);
    output_.reset();
    picture_ = QImage();
    rotation_ = 0;
    if (player_) {
        output_ = PlayerVideoOutput::create();
        player_->setVideoOutput(output_);
        timer_.start();
    } else {
        timer_.stop();
    }
    update();
}

void PlayView::refresh()
{
    if (!player_ || !output_)
        return;
    if (const auto asset = player_->asset())
        rotation_ = asset->rotation();
    const auto buffer = output_->copyPixelBufferForItemTime(player_->currentTime());
    if (!buffer || buffer->pixelFormat() != kPixelFormat32BGRA)
        return;
    QImage image(buffer->width(), buffer->height(), QImage::Format_RGB32);
    for (int y = 0; y < buffer->height(); ++y)
        std::memcpy(image.scanLine(y), buffer->baseAddressOfPlane(0) + size_t(y) * buffer->bytesPerRowOfPlane(0),
                    size_t(buffer->width()) * 4);
    const int turn = ((rotation_ % 360) + 360) % 360;
    picture_ = turn ? image.transformed(QTransform().rotate(turn)) : image;
    update();
}

void PlayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (picture_.isNull())
        return;
    const QSizeF fitted = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture_);
}
