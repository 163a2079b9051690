#include "player/PlayWindowGifSettingsView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include "player/PlayWindowExport.h"
#include "player/PlayWindowRules.h"

PlayWindowGifSettingsView::PlayWindowGifSettingsView(QSizeF videoSize, double duration, QWidget* parent)
    : QWidget(parent), videoSize_(videoSize), duration_(duration)
{
    setObjectName(QStringLiteral("gifSettings"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#gifSettings { background: #29272E; border-radius: 10px; }"
        "QLabel { color: rgba(255,255,255,200); font: 12px; }"
        "QComboBox, QLineEdit { color: white; background: #3F3D47; border: 1px solid #55535C; border-radius: 3px;"
        " padding: 2px 6px; min-height: 20px; }"
        "QComboBox QAbstractItemView { color: white; background: #3F3D47; selection-background-color: #0DCCBC; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Quality:"), this));
    qualityPop_ = new QComboBox(this);
    qualityPop_->addItems(PlayWindowRules::itemsForVideoSize(videoSize_));
    row->addWidget(qualityPop_);

    customCV_ = new QWidget(this);
    auto* custom = new QHBoxLayout(customCV_);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(4);
    widthField_ = new QLineEdit(PlayWindowRules::fieldText(videoSize_.width()), customCV_);
    heightField_ = new QLineEdit(PlayWindowRules::fieldText(videoSize_.height()), customCV_);
    for (QLineEdit* field : {widthField_, heightField_}) {
        field->setValidator(new QIntValidator(0, 100000, field));
        field->setFixedWidth(60);
    }
    custom->addWidget(widthField_);
    custom->addWidget(new QLabel(QString(QChar(0x00D7)), customCV_));
    custom->addWidget(heightField_);
    row->addWidget(customCV_);
    customCV_->hide();

    row->addSpacing(10);
    row->addWidget(new QLabel(QStringLiteral("FPS"), this));
    fpsPop_ = new QComboBox(this);
    for (int i = 1; i <= 12; ++i)
        fpsPop_->addItem(QString::number(i));
    fpsPop_->setCurrentIndex(10);
    row->addWidget(fpsPop_);
    row->addSpacing(10);
    sizeAlertLbl_ = new QLabel(this);
    row->addWidget(sizeAlertLbl_);
    row->addStretch(1);

    connect(qualityPop_, &QComboBox::currentIndexChanged, this, [this] {
        customCV_->setVisible(qualityPop_->currentIndex() == qualityPop_->count() - 1);
        updateGIFSize();
    });
    connect(fpsPop_, &QComboBox::currentIndexChanged, this, [this] { updateGIFSize(); });
    connect(widthField_, &QLineEdit::textEdited, this, [this] { widthEdited(); });
    connect(heightField_, &QLineEdit::textEdited, this, [this] { heightEdited(); });
    connect(widthField_, &QLineEdit::editingFinished, this, [this] { editingEnded(); });
    connect(heightField_, &QLineEdit::editingFinished, this, [this] { editingEnded(); });
    updateGIFSize();
}

int PlayWindowGifSettingsView::fps() const
{
    return fpsPop_->currentIndex() + 1;
}

QSizeF PlayWindowGifSettingsView::chosenSize() const
{
    const QSizeF custom(widthField_->text().toLongLong(), heightField_->text().toLongLong());
    return PlayWindowExport::gifSizeForItem(qualityPop_->currentText(), videoSize_, custom);
}

void PlayWindowGifSettingsView::updateGIFSize()
{
    sizeAlertLbl_->setText(QStringLiteral("About %1").arg(PlayWindowRules::gifSizeEstimate(chosenSize(), duration_, fps())));
}

void PlayWindowGifSettingsView::widthEdited()
{
    const QSizeF size = PlayWindowRules::customSizeForWidth(widthField_->text().toLongLong(), videoSize_);
    widthField_->setText(PlayWindowRules::fieldText(size.width()));
    heightField_->setText(PlayWindowRules::fieldText(size.height()));
    updateGIFSize();
}

void PlayWindowGifSettingsView::heightEdited()
{
    const QSizeF size = PlayWindowRules::customSizeForHeight(heightField_->text().toLongLong(), videoSize_);
    widthField_->setText(PlayWindowRules::fieldText(size.width()));
    heightField_->setText(PlayWindowRules::fieldText(size.height()));
    updateGIFSize();
}

void PlayWindowGifSettingsView::editingEnded()
{
    const QSizeF size = PlayWindowRules::customSizeAtEnd(widthField_->text().toLongLong(),
                                                         heightField_->text().toLongLong(), videoSize_);
    widthField_->setText(PlayWindowRules::fieldText(size.width()));
    heightField_->setText(PlayWindowRules::fieldText(size.height()));
    updateGIFSize();
}
