#include "download/VideoLoginWindow.h"

#include <QCloseEvent>
#include <QLabel>

#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/widgets/LayerBackedView.h"
#include "download/DownloadWebPage.h"
#include "foundation/Dispatch.h"

namespace {

constexpr int kHeaderHeight = 44;
constexpr int kTitleMargin = 8;

} // namespace

VideoLoginWindow* VideoLoginWindow::window(QWidget* parent)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    auto* w = new VideoLoginWindow(parent);
    w->awakeFromNib();
    return w;
}

VideoLoginWindow* VideoLoginWindow::fetchMemberCookieForLink(const QString& link, CookieHandler complention)
{
    VideoLoginWindow* w = window();
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->fetchMemberCookie(link, std::move(complention));
    return w;
}

VideoLoginWindow::VideoLoginWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    resize(kWidth, kHeight);
    setWindowTitle(app_detail::localizedString(QStringLiteral("Sign In")));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, hexColor("#29272E"));
    setPalette(p);
}

VideoLoginWindow::~VideoLoginWindow() = default;

void VideoLoginWindow::awakeFromNib()
{
    headerView_ = new LayerBackedView(this, hexColor("#36343D"));
    titleBgView_ = new LayerBackedView(headerView_, hexColor("#10121B", 0.6));
    titleBgView_->setCornerRadius(15);
    urlLabel_ = new QLabel(headerView_);
    urlLabel_->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 12px; background: transparent;"));
    urlLabel_->setAlignment(Qt::AlignCenter);
    urlLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentCV_ = new QWidget(this);
    // The page shares the site login store with every other page of the application.
    webView_ = DownloadWebPage::create(contentCV_);
    if (QWidget* view = webView_->view()) view->setGeometry(contentCV_->rect());
    setSystemCloseMiniaturiazeAndZoomButtonsHide(true);
    resizeEvent(nullptr);
}

void VideoLoginWindow::fetchMemberCookie(const QString& link, CookieHandler complention)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    webView_->load(QUrl(link));
    hander_ = std::move(complention);
}

void VideoLoginWindow::setUrl(const QString& url)
{
    url_ = url;
    urlLabel_->setText(url);
}

void VideoLoginWindow::setSystemCloseMiniaturiazeAndZoomButtonsHide(bool hide)
{
    Qt::WindowFlags flags = windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (hide) {
        flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    } else {
        flags |= Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    }
    const bool visible = isVisible();
    setWindowFlags(flags);
    if (visible) show();
}

void VideoLoginWindow::closeEvent(QCloseEvent* event)
{
    if (closingFromCode_ || !hander_) {
        event->accept();
        return;
    }
    // The window stays until its cookies have been handed over; a further close meanwhile changes nothing.
    event->ignore();
    if (fetching_) return;
    fetching_ = true;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    VideoLinkPhrase::fetchCookieInfo(*webView_, [this, alive](const VideoLinkPhrase::CookieInfo& cookies) {
        if (alive.expired()) return;
        fetching_ = false;
        // A copy: the handler may close or replace this window.
        const CookieHandler handler = hander_;
        if (handler) handler(cookies);
        if (alive.expired()) return;
        closingFromCode_ = true;
        close();
        if (!alive.expired()) closingFromCode_ = false;
    });
}

void VideoLoginWindow::resizeEvent(QResizeEvent* event)
{
    if (event) QWidget::resizeEvent(event);
    if (!headerView_) return;
    headerView_->setGeometry(0, 0, width(), kHeaderHeight);
    const int titleWidth = std::max(120, width() * 2 / 3);
    titleBgView_->setGeometry((width() - titleWidth) / 2, kTitleMargin, titleWidth, kHeaderHeight - 2 * kTitleMargin);
    urlLabel_->setGeometry(titleBgView_->geometry().adjusted(12, 0, -12, 0));
    contentCV_->setGeometry(0, kHeaderHeight, width(), std::max(0, height() - kHeaderHeight));
    if (QWidget* view = webView_ ? webView_->view() : nullptr) view->setGeometry(contentCV_->rect());
}
