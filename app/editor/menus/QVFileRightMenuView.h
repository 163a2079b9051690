#pragma once

#include <functional>

#include <QVariantMap>
#include <QWidget>

#include "foundation/NotificationCenter.h"

class QLabel;
class QPushButton;

// One row of the editor's contextual menu (QVCustomMenu): made from an item dictionary (title, optional icon,
// enabled flag, action code, optional sub-menu entries), drawn dark with a rounded hover highlight that stays
// on while the pointer is in the row's sub-menu. Rows tell each other what is hovered through the
// "fileRightMenuViewSelectedChanged" notification (sender: the hovered row's dictionary, which also travels as
// the user info; none when nothing enabled is hovered). Owned by its Qt parent (the menu); main thread.
class QVFileRightMenuView : public QWidget {
public:
    static inline const QString kSelectedChangedNotification = QStringLiteral("fileRightMenuViewSelectedChanged");
    static constexpr int kNormalGrey = 46;
    static constexpr int kHighlightGrey = 78;
    static constexpr int kSeparatorGrey = 65;
    static constexpr int kRowWidth = 100;
    static constexpr int kRowHeight = 22;
    static constexpr double kTitlePoints = 13;
    static inline const QString kTitleFontName = QStringLiteral("SFProText-Regular");

    // The row and its action code.
    using ClickHandle = std::function<void(QVFileRightMenuView* row, quint64 actionType)>;

    // A new row of 100 x 22 points.
    static QVFileRightMenuView* view(QWidget* parent = nullptr);
    explicit QVFileRightMenuView(QWidget* parent = nullptr);
    ~QVFileRightMenuView() override;

    QVariantMap dict() const { return dict_; }
    // Stores the dictionary, shows the arrow for sub-menu entries and the icon for an icon name, then takes
    // the enabled flag from it.
    void setDict(const QVariantMap& dict);
    bool editEnabled() const { return editEnabled_; }
    // Stores the flag and lays the row out: the title dimmed when disabled, the row widened to fit it.
    void setEditEnabled(bool enabled);
    void setClickHandle(ClickHandle handle) { clickHandle_ = std::move(handle); }
    // Called when the pointer comes into the row (the menu opens or closes sub-menus on it).
    void setEnterHandle(std::function<void()> handle) { enterHandle_ = std::move(handle); }
    // The click of the row's click area: calls the click handle with the action code when enabled.
    void clickAction();

    QWidget* contendView() const { return contendView_; }
    QWidget* backColorView() const { return backColorView_; }
    QLabel* iconImg() const { return iconImg_; }
    QPushButton* titleBtn() const { return titleBtn_; }
    QPushButton* selectBtn() const { return selectBtn_; }
    QPushButton* arrowBtn() const { return arrowBtn_; }
    // The grey level (0-255) the highlight view shows now.
    int backGrey() const { return backGrey_; }

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mouseChanged(const Notification& notification);
    void setBackGrey(int grey);
    void layoutRow();
    void placeChildren();
    int titleX() const;

    QVariantMap dict_;
    bool editEnabled_ = false;
    ClickHandle clickHandle_;
    std::function<void()> enterHandle_;
    int backGrey_ = kNormalGrey;
    int width_ = kRowWidth;
    bool pressed_ = false;
    NotificationToken observer_;
    QWidget* contendView_ = nullptr;
    QWidget* backColorView_ = nullptr;
    QLabel* iconImg_ = nullptr;
    QPushButton* titleBtn_ = nullptr;
    QPushButton* selectBtn_ = nullptr;
    QPushButton* arrowBtn_ = nullptr;
};
