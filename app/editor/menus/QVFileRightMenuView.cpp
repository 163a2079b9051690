/*
 * Shows one menu row and turns pointer input into highlights and clicks. Its child widgets let the
 * mouse through, so the row itself receives the pointer events. Setting the dictionary stores the
 * data, then the enabled flag, and ends in a layout pass that may widen the row. Moving over a row
 * posts a notification that all live rows observe, and each decides from it whether to stay lit. A
 * left press and release inside the row clicks the hidden-looking button, whose signal leads to
 * the click handler.
 */
#include "app/editor/menus/QVFileRightMenuView.h"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "Core/editor/QVMenuItemDict.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/theme/ControlImages.h"

namespace {

constexpr int kIconX = 13;
constexpr int kIconSize = 16;
constexpr int kTitleGap = 6; // between the icon and the title, and after the title
constexpr int kTitleXWithoutIcon = 10;
constexpr int kArrowSize = 16;
constexpr int kHighlightInsetX = 4;
constexpr int kHighlightInsetY = 1;

QString roundedGreyStyle(int grey, int radius = 0)
{
    return QStringLiteral("background-color: rgb(%1, %1, %1); border: none; border-radius: %2px;").arg(grey).arg(radius);
}

} // namespace

QVFileRightMenuView* QVFileRightMenuView::view(QWidget* parent)
{
    return new QVFileRightMenuView(parent);
}

QVFileRightMenuView::QVFileRightMenuView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QVFileRightMenuView"));
    // Without tracking, moves would arrive only while a button is held, and the hover
    // notifications depend on them.
    setMouseTracking(true);
    resize(kRowWidth, kRowHeight);

    contendView_ = new QWidget(this);
    contendView_->setAttribute(Qt::WA_StyledBackground);
    contendView_->setStyleSheet(roundedGreyStyle(kNormalGrey));
    contendView_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Created before the icon, title and arrow, so it is stacked beneath them.
    backColorView_ = new QWidget(contendView_);
    backColorView_->setAttribute(Qt::WA_StyledBackground);
    backColorView_->setAttribute(Qt::WA_TransparentForMouseEvents);

    iconImg_ = new QLabel(contendView_);
    iconImg_->setScaledContents(true);
    iconImg_->hide();

    titleBtn_ = new QPushButton(contendView_);
    titleBtn_->setFlat(true);
    titleBtn_->setFocusPolicy(Qt::NoFocus);
    titleBtn_->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleBtn_->setFont(TextMeasurer::font(kTitleFontName, kTitlePoints));

    arrowBtn_ = new QPushButton(QStringLiteral("\u25B8"), contendView_);
    arrowBtn_->setFlat(true);
    arrowBtn_->setFocusPolicy(Qt::NoFocus);
    arrowBtn_->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrowBtn_->setFont(TextMeasurer::systemFont(11));
    arrowBtn_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0px; "
                                            "color: rgba(255, 255, 255, 0.87); }"
                                            "QPushButton:disabled { color: rgba(255, 255, 255, 0.4); }"));
    arrowBtn_->hide();

    // The click area covers the row and carries its enabled state; the row itself takes the pointer (a
    // disabled child would swallow the moves that clear the highlights), and a press and release on the
    // row is the click area's click.
    selectBtn_ = new QPushButton(this);
    selectBtn_->setFlat(true);
    selectBtn_->setFocusPolicy(Qt::NoFocus);
    selectBtn_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectBtn_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    // The button takes no mouse events of its own; its signal comes from click(), as called in
    // mouseReleaseEvent.
    connect(selectBtn_, &QPushButton::clicked, this, [this] { clickAction(); });

    setBackGrey(kNormalGrey);
    // The handler holds a plain `this`, so the destructor has to remove the observer.
    observer_ = NotificationCenter::defaultCenter().addObserver(
        kSelectedChangedNotification, nullptr, nullptr, [this](const Notification& n) { mouseChanged(n); });
    layoutRow();
}

QVFileRightMenuView::~QVFileRightMenuView()
{
    NotificationCenter::defaultCenter().removeObserver(observer_);
}

void QVFileRightMenuView::setDict(const QVariantMap& dict)
{
    dict_ = dict;
    // The key's presence alone decides; the list behind it is not examined.
    arrowBtn_->setVisible(dict_.contains(QVMenuItemDict::kItemSubMenuTitlesKey));
    if (dict_.contains(QVMenuItemDict::kItemIconImgKey)) {
        const QString name = dict_.value(QVMenuItemDict::kItemIconImgKey).toString();
        // An empty name shows an empty label, and titleX then places the title as if there were no
        // icon. Scaled contents fit the 2x picture into the 16-point label.
        iconImg_->setPixmap(name.isEmpty() ? QPixmap() : ControlImages::pixmap(name, 2.0));
        iconImg_->show();
    } else {
        iconImg_->hide();
    }
    // Must come last: it lays the row out from the title and icon name in the stored dictionary.
    setEditEnabled(QVMenuItemDict::isEditEnabled(dict_));
}

void QVFileRightMenuView::setEditEnabled(bool enabled)
{
    editEnabled_ = enabled;
    layoutRow();
}

void QVFileRightMenuView::layoutRow()
{
    const QString title = dict_.value(QVMenuItemDict::kItemTitleKey).toString();
    // A button reads "&" as a shortcut mark; titles show it as it is.
    titleBtn_->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    titleBtn_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0px; "
                                            "text-align: left; color: rgba(255, 255, 255, %1); }")
                                 .arg(editEnabled_ ? 0.87 : 0.4));
    // Measures the original title, since the doubled "&" is drawn as one character and must not
    // add width.
    const QSizeF measured = TextMeasurer::shared().size(title, titleBtn_->font());
    // Rounded up so that a fraction of a point does not clip the text: 50.2 becomes 51.
    titleBtn_->resize(static_cast<int>(std::ceil(measured.width())), static_cast<int>(std::ceil(measured.height())));
    selectBtn_->setEnabled(editEnabled_);
    arrowBtn_->setEnabled(editEnabled_);
    // For assistive tools (and the desktop tests): the row's title and enabled state on its click area and
    // its title, the look kept by the style sheet.
    selectBtn_->setAccessibleName(title);
    titleBtn_->setEnabled(editEnabled_);
    // The row grows but does not shrink. With an icon and an 80-point title it needs 35 + 80 + 6 =
    // 121, so a 100-point row becomes 121, and a shorter title set later leaves it there.
    width_ = std::max(width(), titleX() + titleBtn_->width() + kTitleGap);
    if (width_ != width()) resize(width_, height());
    // Called directly because a hidden row does not get its resize event yet, and because the
    // title may have changed without a change of width.
    placeChildren();
    updateGeometry();
}

// Depends on a non-empty icon name, not just on the key. The title starts at 13 + 16 + 6 = 35 with
// an icon and at 10 without.
int QVFileRightMenuView::titleX() const
{
    const bool withIcon = !dict_.value(QVMenuItemDict::kItemIconImgKey).toString().isEmpty();
    return withIcon ? kIconX + kIconSize + kTitleGap : kTitleXWithoutIcon;
}

// The content view fills the row, so its children share the row's coordinates. In a 100 x 22 row
// the highlight is 92 x 20 at (4, 1), the arrow sits at x 100 - 16 - 4 = 80, and both the arrow
// and the icon at y 11 - 8 = 3.
void QVFileRightMenuView::placeChildren()
{
    const int h = height();
    contendView_->setGeometry(rect());
    selectBtn_->setGeometry(rect());
    backColorView_->setGeometry(rect().adjusted(kHighlightInsetX, kHighlightInsetY, -kHighlightInsetX,
                                                -kHighlightInsetY));
    arrowBtn_->setGeometry(width() - kArrowSize - 4, h / 2 - kArrowSize / 2, kArrowSize, kArrowSize);
    iconImg_->setGeometry(kIconX, h / 2 - kIconSize / 2, kIconSize, kIconSize);
    titleBtn_->move(titleX(), h / 2 - titleBtn_->height() / 2);
}

// Reports the widened width, so the menu can make room for a long title.
QSize QVFileRightMenuView::sizeHint() const
{
    return QSize(width_, kRowHeight);
}

void QVFileRightMenuView::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

void QVFileRightMenuView::clickAction()
{
    // The flag is tested here too, as this method is public and can be called without the button.
    // A missing action code is passed as 0.
    if (editEnabled_ && clickHandle_)
        clickHandle_(this, dict_.value(QVMenuItemDict::kItemActionTypeKey).toULongLong());
}

void QVFileRightMenuView::setBackGrey(int grey)
{
    backGrey_ = grey;
    backColorView_->setStyleSheet(roundedGreyStyle(grey, 4));
}

void QVFileRightMenuView::enterEvent(QEnterEvent*)
{
    setBackGrey(editEnabled_ ? kHighlightGrey : kNormalGrey);
    // Runs for disabled rows as well, so entering one still closes a sub-menu left open by another
    // row.
    if (enterHandle_) enterHandle_();
}

void QVFileRightMenuView::leaveEvent(QEvent*)
{
    // When the pointer moves on into this row's sub-menu, mouseChanged lights the row again.
    setBackGrey(kNormalGrey);
}

void QVFileRightMenuView::mouseMoveEvent(QMouseEvent* event)
{
    if (editEnabled_) {
        NotificationCenter::defaultCenter().postNotification(kSelectedChangedNotification, &dict_, dict_);
        // Set after the post because this row observes the notification too, and its own
        // mouseChanged would turn it back to normal grey.
        setBackGrey(kHighlightGrey);
    } else {
        // With no sender the observing rows drop their highlight, including a parent row lit for
        // its sub-menu.
        NotificationCenter::defaultCenter().postNotification(kSelectedChangedNotification);
    }
    event->accept();
}

// Presses and releases stop here, so the menu underneath never takes them for a pick of its own.
void QVFileRightMenuView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void QVFileRightMenuView::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the row before releasing cancels the click, and so does a release without a
    // left press that began here.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // Comes last because the handler may close the menu or clear its rows; no member is touched
    // afterwards.
    if (click && selectBtn_->isEnabled()) selectBtn_->click();
}

// Lights a row whose sub-menu holds the hovered entry. For example, a row with entries A and B
// lights up when B posts its dictionary, while a row without entries goes to normal grey. Entries
// are matched by title, so any row offering a sub-entry with the hovered title is lit.
void QVFileRightMenuView::mouseChanged(const Notification& notification)
{
    const QList<QVariantMap> entries = QVMenuItemDict::subMenuItems(dict_);
    bool lit = false;
    if (notification.object && !entries.isEmpty()) {
        const QString hovered = QVMenuItemDict::title(notification.userInfo);
        lit = std::any_of(entries.begin(), entries.end(),
                          [&](const QVariantMap& e) { return QVMenuItemDict::title(e) == hovered; });
    }
    setBackGrey(lit ? kHighlightGrey : kNormalGrey);
}
