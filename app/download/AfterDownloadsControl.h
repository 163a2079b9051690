#pragma once

#include <QPointer>
#include <QWidget>

#include "foundation/DispatchLifetime.h"

class QLabel;
class CompleteConfigController;
class QNamedImageView;

// A download list's after-downloads control: a label with the chosen action's name and an arrow; a click
// opens the popover list of actions (marking the host's code) and a second click closes it. A choice closes
// the popover, shows the name, keeps the code and stores it in "config"; nothing is performed then. The code
// is read from "config" once, when the control is made. The popover is a frameless tool window filled
// "#3F3D47" that also closes when it stops being active (the arrow then stays up). Owned by its host; main thread.
class AfterDownloadsControl : public QWidget {
public:
    // The popover's content size, or none for the popover's own size.
    explicit AfterDownloadsControl(const QSize& contentSize, QWidget* parent = nullptr);
    ~AfterDownloadsControl() override;

    quint64 type() const { return type_; }
    void completeConfig();

    QLabel* configLbl() const { return configLbl_; }
    QNamedImageView* arrowImage() const { return arrowImage_; }
    QString arrowName() const { return arrowName_; }
    QWidget* popOver() const { return popOver_; }
    CompleteConfigController* vc1() const { return vc1_; }

    QSize sizeHint() const override { return {150, 24}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(quint64 code);
    void setArrow(const QString& name);

    quint64 type_ = 0;
    QLabel* configLbl_ = nullptr;
    QNamedImageView* arrowImage_ = nullptr;
    QString arrowName_;
    QPointer<QWidget> popOver_;
    CompleteConfigController* vc1_ = nullptr;
    DispatchLifetime lifetime_;
};
