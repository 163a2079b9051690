#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "controls/rules/ConfigItemDelegate.h"

class INConfigPopView;

// The after-downloads list: four rows ("Do nothing", "Shutdown", "Sleep", "Quit") with their icons, the row
// of the current code marked. A click marks the row, sets the code and calls the selected block. Owned by
// its popover; main thread.
class CompleteConfigController : public QWidget, public ConfigItemDelegate {
public:
    static constexpr int kRowHeight = 30;

    explicit CompleteConfigController(QWidget* parent = nullptr);

    quint64 type() const { return type_; }
    // Stores the code; 0 to 3 also mark that code's row.
    void setType(quint64 type);
    void setSelectedBlock(std::function<void(quint64)> block) { selectedBlock_ = std::move(block); }
    QString selectedStatus() const { return selectedStatus_; }

    const QStringList& itemArr();
    const QStringList& imageArr();
    void reloadData();
    QList<INConfigPopView*> rows() const { return rows_; }

    void itemDidSelected(INConfigPopView* item) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    quint64 type_ = 0;
    std::function<void(quint64)> selectedBlock_;
    QStringList itemArr_;
    QStringList imageArr_;
    QString selectedStatus_;
    QList<INConfigPopView*> rows_;
};
