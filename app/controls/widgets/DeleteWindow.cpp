/*
 * Builds a small dialog whose two push buttons end in close(), one of them after running a stored
 * callback. The buttons carry no text of their own: separate labels cover them, so the text
 * setters write to those labels and resizeEvent() must keep both in step. Because closing deletes
 * the dialog, a pointer from create() must not be used after either action.
 */
#include "controls/widgets/DeleteWindow.h"

#include <mutex>

#include <QLabel>
#include <QPushButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"

namespace {

// A function-local static is set up on first use, and the language makes that step thread-safe.
std::mutex& loadLock()
{
    static std::mutex lock;
    return lock;
}

// An area with a centred label that covers it and lets its presses through.
QLabel* areaLabel(QPushButton* area)
{
    auto* label = new QLabel(area);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFont(TextMeasurer::systemFont(13));
    return label;
}

} // namespace

DeleteWindow* DeleteWindow::create(QWidget* parent)
{
    // Held until the constructor returns, so two create() calls don't build their windows at the
    // same time.
    std::scoped_lock lock(loadLock());
    return new DeleteWindow(parent);
}

DeleteWindow::DeleteWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(400, 160);
    mainView_ = new QWidget(this);
    mainView_->setObjectName(QStringLiteral("mainView"));
    // The id selector limits the colour to this widget; a bare rule would also reach the labels
    // and buttons inside it.
    mainView_->setStyleSheet(QStringLiteral("#mainView { background-color: %1; }").arg(DarkTheme::kWindowBackground.css()));
    titleLabel_ = new QLabel(mainView_);
    titleLabel_->setWordWrap(true);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(TextMeasurer::systemFont(14));

    certainView_ = new QPushButton(mainView_);
    certainView_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 4px; }")
                                    .arg(DarkTheme::kDeleteConfirm.css()));
    okLabel_ = areaLabel(certainView_);
    cancelView_ = new QPushButton(mainView_);
    cancelView_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; "
                                              "border-radius: 4px; }")
                                   .arg(DarkTheme::kSecondaryArea.css(), DarkTheme::kSecondaryAreaBorder.css()));
    cancelLabel_ = areaLabel(cancelView_);
    QObject::connect(cancelView_, &QPushButton::clicked, this, [this] { cancelAction(); });
    QObject::connect(certainView_, &QPushButton::clicked, this, [this] { confirmAction(); });
}

void DeleteWindow::setTitleString(const QString& text)
{
    titleString_ = text;
    titleLabel_->setText(text);
}

void DeleteWindow::setCancelString(const QString& text)
{
    cancelString_ = text;
    cancelLabel_->setText(text);
}

void DeleteWindow::setConfirmString(const QString& text)
{
    confirmString_ = text;
    okLabel_->setText(text);
}

void DeleteWindow::cancelAction()
{
    close();
}

// Runs the callback before close(), while the window still exists. An unset callback is skipped,
// since calling an empty std::function throws.
void DeleteWindow::confirmAction()
{
    // The copy keeps the running callable alive even if it sets another block on this window.
    std::function<void()> block = deleteBlcok_;
    if (block) block();
    close();
}

void DeleteWindow::setSystemCloseMiniaturiazeAndZoomButtonsHide(bool hide)
{
    // Read before the flag changes, because setWindowFlag() hides a visible window. A window that
    // was hidden stays hidden.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowMinMaxButtonsHint, !hide);
    if (visible) show();
}

void DeleteWindow::resizeEvent(QResizeEvent*)
{
    mainView_->setGeometry(rect());
    // At 400 x 160 the text takes y 20 to 84 and the buttons start at 160 - 24 - 32 = 104. Cancel
    // spans x 82 to 192 and confirm 208 to 318, which leaves 16 between them around the centre.
    titleLabel_->setGeometry(24, 20, width() - 48, height() - 20 - 76);
    const int w = 110;
    const int h = 32;
    const int y = height() - 24 - h;
    certainView_->setGeometry(width() / 2 + 8, y, w, h);
    cancelView_->setGeometry(width() / 2 - 8 - w, y, w, h);
    okLabel_->setGeometry(certainView_->rect());
    cancelLabel_->setGeometry(cancelView_->rect());
}
