#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

#include "download/VideoLinkPhrase.h"
#include "foundation/DispatchLifetime.h"

class DownloadWebPage;
class LayerBackedView;
class QLabel;

// A small browser window in which the user signs in on a video site; when the user closes it, it reads the
// cookies of the page it shows (VideoLinkPhrase::fetchCookieInfo) and hands them to its handler, then closes.
// Without a web engine it says so and hands over no cookies.
//
// Each call of window() makes a new one; the class form of fetchMemberCookieForLink shows it and lets it
// delete itself once closed. Main thread.
class VideoLoginWindow : public QWidget {
public:
    using CookieHandler = std::function<void(const VideoLinkPhrase::CookieInfo& cookies)>;
    static constexpr int kWidth = 736;
    static constexpr int kHeight = 462;

    static VideoLoginWindow* window(QWidget* parent = nullptr);
    // A new window, shown (deleted when closed), loading `link`; returns it.
    static VideoLoginWindow* fetchMemberCookieForLink(const QString& link, CookieHandler complention);
    ~VideoLoginWindow() override;

    // Loads the link (http and https only) and keeps the handler.
    void fetchMemberCookie(const QString& link, CookieHandler complention);
    void setUrl(const QString& url);
    QString url() const { return url_; }
    void setSystemCloseMiniaturiazeAndZoomButtonsHide(bool hide);

    CookieHandler hander() const { return hander_; }
    DownloadWebPage* webView() const { return webView_.get(); }
    QWidget* contentCV() const { return contentCV_; }
    QLabel* urlLabel() const { return urlLabel_; }
    // Whether a cookie query of a close request is under way.
    bool isFetchingCookies() const { return fetching_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit VideoLoginWindow(QWidget* parent);
    void awakeFromNib();

    CookieHandler hander_;
    QString url_;
    QWidget* contentCV_ = nullptr;
    LayerBackedView* headerView_ = nullptr;
    LayerBackedView* titleBgView_ = nullptr;
    QLabel* urlLabel_ = nullptr;
    std::unique_ptr<DownloadWebPage> webView_;
    bool fetching_ = false;
    bool closingFromCode_ = false;
    DispatchLifetime lifetime_;
};
