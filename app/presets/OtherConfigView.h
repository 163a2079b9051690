#pragma once

#include <QWidget>

// The Other page of the settings pop-over: the page's plain ground, with no behaviour of its own. Owned by
// the pop-over's list area (Qt parent); main thread.
class OtherConfigView : public QWidget {
public:
    explicit OtherConfigView(QWidget* parent = nullptr);
};
