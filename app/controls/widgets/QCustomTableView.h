#pragma once

#include <QTableView>

// The application's table: drawn exactly as Qt's table view, in the theme's table look (the application's
// style sheet: window-coloured ground, hover and selection in the row colours, thin grid lines), with
// QBaseScroller scroll bars. Owned by its Qt parent; main thread.
class QCustomTableView : public QTableView {
public:
    explicit QCustomTableView(QWidget* parent = nullptr);
};
