/*
 * Shows the chosen after-downloads action and lets the user change it in a popover. A left click
 * runs completeConfig(), which opens or hides the popover and hands the current code to the list.
 * A pick comes back through the selected block to choose(), which updates the label and stores the
 * code in the shared AfterDownloadsAction. type_ is this control's own copy of the code, and one
 * popover, made in the constructor, serves each opening.
 */
#include "download/AfterDownloadsControl.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/NSColorHexString.h"
#include "controls/widgets/QNamedImageView.h"
#include "download/AfterDownloadsAction.h"
#include "download/CompleteConfigController.h"

namespace {

// The list's window: closes when it stops being active.
class ConfigPopover : public QWidget {
public:
    ConfigPopover(QWidget* owner)
        : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
    {
        // A QWidget subclass paints a style sheet background only with this attribute. The object
        // name in the selector keeps the colour off the child widgets.
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(QStringLiteral("afterDownloadsPopover"));
        setStyleSheet(QStringLiteral("#afterDownloadsPopover { background-color: #3F3D47; }"));
    }

protected:
    bool event(QEvent* e) override
    {
        // Hiding the window can itself bring a deactivation; the isVisible() test leaves that one
        // alone.
        if (e->type() == QEvent::WindowDeactivate && isVisible()) hide();
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent*) override
    {
        // Each child widget is stretched over the whole popover, so a second one would cover the
        // first.
        for (QObject* child : children())
            if (auto* w = qobject_cast<QWidget*>(child)) w->setGeometry(rect());
    }
};

const QSize kDefaultContentSize(138, 160);

} // namespace

AfterDownloadsControl::AfterDownloadsControl(const QSize& contentSize, QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    configLbl_ = new QLabel(this);
    configLbl_->setFont(TextMeasurer::systemFont(13));
    configLbl_->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    configLbl_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label and the arrow let the mouse through, so a click on either reaches the control's
    // mousePressEvent().
    configLbl_->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrowImage_ = new QNamedImageView(this);
    arrowImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setArrow(QStringLiteral("ic_xiala_white"));

    // Label and code come from the same text but can differ in meaning: a stored "7" shows
    // "Finished" while type_ becomes 0.
    const QString stored = AfterDownloadsAction::shared().storedText();
    configLbl_->setText(AfterDownloadsAction::labelForStoredText(stored));
    type_ = AfterDownloadsAction::codeForStoredText(stored);

    popOver_ = new ConfigPopover(this);
    // A default-built QSize is invalid and selects 138 by 160, but 0 by 0 counts as valid and is
    // used as given.
    popOver_->resize(contentSize.isValid() ? contentSize : kDefaultContentSize);
    vc1_ = new CompleteConfigController(popOver_);
    vc1_->setGeometry(popOver_->rect());
    const DispatchLifetime::Watch alive = lifetime_.watch();
    vc1_->setSelectedBlock([this, alive](quint64 code) {
        if (!alive.expired()) choose(code);
    });
}

AfterDownloadsControl::~AfterDownloadsControl() = default;

void AfterDownloadsControl::setArrow(const QString& name)
{
    arrowName_ = name;
    arrowImage_->setImageName(name);
}

void AfterDownloadsControl::completeConfig()
{
    // The popover's own visibility decides, not the arrow, because the popover may have closed
    // itself on losing activation.
    if (popOver_->isVisible()) {
        setArrow(QStringLiteral("ic_xiala_white"));
        popOver_->hide();
    } else {
        setArrow(QStringLiteral("ic_xiala_up_select"));
        // Above the control's rectangle (25, 20, 138 x 160), centred on it.
        const QRect anchor(25, 20, 138, 160);
        // The anchor's centre is x 93, from (25 + 162) / 2 rounded down, and y 0 is the control's
        // top edge. A popover of 138 by 160 therefore starts 69 left of that point and 164 above
        // it, which leaves a gap of 4.
        const QPoint top = mapToGlobal(QPoint(anchor.center().x(), 0));
        popOver_->move(top.x() - popOver_->width() / 2, top.y() - popOver_->height() - 4);
        popOver_->show();
        popOver_->raise();
        popOver_->activateWindow();
    }
    // Runs after opening and after hiding, so the marked row matches type_ in both cases.
    vc1_->setType(type_);
}

void AfterDownloadsControl::choose(quint64 code)
{
    popOver_->hide();
    setArrow(QStringLiteral("ic_xiala_white"));
    configLbl_->setText(AfterDownloadsAction::nameForCode(code));
    type_ = code;
    AfterDownloadsAction::shared().storeCode(code);
}

void AfterDownloadsControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        completeConfig();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AfterDownloadsControl::resizeEvent(QResizeEvent*)
{
    const int arrow = 12;
    // At 150 by 24 the label is 132 wide, followed by a gap of 6 and the arrow at x 138, y 6.
    configLbl_->setGeometry(0, 0, width() - arrow - 6, height());
    arrowImage_->setGeometry(width() - arrow, (height() - arrow) / 2, arrow, arrow);
}
