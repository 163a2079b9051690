#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

// The Save As pop-over of a player window: a box in "#3F3D47" with a 10 x 10 arrow, shown inside the host
// window above its anchor (the export button), centred on it, and below it when it does not fit above. It
// follows the anchor while it shows, and closes when the host stops being the active window, on Escape and
// on a press anywhere else in the host (a press on the anchor is left to the anchor's action). Owned by the
// host (Qt parent); main thread.
class SaveAsPopover : public QWidget {
public:
    static constexpr int kArrow = 10;

    SaveAsPopover(QWidget* host, QWidget* content, QSize contentSize);

    QWidget* content() const { return content_; }
    QSize contentSize() const { return contentSize_; }
    void setContentSize(QSize size);
    // Shows against the anchor (a widget inside the host).
    void showRelativeTo(QWidget* anchor);
    bool isShown() const { return isVisible(); }
    // Hides the box (it stays owned by the host). QWidget::close() hides it as well.
    void dismiss() { hide(); }
    // True while the box stands above its anchor (arrow pointing down).
    bool opensAbove() const { return above_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();

    QWidget* host_ = nullptr;
    QWidget* content_ = nullptr;
    QSize contentSize_;
    QPointer<QWidget> anchor_;
    bool above_ = true;
};
