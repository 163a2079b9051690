#pragma once

#include <memory>

#include "app/editor/window/QVBaseWindow.h"

// The editor's window: the title "Edit" in white on a clear strip over the editor theme's main background; the
// editor's controller is set as its view controller and fills the area below the strip. Owned by the caller of
// create(); main thread.
class QVEditWindow : public QVBaseWindow {
public:
    static constexpr int kDefaultWidth = 1200;
    static constexpr int kDefaultHeight = 760;

    explicit QVEditWindow(const QRect& contentRect = QRect(), quint64 styleMask = 0, QWidget* parent = nullptr);
    QVEditWindow(const QRect& contentRect, quint64 styleMask, QScreen* screen, QWidget* parent = nullptr);

    // A new window, built with its content area, on every call; the caller owns it.
    static std::unique_ptr<QVEditWindow> create();

    // The title, the colours and the opaque ground.
    void loadWindowViews();
};
