#pragma once

#include <vector>

#include <QColor>
#include <QScrollArea>

// A settings page's list: row widgets of one height stacked in a scroll area over a plain ground, with the
// kit's scroll bar. Rows are handed over with setRows; the rows they replace leave after the current event
// (a row's own click may be what rebuilt the list). Owned by its page (Qt parent); main thread.
class ConfigRowList : public QScrollArea {
public:
    ConfigRowList(int rowHeight, const QColor& ground, QWidget* parent = nullptr);

    int rowHeight() const { return rowHeight_; }
    // Takes the rows (their parent becomes the list).
    void setRows(std::vector<QWidget*> rows);
    int rowCount() const { return static_cast<int>(rows_.size()); }
    QWidget* row(int index) const;
    // Scrolls so that the row is in view (nothing for a row that is not there).
    void scrollRowToVisible(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutRows();

    int rowHeight_;
    QWidget* content_ = nullptr;
    std::vector<QWidget*> rows_;
};
