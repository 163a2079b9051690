/*
 * Lets the user pick a GIF's size and frame rate and shows about how large the file will be.
 * Changes to the choices end in updateGIFSize, which writes a formula's figure at once while no
 * source path is set, and otherwise has the file sampled on a background queue. One sampling runs
 * at a time; changes made meanwhile are gathered into a single rerun. fps() and chosenSize() read
 * the widgets directly, so the estimate and outside callers see the same values.
 */
#include "app/player/PlayWindowGifSettingsView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include "app/player/PlayWindowExport.h"
#include "app/player/PlayWindowRules.h"
#include "controls/widgets/QNumberField.h"
#include "export/GifSizeEstimate.h"
#include "foundation/Dispatch.h"

PlayWindowGifSettingsView::PlayWindowGifSettingsView(QSizeF videoSize, double duration, QWidget* parent)
    : PlayWindowGifSettingsView(videoSize, duration, QStringList(), parent)
{
}

PlayWindowGifSettingsView::PlayWindowGifSettingsView(QSizeF videoSize, double duration, const QStringList& items,
                                                     QWidget* parent)
    : QWidget(parent), videoSize_(videoSize), duration_(duration)
{
    setObjectName(QStringLiteral("gifSettings"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#gifSettings { background: #29272E; border-radius: 10px; }"
        "QLabel { color: rgba(255,255,255,200); font: 12px; }"
        "QComboBox, QLineEdit { color: white; background: #3F3D47; border: 1px solid #55535C; border-radius: 3px;"
        " padding: 1px 4px; }"
        "QComboBox QAbstractItemView { color: white; background: #3F3D47; selection-background-color: #0DCCBC; }"));
    setMinimumSize(kWidth, kHeight);
    // Fixed places, left to right: quality, frame rate, the custom fields, the estimate.
    const int y = (kHeight - 24) / 2;
    auto* qualityTitleLbl = new QLabel(QCoreApplication::translate("Localizable", "Quality") + QLatin1Char(':'), this);
    qualityTitleLbl->setGeometry(14, y, 60, 24);
    qualityPop_ = new QComboBox(this);
    // An empty list, as the shorter constructor passes, selects the items derived from the video
    // size.
    qualityPop_->addItems(items.isEmpty() ? PlayWindowRules::itemsForVideoSize(videoSize_) : items);
    qualityPop_->setGeometry(76, y, 150, 24);
    auto* fpsTitleLbl = new QLabel(QCoreApplication::translate("Localizable", "FPS"), this);
    fpsTitleLbl->setGeometry(246, y, 30, 24);
    fpsPop_ = new QComboBox(this);
    for (int i = 1; i <= 12; ++i)
        fpsPop_->addItem(QString::number(i));
    // Index 10 is the eleventh entry, 11 fps. It is set before the signals are connected, so no
    // estimate starts while the view is half built.
    fpsPop_->setCurrentIndex(10);
    fpsPop_->setGeometry(280, y, 90, 24);

    customCV_ = new QWidget(this);
    customCV_->setGeometry(kEstimateX - 3, y, 120, 24);
    widthField_ = new QNumberField(customCV_);
    heightField_ = new QNumberField(customCV_);
    widthField_->setText(PlayWindowRules::fieldText(videoSize_.width()));
    heightField_->setText(PlayWindowRules::fieldText(videoSize_.height()));
    for (QNumberField* field : {widthField_, heightField_})
        field->setMax(99999); // the rules keep the edited side within the video
    widthField_->setGeometry(0, 0, 52, 24);
    auto* multiLabel = new QLabel(QString(QChar(0x00D7)), customCV_);
    multiLabel->setAlignment(Qt::AlignCenter);
    multiLabel->setGeometry(52, 0, 16, 24);
    heightField_->setGeometry(68, 0, 52, 24);
    customCV_->hide();

    sizeAlertLbl_ = new QLabel(this);
    // The width is measured from kEstimateCustomX, the position used beside the custom fields, so
    // the label still ends 4 points inside the view after it moves there.
    sizeAlertLbl_->setGeometry(kEstimateX, y, kWidth - kEstimateCustomX - 4, 24);

    connect(qualityPop_, &QComboBox::currentIndexChanged, this, [this] {
        // Goes by position, while chosenSize() goes by the text "Custom": a list passed in has to
        // end with that item for both to agree. Visibility is set before updateGIFSize, which
        // places the label by it.
        customCV_->setVisible(qualityPop_->currentIndex() == qualityPop_->count() - 1);
        updateGIFSize();
    });
    connect(fpsPop_, &QComboBox::currentIndexChanged, this, [this] { updateGIFSize(); });
    // textEdited reports typing but not setText, so the handlers can rewrite both fields without
    // triggering themselves or each other.
    connect(widthField_, &QLineEdit::textEdited, this, [this] { widthEdited(); });
    connect(heightField_, &QLineEdit::textEdited, this, [this] { heightEdited(); });
    connect(widthField_, &QLineEdit::editingFinished, this, [this] { editingEnded(); });
    connect(heightField_, &QLineEdit::editingFinished, this, [this] { editingEnded(); });
    updateGIFSize();
}

// Relies on the entries being 1 to 12 in order: index 0 is 1 fps.
int PlayWindowGifSettingsView::fps() const
{
    return fpsPop_->currentIndex() + 1;
}

QSizeF PlayWindowGifSettingsView::chosenSize() const
{
    // An empty or non-numeric field counts as 0.
    const QSizeF custom(widthField_->text().toLongLong(), heightField_->text().toLongLong());
    return PlayWindowExport::gifSizeForItem(qualityPop_->currentText(), videoSize_, custom);
}

void PlayWindowGifSettingsView::setSourcePath(const QString& path)
{
    sourcePath_ = path;
    updateGIFSize();
}

// Safe to call repeatedly, for instance on every keystroke: while a sampling runs, it just notes
// that another is needed.
void PlayWindowGifSettingsView::updateGIFSize()
{
    // isVisibleTo: the view may not be shown yet.
    sizeAlertLbl_->move(customCV_->isVisibleTo(this) ? kEstimateCustomX : kEstimateX, sizeAlertLbl_->y());
    if (sourcePath_.isEmpty()) {
        sizeAlertLbl_->setText(QCoreApplication::translate("Localizable", "About %1")
                                   .arg(PlayWindowRules::gifSizeEstimate(chosenSize(), duration_, fps())));
        return;
    }
    // Blank until the new result arrives, so the old figure does not stand beside new choices.
    sizeAlertLbl_->clear();
    if (estimating_) {
        estimateAgain_ = true;
        return;
    }
    startEstimate();
}

// Reads the choices on the main thread and gives the worker copies, since widgets must not be
// touched from another thread. Call it when no sampling is running, or from the end of the
// previous one.
void PlayWindowGifSettingsView::startEstimate()
{
    estimating_ = true;
    estimateAgain_ = false;
    const QSizeF size = chosenSize();
    const int rate = fps();
    const double duration = duration_;
    const QString path = sourcePath_;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    DispatchQueue::global()->async([this, alive, path, size, rate, duration] {
        const std::optional<double> bytes = GifSizeEstimate::estimateBytes(path, size, duration, rate);
        DispatchQueue::main()->async([this, alive, bytes, size, rate, duration] {
            // The view may have been destroyed during the sampling. The check runs on the main
            // thread, ahead of the first use of `this`.
            if (alive.expired())
                return;
            // The choices changed during the run, so this result is dropped and one new run takes
            // the current values. Three edits during one sampling cost one rerun, and estimating_
            // stays true throughout.
            if (estimateAgain_) {
                startEstimate();
                return;
            }
            estimating_ = false;
            // When sampling yields nothing, the formula is used with the same size, duration and
            // rate that were sampled.
            const QString text = bytes ? PlayWindowRules::gifSizeText(*bytes)
                                       : PlayWindowRules::gifSizeEstimate(size, duration, rate);
            sizeAlertLbl_->setText(QCoreApplication::translate("Localizable", "About %1").arg(text));
        });
    });
}

// The typed width decides: the rules return a whole size for it, and both fields are rewritten
// from that. heightEdited does the same from the height.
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

// Runs when Return is pressed or a field loses focus. Unlike the handlers for typing, it passes
// both sides to the rules, which settle the final pair.
void PlayWindowGifSettingsView::editingEnded()
{
    const QSizeF size = PlayWindowRules::customSizeAtEnd(widthField_->text().toLongLong(),
                                                         heightField_->text().toLongLong(), videoSize_);
    widthField_->setText(PlayWindowRules::fieldText(size.width()));
    heightField_->setText(PlayWindowRules::fieldText(size.height()));
    updateGIFSize();
}
