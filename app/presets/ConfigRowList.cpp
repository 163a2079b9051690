/*
 * Stacks row widgets of equal height in a scroll area and places them by plain arithmetic: row i
 * starts at i times the row height. setRows swaps the whole set and then lays it out, and a resize
 * runs the same layoutRows, so width and positions have one source. The rows are children of the
 * content widget, while rows_ keeps their order.
 */
#include "presets/ConfigRowList.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/QBaseScroller.h"

namespace {

// The list's ground, painted whatever the style sheet says of plain widgets.
class Ground : public QWidget {
public:
    explicit Ground(const QColor& color) : color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), color_);
    }

private:
    QColor color_;
};

} // namespace

ConfigRowList::ConfigRowList(int rowHeight, const QColor& ground, QWidget* parent)
    : QScrollArea(parent), rowHeight_(rowHeight)
{
    AccessibleControl::markAsList(this);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new QBaseScroller(Qt::Vertical, this));
    setWidgetResizable(false);
    content_ = new Ground(ground);
    viewport()->setAutoFillBackground(true);
    QPalette vp = viewport()->palette();
    vp.setColor(QPalette::Window, ground);
    viewport()->setPalette(vp);
    setWidget(content_);
}

void ConfigRowList::setRows(std::vector<QWidget*> rows)
{
    // A row with the keyboard focus hands it to the new rows' selected one.
    const QWidget* focus = QApplication::focusWidget();
    // Read before the old rows are hidden, because hiding a focused widget moves the focus away.
    const bool hadFocus = focus && isAncestorOf(focus);
    for (QWidget* old : rows_) {
        // Old rows stay children of the content widget until the event loop deletes them, so they
        // are hidden at once to keep them off the screen.
        old->hide();
        old->deleteLater();
    }
    rows_ = std::move(rows);
    for (QWidget* r : rows_) {
        r->setParent(content_);
        // setParent leaves a widget hidden, so each row has to be shown explicitly.
        r->show();
    }
    layoutRows();
    if (hadFocus) AccessibleControl::focusFirst(content_, QAccessible::ListItem);
}

QWidget* ConfigRowList::row(int index) const
{
    return index >= 0 && index < rowCount() ? rows_[static_cast<size_t>(index)] : nullptr;
}

void ConfigRowList::scrollRowToVisible(int index)
{
    if (!row(index)) return;
    // Aims at the row's middle with half a row as margin, which covers the whole row: at height
    // 40, row 2 gives y 100 and a margin of 20, so 80 to 120.
    ensureVisible(0, index * rowHeight_ + rowHeight_ / 2, 0, rowHeight_ / 2);
}

void ConfigRowList::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutRows();
}

void ConfigRowList::layoutRows()
{
    const int w = viewport()->width();
    // The list fills the view at least, so its ground shows below the last row.
    content_->resize(w, std::max(viewport()->height(), rowCount() * rowHeight_));
    for (int i = 0; i < rowCount(); ++i) rows_[static_cast<size_t>(i)]->setGeometry(0, i * rowHeight_, w, rowHeight_);
}
