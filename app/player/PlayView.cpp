#include "app/player/PlayView.h"

#include <cmath>

#include <QPainter>
#include <QTransform>

#include "av/MediaAsset.h"
#include "av/MediaPlayer.h"
#include "av/PixelBuffer.h"
#include "av/PlayerVideoOutput.h"

namespace {

// The picture's pixels without a copy: the image keeps the buffer until it is dropped.
QImage wrap(const std::shared_ptr<PixelBuffer>& buffer)
{
    auto* held = new std::shared_ptr<PixelBuffer>(buffer);
    return QImage(buffer->baseAddressOfPlane(0), buffer->width(), buffer->height(), buffer->bytesPerRowOfPlane(0),
                  QImage::Format_RGB32, [](void* info) { delete static_cast<std::shared_ptr<PixelBuffer>*>(info); },
                  held);
}

} // namespace

PlayView::PlayView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    settle_.setInterval(int(std::lround(kPollSeconds * 1000)));
    connect(&settle_, &QTimer::timeout, this, [this] { refresh(); });
    settleEnd_.setSingleShot(true);
    settleEnd_.setInterval(kSettleMs);
    connect(&settleEnd_, &QTimer::timeout, &settle_, &QTimer::stop);
}

PlayView::~PlayView()
{
    setPlayer(nullptr);
}

void PlayView::setPlayer(std::shared_ptr<MediaPlayer> player)
{
    if (player_ && observer_)
        player_->removeTimeObserver(observer_);
    observer_.reset();
    if (player_ && output_ && player_->videoOutput() == output_)
        player_->setVideoOutput(nullptr);
    player_ = std::move(player);
    output_.reset();
    picture_ = QImage();
    rotation_ = 0;
    playing_ = false;
    settle_.stop();
    settleEnd_.stop();
    if (player_) {
        output_ = PlayerVideoOutput::create();
        player_->setVideoOutput(output_);
        const DispatchLifetime::Watch alive = lifetime_.watch();
        // Every poll interval while the rate is not 0, and once when the rate changes or a seek lands.
        observer_ = player_->addPeriodicTimeObserver(kPollSeconds, [this, alive](double) {
            if (!alive.expired())
                observed();
        });
        // The first picture comes once the file is open.
        settle_.start();
        settleEnd_.start();
    }
    update();
}

void PlayView::observed()
{
    const bool playing = player_ && std::fabs(player_->rate()) > 0.0f;
    if (playing_ && !playing) {
        // Paused or stopped: the picture of the place it stopped at may still be on its way.
        settle_.start();
        settleEnd_.start();
    }
    playing_ = playing;
    if (!playing && !settle_.isActive()) {
        // A seek landed while paused.
        settle_.start();
        settleEnd_.start();
    }
    refresh();
}

bool PlayView::shown() const
{
    return isVisible() && !window()->isMinimized();
}

void PlayView::refresh()
{
    if (!player_ || !output_)
        return;
    if (!shown()) {
        stale_ = true;
        return;
    }
    const double now = player_->currentTime();
    if (!picture_.isNull() && !stale_ && !output_->hasNewPixelBufferForItemTime(now))
        return;
    const auto buffer = output_->copyPixelBufferForItemTime(now);
    if (!buffer || buffer->pixelFormat() != kPixelFormat32BGRA)
        return;
    stale_ = false;
    if (const auto asset = player_->asset())
        rotation_ = asset->rotation();
    const int turn = ((rotation_ % 360) + 360) % 360;
    const QImage image = wrap(buffer);
    picture_ = turn ? image.transformed(QTransform().rotate(turn)) : image;
    ++picturesTaken_;
    update();
}

void PlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_)
        refresh();
}

void PlayView::paintEvent(QPaintEvent*)
{
    ++paints_;
    if (stale_) // back from hidden or minimised: the picture of now follows
        QTimer::singleShot(0, this, [this] { refresh(); });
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
