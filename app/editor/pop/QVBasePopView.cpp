#include "editor/pop/QVBasePopView.h"

#include <algorithm>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "controls/QNamedImageView.h"
#include "controls/TextMeasurer.h"
#include "controls/YUpGeometry.h"
#include "editor/pop/QVPopMenu.h"

namespace {

constexpr double kFontPoints = 13;
constexpr double kCornerRadius = 4;
constexpr int kArrowSize = 10;
const QString kDefaultArrow = QStringLiteral("pop_ic_arrow_down");

QPointer<QVBasePopView>& openFieldRef()
{
    static QPointer<QVBasePopView> field;
    return field;
}

// The rounded box: background and border as the field sets them.
class Box : public QWidget {
public:
    using QWidget::QWidget;
    QColor background;
    QColor border;
    qint8 borderWidth = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double inset = borderWidth / 2.0;
        p.setPen(borderWidth > 0 && border.isValid() ? QPen(border, borderWidth) : QPen(Qt::NoPen));
        p.setBrush(background.isValid() ? QBrush(background) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
    }
};

Qt::Alignment qtAlignment(qint64 alignment)
{
    switch (alignment) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 3: return Qt::AlignJustify | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

QVBasePopView* QVBasePopView::openField()
{
    return openFieldRef();
}

QVBasePopView::QVBasePopView(QWidget* parent)
    : QWidget(parent),
      contentView_(new Box(this)),
      selectIV_(new QNamedImageView(kDefaultArrow, contentView_)),
      titleLbl_(new QLabel(contentView_)),
      btn_(new QPushButton(contentView_))
{
    titleLbl_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectIV_->setAttribute(Qt::WA_TransparentForMouseEvents);
    btn_->setFlat(true);
    btn_->setFocusPolicy(Qt::NoFocus);
    btn_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(btn_, &QPushButton::clicked, this, [this] { itemAction(); });
    applyLabelStyle();
    updateButton();
    resize(120, 24);
}

QVPopMenu* QVBasePopView::popMenu() const
{
    return popMenu_;
}

QVBasePopView::~QVBasePopView()
{
    if (openFieldRef() == this) openFieldRef() = nullptr;
}

void QVBasePopView::setItems(const QStringList& items)
{
    items_ = items;
    applyLabelStyle();
    setIndexOfSelected(0);
    updateButton();
}

void QVBasePopView::setSubItems(const QStringList& subItems)
{
    subItems_ = subItems;
    setIndexOfSelected(indexOfSelected_);
}

void QVBasePopView::setImages(const QStringList& images)
{
    images_ = images;
    setIndexOfSelected(indexOfSelected_);
}

void QVBasePopView::setIndexOfSelected(quint64 index)
{
    if (items_.isEmpty()) {
        indexOfSelected_ = index;
        setTitle(placeHoldString_);
        return;
    }
    indexOfSelected_ = std::min(index, static_cast<quint64>(items_.size() - 1));
    setTitle(items_.at(static_cast<qsizetype>(indexOfSelected_)));
    if (!popMenu_) {
        popMenu_ = QVPopMenu::menu(this);
        QPointer<QVBasePopView> self(this);
        popMenu_->setComplention([self](QVPopMenu*, qint64, const QString&) {
            if (self) self->picked();
        });
        popMenu_->setHiddenHander([self](QVPopMenu*) {
            if (self) self->menuHidden();
        });
    }
    MenuList entries;
    for (qsizetype k = 0; k < items_.size(); ++k)
        entries.append(QVPopMenu::itemForTitle(items_.at(k), subItems_.value(k), static_cast<quint64>(k) == indexOfSelected_,
                                               images_.value(k)));
    popMenu_->setMaxHeight(maxHeight_);
    popMenu_->setMaxWidth(maxWidth_);
    popMenu_->setItems(entries);
}

void QVBasePopView::itemAction()
{
    if ((popMenu_ && popMenu_->isVisible()) || items_.isEmpty() || !popMenu_) {
        if (popMenu_) popMenu_->setIsVisible(false);
        if (openFieldRef() == this) openFieldRef() = nullptr;
        return;
    }
    if (QVBasePopView* other = openFieldRef(); other && other != this && other->popMenu_)
        other->popMenu_->setIsVisible(false);
    popMenu_->setEditEnable(editEnable_);
    popMenu_->setNeedCover(needCover_);
    popMenu_->showInView(this);
    setSelectIVAlpha(0.5);
    openFieldRef() = this;
    if (disapperHandle_) disapperHandle_(0);
}

void QVBasePopView::picked()
{
    if (!popMenu_) return;
    popMenu_->setIsVisible(false);
    setIndexOfSelected(popMenu_->indexOfSelectedForGroup(0));
    if (hander_) hander_(indexOfSelected_);
}

void QVBasePopView::menuHidden()
{
    // Only this field's own reference: another field may be the open one by now.
    if (openFieldRef() == this) openFieldRef() = nullptr;
    setSelectIVAlpha(1.0);
    if (disapperHandle_) disapperHandle_(1);
}

void QVBasePopView::reset()
{
    if (popMenu_) popMenu_->setIsVisible(false);
    if (openFieldRef() == this) openFieldRef() = nullptr;
}

void QVBasePopView::setTitle(const QString& title)
{
    titleLbl_->setText(title);
    const QString measured = title.isEmpty() ? QStringLiteral(" ") : title;
    const double h = TextMeasurer::shared().size(measured, titleLbl_->font()).height();
    titleFrame_ = QRectF(3, (height() - h) / 2 + 1, width() - 15, h);
    titleLbl_->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(titleFrame_, height())));
}

QString QVBasePopView::title() const
{
    return titleLbl_->text();
}

void QVBasePopView::setEnabled(bool enabled)
{
    enabled_ = enabled;
    updateButton();
    if (enabled) {
        contentView_->setGraphicsEffect(nullptr);
    } else {
        auto* effect = new QGraphicsOpacityEffect(contentView_);
        effect->setOpacity(0.5);
        contentView_->setGraphicsEffect(effect);
    }
}

void QVBasePopView::setEditEnable(bool enable)
{
    editEnable_ = enable;
    if (popMenu_) popMenu_->setEditEnable(enable);
}

void QVBasePopView::setAlignment(qint64 alignment)
{
    alignment_ = alignment;
    titleLbl_->setAlignment(qtAlignment(alignment));
}

void QVBasePopView::setFont(const QFont& font)
{
    font_ = font;
    applyLabelStyle();
    setTitle(titleLbl_->text());
}

void QVBasePopView::setTextColor(const QColor& color)
{
    textColor_ = color;
    applyLabelStyle();
}

void QVBasePopView::setBoardColor(const QColor& color)
{
    static_cast<Box*>(contentView_)->background = color;
    contentView_->update();
}

void QVBasePopView::setBorderWidth(qint8 width)
{
    static_cast<Box*>(contentView_)->borderWidth = width;
    contentView_->update();
}

void QVBasePopView::setBorderColor(const QColor& color)
{
    static_cast<Box*>(contentView_)->border = color;
    contentView_->update();
}

void QVBasePopView::setBtnImage(const QString& name)
{
    selectIV_->setImageName(name);
}

void QVBasePopView::applyLabelStyle()
{
    titleLbl_->setAlignment(qtAlignment(alignment_));
    titleLbl_->setFont(font_ ? *font_ : TextMeasurer::systemFont(kFontPoints));
    QPalette palette = titleLbl_->palette();
    palette.setColor(QPalette::WindowText, textColor_ ? *textColor_ : QColor(255, 255, 255, qRound(0.87 * 255)));
    titleLbl_->setPalette(palette);
}

void QVBasePopView::updateButton()
{
    btn_->setEnabled(!items_.isEmpty() && enabled_);
}

void QVBasePopView::setSelectIVAlpha(double alpha)
{
    selectIVAlpha_ = alpha;
    if (alpha >= 1.0) {
        selectIV_->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(selectIV_);
    effect->setOpacity(alpha);
    selectIV_->setGraphicsEffect(effect);
}

void QVBasePopView::resizeEvent(QResizeEvent*)
{
    contentView_->setGeometry(rect());
    btn_->setGeometry(rect());
    selectIV_->setGeometry(width() - kArrowSize - 4, (height() - kArrowSize) / 2, kArrowSize, kArrowSize);
    btn_->raise();
    setTitle(titleLbl_->text());
}
