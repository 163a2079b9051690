#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QTitleBarView;

// The frameless dark window of the application's main windows: a title strip of our own along the top
// (black at 0.87, with close, minimise and zoom) showing the window's title in a centred label 80 points in
// from each side, and a content view below it. The strip moves the window and the edges resize it, through
// the window system. The label takes the title once, at set-up; the window keeps its own title for the task
// switcher. Owned by its creator; main thread.
class CustomWindow : public QWidget {
public:
    static constexpr int kTitleBarHeight = 22;

    explicit CustomWindow(const QString& title = QString(), QWidget* parent = nullptr);

    QLabel* titleLbl() const { return titleLbl_; }
    void setTitleLbl(QLabel* label) { titleLbl_ = label; }
    QTitleBarView* titleBar() const { return titleBar_; }
    // Where the window's own views go.
    QWidget* contentView() const { return contentView_; }

protected:
    // The strip's styling and its label, taken from the window's title; runs once.
    void awakeFromNib();
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QTitleBarView* titleBar_ = nullptr;
    QLabel* titleLbl_ = nullptr;
    QWidget* contentView_ = nullptr;
};
