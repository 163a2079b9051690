#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"
#include "shell/ConvertItemDelegate.h"
#include "shell/ConvertListRules.h"
#include "shell/MissingFolderAlert.h"

class ConvertDataManager;
class ConvertItemCellView;
class ConvertTask;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The conversion queue as a list of rows (newest first), each a ConvertItemCellView whose requests it carries
// out: start, cancel, reveal, edit, remove, clear. Takes media files dropped on it ("text/uri-list"), reorders
// rows dragged within it ("MyTableCellViewDataType"), and offers "Add Files" and "Clear All" in its context
// menu. Table work of a reload runs on the main queue after the current event; rows out of sight take their
// new places over the turns after it. Main thread.
class ConvertlistView : public QWidget,
                        public ConvertItemDelegate::DidRemove,
                        public ConvertItemDelegate::DidEdit,
                        public ConvertItemDelegate::ConvertWithStatus,
                        public ConvertItemDelegate::NeedRemoveAll {
public:
    static constexpr const char* kRowDragType = "MyTableCellViewDataType";
    static constexpr double kRowHeight = 186.0;
    // Rows out of sight placed in one turn of the main queue after a reload: a few milliseconds of work, so
    // that a list of thousands of rows never holds the main thread for long.
    static constexpr qsizetype kRowsPlacedPerTurn = 100;

    explicit ConvertlistView(QWidget* parent = nullptr);
    explicit ConvertlistView(ConvertDataManager& queue, QWidget* parent = nullptr);
    ~ConvertlistView() override;

    std::function<void(const QList<QUrl>&)> addFilesHandle;
    std::function<void()> importClickHandle;
    std::function<void()> removeTaskHandle;
    std::function<void(ConvertlistView*, const std::shared_ptr<ConvertTask>&)> editParamsHandle;
    std::function<void()> errorAlertHandle;

    void registerConvertVideoForDraggedTypes();
    void cancelRegisterDraggedTypes();

    void reloadData();
    // Brings the rows in line with the queue's tasks (new rows for new tasks, none for removed ones) and
    // leaves the kept rows as they are: for tasks added to the list, which change no other task.
    void reloadRows();
    void reloadDataWithConvertTask(const std::shared_ptr<ConvertTask>& task);
    bool disableMenu() const { return disableMenu_; }
    void setDisableMenu(bool disable);
    void loadMenu();
    void showMenu();
    void hiddenMenu();
    void importFiles();
    void removeAll();

    // Row requests.
    void convertItemDidEdit(ConvertItemCellView* item) override;
    void convertItemDidRemove(ConvertItemCellView* item) override;
    void convertItem(ConvertItemCellView* item, qint32 status) override;
    void convertItemNeedRemoveAll(ConvertItemCellView* item) override;

    // The data a row drag carries; sets dragRow.
    QMimeData* mimeDataForRow(qsizetype row);
    // The proposed drop row for a point of the list (the gap nearest to it).
    qsizetype proposedRowAt(const QPoint& listPoint) const;

    const QList<std::shared_ptr<ConvertTask>>& convertTasks() const { return convertTasks_; }
    QList<ConvertItemCellView*> rows() const { return rows_; }
    bool isOpenImportFile() const { return isOpenImportFile_; }
    bool disSubMenu() const { return disSubMenu_; }
    bool didConvert() const { return didConvert_; }
    qsizetype dragRow() const { return dragRow_; }
    QWidget* emptyInfoView() const { return emptyInfoView_; }
    QWidget* filelistView() const;
    QWidget* dragPopView() const { return dragPopView_; }
    QMenu* menu() const { return menu_; }
    QAction* addFilesAction() const { return addFilesAction_; }
    QAction* clearAllAction() const { return clearAllAction_; }
    MissingFolderAlert& missingFolderAlert() { return alert_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void addNotification();
    void reloadTable();
    // Sets rows_[i]'s index, place and width (rowWidth_) and shows it.
    void placeRow(qsizetype i);
    // Places rows_ from `from` on, kRowsPlacedPerTurn a turn of the main queue, unless a later reload (another
    // pass) placed them.
    void placeRowsLater(quint64 pass, qsizetype from);
    void rowReload(const std::shared_ptr<ConvertTask>& task);
    void updateVisibility();
    void refreshMenuEnabling();
    bool unusable(const ConvertTask& task, bool projectCounts) const;
    void hover(QDropEvent* event);

    ConvertDataManager& queue_;
    bool didConvert_ = false;
    bool reloadPending_ = false;
    bool refreshRows_ = false;
    bool disableMenu_ = false;
    bool isOpenImportFile_ = true;
    bool disSubMenu_ = false;
    QList<std::shared_ptr<ConvertTask>> convertTasks_;
    QSet<ConvertItemCellView*> cellPool_;
    QList<ConvertItemCellView*> rows_;
    qsizetype dragRow_ = 0;
    int rowWidth_ = 0;
    quint64 placementPass_ = 0;
    QPoint pressPoint_;
    QPointer<ConvertItemCellView> pressRow_;
    ConvertListRules::Catalogue catalogue_;

    QWidget* contendView_ = nullptr;
    QWidget* emptyInfoView_ = nullptr;
    QPushButton* eAddBGView_ = nullptr;
    QLabel* dragTitleLbl_ = nullptr;
    QScrollArea* filelistView_ = nullptr;
    QWidget* tableView_ = nullptr;
    QWidget* dragPopView_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* addFilesAction_ = nullptr;
    QAction* clearAllAction_ = nullptr;
    MissingFolderAlert alert_;
    QList<NotificationToken> tokens_;
    DispatchLifetime lifetime_;
};
