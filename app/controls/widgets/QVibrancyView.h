#pragma once

#include <QWidget>

// The stand-in for a blurred "vibrancy" backdrop: a translucent dark fill (DarkTheme::kVibrancyFill) over its
// parent's whole bounds, kept below the parent's other children and resized with it. Mouse events pass through.
// Made by NSViewExtension::insertVibrancyViewBlendingMode; owned by its Qt parent; main thread.
class QVibrancyView : public QWidget {
public:
    QVibrancyView(QWidget& parent, int blendingMode);
    int blendingMode() const { return blendingMode_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int blendingMode_;
};
