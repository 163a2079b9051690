#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QLabel;
class LayerBackedView;
class ToolBoxDownloadWindow;

// The main window's Toolbox tab: a framed "Video Download" entry that opens this panel's download list window
// (made once, then shown again at 836 x 526 centred), and four recommended-app tiles in two rows of two at
// (x0 + (i mod 2)(w + 30), 90 + (i div 2)(h + 32)), where x0, w and h come from the template tile frame. The
// tiles come from the shell (DownloadShellSeam::recommendTile). Made once by the main window; main thread.
class ToolBoxView : public QWidget {
public:
    static constexpr int kWindowWidth = 836;
    static constexpr int kWindowHeight = 526;

    explicit ToolBoxView(QWidget* parent = nullptr);
    ~ToolBoxView() override;

    // The frame of tile i for a template frame (the panel's y-down space).
    static QRect tileFrame(int index, const QRect& recommendFrame);
    static QRect recommendFrame() { return QRect(380, 0, 210, 150); }

    void showDownloadWindow();

    ToolBoxDownloadWindow* downloadWindow() const { return downloadWindow_; }
    QList<QWidget*> tiles() const { return tiles_; }
    QWidget* downloadView() const;
    QLabel* downloadTitleLabel() const { return downloadTitleLabel_; }
    QLabel* downloadTipLabel() const { return downloadTipLabel_; }
    QLabel* recommendLabel() const { return recommendLabel_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    LayerBackedView* downloadView_ = nullptr;
    LayerBackedView* dotView_ = nullptr;
    QLabel* downloadTitleLabel_ = nullptr;
    QLabel* downloadTipLabel_ = nullptr;
    QLabel* recommendLabel_ = nullptr;
    QList<QWidget*> tiles_;
    QPointer<ToolBoxDownloadWindow> downloadWindow_;
};
