#pragma once

#include <optional>

#include <QColor>
#include <QRectF>

#include "controls/widgets/PopViewBase.h"

class QVPopMenu;

// The editor's drop-down field: a rounded box with the title of the current choice (or a placeholder while
// there are no choices) and a button image; a click opens a QVPopMenu of the choices under it, the current one
// checked. A pick closes the menu, makes the picked entry current and calls `hander` with its index, also for
// the same entry. `disapperHandle` hears 0 when the menu opens and 1 whenever it closes. At most one field in
// the process has its menu open (PopViewBase): opening one closes the other's. A disabled field
// (QWidget::setEnabled) is drawn at alpha 0.5; the title takes the font set with QWidget::setFont (the
// system font of 13 points until then). Owned by its Qt parent; main thread.
class QVBasePopView : public PopViewBase {
public:
    explicit QVBasePopView(QWidget* parent = nullptr);

    // The field whose menu is open, if it is one of these.
    static QVBasePopView* openField();

    // Shows a text in the title label (the choice stays) and lays the label out.
    void setTitle(const QString& title);
    QString title() const;
    // The title label's frame, y-up in the field: (3, (H - h) / 2 + 1, W - 15, h) for a label h high.
    QRectF titleFrame() const { return titleFrame_; }

    float maxHeight() const { return maxHeight_; }
    void setMaxHeight(float height) { maxHeight_ = height; }
    // The platform's numbering: 0 left, 1 right, 2 centre, 3 justified, 4 natural.
    void setAlignment(qint64 alignment);
    void setTextColor(const QColor& color);
    void setDisapperHandle(DisappearHandler handler) { setDisappearHandler(std::move(handler)); }

    QVPopMenu* popMenu() const;
    double selectIVAlpha() const { return arrowAlpha(); }

protected:
    PopMenuBase* makeMenu() override;
    MenuDictionary itemFor(const QString& title, const QString& subTitle, bool check, const QString& image) const override;
    void prepareMenu(PopMenuBase& menu) override;
    quint64 selectableIndex(quint64 index) const override;
    void showTitle(const QString& title) override { setTitle(title); }
    void layoutTitle() override;
    void enabledChanged() override;
    void changeEvent(QEvent* event) override;

private:
    void applyLabelStyle();

    float maxHeight_ = 400;
    std::optional<QColor> textColor_;
    QRectF titleFrame_;
};
