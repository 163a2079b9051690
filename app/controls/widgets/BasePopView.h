#pragma once

#include <QRectF>
#include <QSizeF>

#include "controls/widgets/PopViewBase.h"

class PopMenu;

// The drop-down field: a rounded dark box showing the current choice among `items`, with an arrow at its
// right (shown from two choices on). A click opens a PopMenu of the choices with the current one checked;
// a pick closes it, shows the choice and calls `hander` with its position. Across the application at most
// one field has its menu open (PopViewBase): opening one closes the other's. `disapperHanlde` hears 0 when the
// menu opens and 1 whenever it closes (before `hander` on a pick). A position past the last choice shows an
// empty title. Owned by its Qt parent; main thread.
class BasePopView : public PopViewBase {
public:
    explicit BasePopView(QWidget* parent = nullptr);

    // The title label's frame in a field of the given size (y-up, symmetric): (5, (H - 25) / 2, W - 10, 25)
    // for fewer than two choices, W - 19 wide otherwise.
    static QRectF titleFrame(const QSizeF& size, qsizetype count);
    // The label's alignment: `alignment` as the platform numbers it (0 left, 1 right, 2 centre, 3 justified,
    // 4 natural); -1 centres fewer than two choices and left-aligns more.
    static Qt::Alignment titleAlignment(qint64 alignment, qsizetype count);

    // The field whose menu is open, if it is one of these.
    static BasePopView* openField();

    void setAlignment(qint64 alignment) { alignment_ = alignment; }
    void setDisapperHanlde(DisappearHandler handler) { setDisappearHandler(std::move(handler)); }
    // Shows a text in the title label; nothing else changes.
    void reloadWithTitle(const QString& title) { showTitle(title); }

    // The arrow's alpha: 0.5 while the menu is open.
    double arrowAlpha() const { return PopViewBase::arrowAlpha(); }
    PopMenu* popMenu() const;

protected:
    PopMenuBase* makeMenu() override;
    MenuDictionary itemFor(const QString& title, const QString& subTitle, bool check, const QString& image) const override;
    void layoutTitle() override;
};
