#pragma once

#include <QWidget>

class QTitleBarView;

// A content view carrying the title strip along its top edge: the strip is made 22 points high and then
// follows `titlebarHeight` (0 until set, which hides it), across the full width, above every other child.
// Owned by its Qt parent; main thread.
class QMainView : public QWidget {
public:
    explicit QMainView(QWidget* parent = nullptr);

    QTitleBarView* titleBarView() const { return titleBarView_; }
    qint64 titlebarHeight() const { return titlebarHeight_; }
    void setTitlebarHeight(qint64 height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeTitleBar();

    QTitleBarView* titleBarView_;
    qint64 titlebarHeight_ = 0;
};
