/*
 * Joins a minus button, a text field and a plus button into one control that reports its text to a
 * delegate. The buttons step the value in counter_, show the result in the field and report it;
 * the end of an edit reports the field's text directly. Setting the position from code updates
 * counter and field without a report, so a delegate may call it without starting a loop.
 */
#include "controls/widgets/QPostitionSetView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "controls/rules/CutPostionCountingDelegate.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/QBaseTextField.h"

namespace {
constexpr int kButtonSide = 22;
constexpr int kFieldWidth = 48;
constexpr int kHeight = 26;

QToolButton* stepButton(const QString& title, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    // Without focus on click, a step leaves the caret in the field and does not end the edit
    // there.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(kButtonSide, kButtonSide);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 16px; }"
                                         "QToolButton:hover { color: %2; }")
                              .arg(DarkTheme::kText.css(), DarkTheme::kAccent.css()));
    return button;
}
} // namespace

QPostitionSetView::QPostitionSetView(QWidget* parent) : QWidget(parent)
{
    loadViews();
}

void QPostitionSetView::loadViews()
{
    // A second call would otherwise add another set of children and connections.
    if (contentView_) return;
    contentView_ = new QWidget(this);
    // No layout manages this child, so its frame is set here and again in resizeEvent.
    contentView_->setGeometry(rect());
    auto* row = new QHBoxLayout(contentView_);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    minusButton_ = stepButton(QStringLiteral("\u2212"), QStringLiteral("minus"), contentView_);
    contentLabel_ = new QBaseTextField(contentView_);
    contentLabel_->setAlignment(Qt::AlignCenter);
    contentLabel_->setMinimumWidth(kFieldWidth);
    // The text in the theme's colour; the field lights its caret itself while it has the focus.
    QPalette text = contentLabel_->palette();
    text.setColor(QPalette::Text, DarkTheme::kText.color());
    contentLabel_->setPalette(text);
    contentLabel_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    plusButton_ = stepButton(QStringLiteral("+"), QStringLiteral("plus"), contentView_);
    row->addWidget(minusButton_);
    row->addWidget(contentLabel_, 1);
    row->addWidget(plusButton_);
    connect(minusButton_, &QToolButton::clicked, this, [this] { minusAction(); });
    connect(plusButton_, &QToolButton::clicked, this, [this] { addAction(); });
    // The view is its field's delegate: the end of an edit reports the text.
    connect(contentLabel_.data(), &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(); });
}

QPostitionSetView::~QPostitionSetView()
{
    // A field that has the focus reports the end of its edit when the window hides it, after this view's own
    // part is gone.
    if (contentLabel_)
        disconnect(contentLabel_.data(), nullptr, this, nullptr);
}

QWidget* QPostitionSetView::contentView() const
{
    return contentView_;
}

QBaseTextField* QPostitionSetView::contentLabel() const
{
    return contentLabel_;
}

void QPostitionSetView::setPosition(const QString& text)
{
    // The counter must get the text as well as the field, because the next step starts from the
    // counter.
    counter_.setPosition(text);
    if (contentLabel_) contentLabel_->setText(text);
}

void QPostitionSetView::report(const QString& value)
{
    // With no delegate set, steps still change the counter and the field, and the report is
    // dropped.
    if (delegate_) delegate_->CutPostionActionView(this, value);
}

void QPostitionSetView::addAction()
{
    // The step works from the counter's own state; the field's text is not read here.
    const QString shown = counter_.add();
    if (contentLabel_) contentLabel_->setText(shown);
    report(shown);
}

void QPostitionSetView::minusAction()
{
    const QString shown = counter_.minus();
    if (contentLabel_) contentLabel_->setText(shown);
    report(shown);
}

void QPostitionSetView::controlTextDidEndEditing()
{
    // Qt signals the end of an edit on Return or loss of focus. The text goes out as it stands in
    // the field, without passing through counter_.
    if (contentLabel_) report(contentLabel_->text());
}

QSize QPostitionSetView::sizeHint() const
{
    // The 8 is the row's two side margins and two gaps of 2 each, so the width is 44 + 48 + 8 =
    // 100. The height of 26 is a 22-point button plus margins of 2 above and below.
    return {kButtonSide * 2 + kFieldWidth + 8, kHeight};
}

void QPostitionSetView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), DarkTheme::kPositionField.color());
}

void QPostitionSetView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The row layout inside contentView_ then shares out the new width, and the field takes the
    // extra through its stretch of 1.
    if (contentView_) contentView_->setGeometry(rect());
}
