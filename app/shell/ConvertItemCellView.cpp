/*
 * Draws one row of the conversion list and turns its clicks, keys and menu choices into calls on a
 * delegate. setConvertTask fills the fields from a task, then refreshView applies the look of the
 * task's status and layoutParts places the parts, so a change of look passes through the same
 * layout code as a resize. After that, notifications sent by the task drive the row: status,
 * progress, settings, finish, failure and thumbnail. The row doesn't convert or remove anything
 * itself. The handlers capture the row's raw pointer, so they must be unregistered before the row
 * is destroyed.
 */
#include "shell/ConvertItemCellView.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

#include "app/player/PlayerOpening.h"
#include "app/player/QVPlayerPreviewView.h"
#include "controls/services/QUserNotificationCenter.h"
#include "controls/theme/ControlImages.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/BasePopView.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/PopMenu.h"
#include "controls/widgets/QNamedImageView.h"
#include "export/QVConvertManager.h"
#include "foundation/Dispatch.h"
#include "model/QVProject.h"
#include "shell/ConvertBannerRouter.h"
#include "shell/ConvertItemDelegate.h"
#include "shell/ConvertItemScheduler.h"
#include "shell/QVWatermarkView.h"
#include "shell/QXAnalytics.h"
#include "system/FileManagerReveal.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/VideoParams.h"
#include "tasks/ZeziraRaModel.h"

using namespace ConvertItemCellRules;

namespace {

// Looks a literal up in the "Localizable" translation context; Qt returns the source text itself
// when there is no translation, so the English strings double as keys.
QString L(const char* text)
{
    return QCoreApplication::translate("Localizable", text);
}

// For keys known only at run time, such as the titles in a StateLook. translate takes a C string,
// so the key is passed as UTF-8 from a temporary that lives until the call returns.
QString L(const QString& text)
{
    return QCoreApplication::translate("Localizable", text.toUtf8().constData());
}

// The one opener shared by all rows, created on first use. It starts empty, and playAction takes
// an empty one to mean the built-in player.
ConvertItemCellView::PlayOpener& playOpener()
{
    static ConvertItemCellView::PlayOpener opener;
    return opener;
}

// The damaged-source question as a window-modal message on the row's window; it does not block.
void defaultImportErrorPrompt(QWidget* row, std::function<void(bool)> answer)
{
    // The box belongs to the row's window, not to the row, so it can outlive the row. An answer
    // callback that touches the row therefore has to check for itself that the row still exists,
    // as openFolder does.
    auto* box = new QMessageBox(QMessageBox::Warning, L("Note"), L("Note"), QMessageBox::NoButton, row->window());
    box->setInformativeText(L("The video file is damaged. Do you want to remove?"));
    QPushButton* confirm = box->addButton(L("Confirm"), QMessageBox::AcceptRole);
    box->addButton(L("Cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Only a click on Confirm answers true. Cancel, Escape or closing the box leaves another
    // button, or none, as the clicked one and so answers false.
    QObject::connect(box, &QMessageBox::finished, box, [box, confirm, answer = std::move(answer)](int) {
        answer(box->clickedButton() == confirm);
    });
    box->open();
}

// The prompt shared by all rows. Unlike the play opener it is never empty, so openFolder can call
// it without a test.
ConvertItemCellView::ImportErrorPrompt& importErrorPrompt()
{
    static ConvertItemCellView::ImportErrorPrompt prompt = defaultImportErrorPrompt;
    return prompt;
}

// The size is set in pixels, despite the parameter's name. Labels let the mouse through, so hover
// and clicks reach the widget beneath; one that needs a tool tip must turn that attribute off
// again.
QLabel* makeLabel(QWidget* parent, int pointSize, const QColor& color, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pointSize);
    label->setFont(font);
    label->setAlignment(align);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QPushButton* flatButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}

// Turns an absent optional into an empty string, so the fields fed from it go blank instead of
// needing a test at each use.
QString text(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

// What setConvertTask shows of a task: its names, settings and state (its dictionary form, which also says
// whether its file is there), its thumbnail, whether it is being prepared, its project's length, its progress
// and the reasons of its last run.
QVariantList shownFactsOf(const ConvertTask& task)
{
    // The list is compared as a whole with an earlier one, so a fact that setConvertTask displays
    // but that is left out here would not count as a change. The project goes in by its address,
    // which tells one project from another but not an edit inside it; its length is listed
    // separately for that, with -1 for no project.
    return {task.info(),
            task.thumbImg.cacheKey(),
            task.isConfigData,
            QVariant::fromValue(quintptr(task.project.get())),
            task.project ? task.project->duration() : -1.0,
            task.progress,
            task.lastError ? task.lastError->localizedDescription() : QString(),
            task.lastWarning.value_or(QString())};
}

} // namespace

void ConvertItemCellView::setPlayOpener(PlayOpener opener)
{
    playOpener() = std::move(opener);
}

void ConvertItemCellView::setImportErrorPrompt(ImportErrorPrompt prompt)
{
    // An empty prompt puts the default back, because calling an empty std::function would throw.
    importErrorPrompt() = prompt ? std::move(prompt) : ImportErrorPrompt(defaultImportErrorPrompt);
}

// build has to come first: setConvertProgress writes to the widgets, and a resize event reaches
// layoutParts, which uses the parts without null checks. There is no task yet, so
// setConvertProgress stops after the bar and its text.
ConvertItemCellView::ConvertItemCellView(QWidget* parent) : QWidget(parent)
{
    build();
    setConvertProgress(0);
    addNotification();
    loadMenu();
    isConvertEnabled_ = true;
    setMouseTracking(true);
    resize(1000, kRowHeight);
}

ConvertItemCellView::~ConvertItemCellView()
{
    // The click-guard timer and the observers hold the raw pointer of this row, so they are
    // dropped before its members go. Both token lists are needed: one holds the row-wide
    // observers, the other those of the current task.
    ConvertItemScheduler::shared().cancel(guardTimer_);
    cancelPreviewLoad();
    removePreView();
    for (const NotificationToken& token : observers_) NotificationCenter::defaultCenter().removeObserver(token);
    for (const NotificationToken& token : taskObservers_) NotificationCenter::defaultCenter().removeObserver(token);
}

void ConvertItemCellView::build()
{
    setMinimumHeight(kRowHeight);
    contendView_ = new LayerBackedView(this, rowColor(0));
    // The effect sits on the container, so one opacity value dims the whole content of the row;
    // setConvertTask uses it for a task that can't be converted. The widget takes ownership of the
    // effect.
    opacity_ = new QGraphicsOpacityEffect(contendView_);
    opacity_->setOpacity(1.0);
    contendView_->setGraphicsEffect(opacity_);

    videoBGView_ = new LayerBackedView(contendView_, thumbnailBackground());
    thumbImgBtn_ = flatButton(videoBGView_);
    // Only a picture: the pointer over it belongs to the row's hover.
    thumbImgBtn_->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumbImgBtn_->setFocusPolicy(Qt::NoFocus);
    AccessibleControl::markAs(thumbImgBtn_, QAccessible::Graphic, L("Thumbnail"));
    videoPreMarkView_ = new LayerBackedView(videoBGView_, positionMarkColor());
    videoPreMarkView_->hide();

    const QColor plain = white(0.87);
    const QColor secondary = white(0.6);
    fileTypeIcon_ = new QNamedImageView(contendView_);
    videoNameField_ = makeLabel(contendView_, 15, plain);
    inputFormatField_ = makeLabel(contendView_, 12, secondary);
    inputSizeImageView_ = new QNamedImageView(contendView_);
    inputSizeField_ = makeLabel(contendView_, 12, secondary);
    inputLengthField_ = makeLabel(contendView_, 12, secondary);
    inputFileSizeImageView_ = new QNamedImageView(QStringLiteral("convert_ic_type_save"), contendView_);
    inputFileSizeField_ = makeLabel(contendView_, 12, secondary);
    outputFormatImageView_ = new QNamedImageView(contendView_);
    outputFormatField_ = makeLabel(contendView_, 12, plain);
    outputSizeImageView_ = new QNamedImageView(contendView_);
    outputSizeField_ = makeLabel(contendView_, 12, plain);
    outputLengthField_ = makeLabel(contendView_, 12, plain);
    outputFlieSizeImageView_ = new QNamedImageView(QStringLiteral("convert_ic_type_save"), contendView_);
    outputFileSizeField_ = makeLabel(contendView_, 12, plain);
    for (QNamedImageView* icon : {fileTypeIcon_, inputSizeImageView_, inputFileSizeImageView_, outputFormatImageView_,
                                  outputSizeImageView_, outputFlieSizeImageView_})
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);

    setInfoView_ = new LayerBackedView(contendView_);
    QColor frame(Qt::black);
    frame.setAlphaF(0.87);
    setInfoView_->setBorder(1, frame);
    setInfoView_->setCornerRadius(4);
    // Shows the source's audio as information only, hence neither editable nor enabled.
    audioPopView_ = new BasePopView(setInfoView_);
    audioPopView_->setEditEnable(false);
    audioPopView_->setEnabled(false);
    audioPopView_->setAlignment(0);
    editFormatView_ = new LayerBackedView(setInfoView_, formatBoxColor());
    editFormatView_->setCornerRadius(4);
    editFormatBtnLbl_ = makeLabel(editFormatView_, 12, plain, Qt::AlignCenter);
    editFormatBtnLbl_->setText(L("Format"));
    // The caption is a separate label under a transparent button that fills the same box, so the
    // button has no text of its own and needs an accessible name. The main button is built the
    // same way, and refreshView keeps its name in step with its title.
    editBtn_ = flatButton(editFormatView_);
    editBtn_->setAccessibleName(editFormatBtnLbl_->text());
    QObject::connect(editBtn_, &QPushButton::clicked, this, [this] { editBtnClick(); });

    progressView_ = new LayerBackedView(contendView_, progressTrackColor());
    progressView_->setCornerRadius(3);
    progressBtn_ = new LayerBackedView(progressView_, accentColor());
    progressBtn_->setCornerRadius(3);
    progressField_ = makeLabel(contendView_, 12, plain, Qt::AlignRight | Qt::AlignVCenter);
    convertTimeLabel_ = makeLabel(contendView_, 12, secondary, Qt::AlignLeft | Qt::AlignVCenter);

    convertBGView_ = new LayerBackedView(contendView_);
    convertBGView_->setCornerRadius(4);
    convertTitleLabel_ = makeLabel(convertBGView_, 14, plain, Qt::AlignCenter);
    mainButton_ = flatButton(convertBGView_);
    QObject::connect(mainButton_, &QPushButton::clicked, this, [this] { convertBtnClick(); });
    convertStatusBtn_ = new QNamedImageView(contendView_);
    convertStatusBtn_->setAttribute(Qt::WA_TransparentForMouseEvents);
    convertStatusLabel_ = makeLabel(contendView_, 13, plain);
    failureReasonLabel_ = makeLabel(contendView_, 12, failureColor(), Qt::AlignRight | Qt::AlignVCenter);
    failureReasonLabel_->setObjectName(QStringLiteral("convertFailureReason"));
    // Its tool tip shows the whole reason under the pointer.
    failureReasonLabel_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    failureReasonLabel_->hide();

    closeConvertBtn_ = flatButton(contendView_);
    closeConvertBtn_->setIcon(ControlImages::icon(QStringLiteral("btn_close_normal")));
    closeConvertBtn_->setIconSize(QSize(16, 16));
    closeConvertBtn_->hide();
    QObject::connect(closeConvertBtn_, &QPushButton::clicked, this, [this] { closeConvert(); });
    closeConvertBtn_->setAccessibleName(L("Remove"));
    // A row of the conversion list, named by its output name; Delete or Backspace while the focus is in it
    // removes it as its close button does.
    AccessibleControl::markAsListItem(this, QString(), true);
    AccessibleControl::setCaption(this, videoNameField_);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}) {
        // The shortcut works while the focus is in the row or one of its children, so each row
        // answers only for itself. It does nothing while the parameters are being edited or while
        // this row's task is converting; a row without a task still passes the request on.
        auto* remove = new QShortcut(keys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        QObject::connect(remove, &QShortcut::activated, this, [this] {
            if (!ConvertDataManager::defaultManager().parmasAreEditing &&
                (!convertTask_ || convertTask_->status != ConvertTask::kConverting)) closeConvert();
        });
    }
}

void ConvertItemCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

// Positions in Qt's y-down points. The state area sits at the right: the main button's column and, left of
// it, the progress column; the centre line of both is the row's middle.
void ConvertItemCellView::layoutParts()
{
    // Besides resizes, refreshView calls this after changing look_, since the button's height and
    // the offsets of the button and status line come from there. Example for a width of 1000: the
    // name gets 600 - 296 - 22 = 282 points, the format box 304, the progress column starts at 620
    // and the button spans 830 to 950.
    const int w = width();
    const int h = height();
    const int mid = h / 2;
    contendView_->setGeometry(0, 0, w, h);
    videoBGView_->setGeometry(20, 18, 256, 150);
    thumbImgBtn_->setGeometry(0, 0, 256, 150);
    thumbImgBtn_->setIconSize(QSize(256, 150));
    // The mark keeps its x, which stands for a position in the video; only its height and its
    // width of 2 are set here. A hidden mark that already has that width is left alone.
    if (!videoPreMarkView_->isHidden() || videoPreMarkView_->width() != 2)
        videoPreMarkView_->setGeometry(videoPreMarkView_->x(), 0, 2, 150);

    const int left = 296;
    const int nameRight = w - 400;
    fileTypeIcon_->setGeometry(left, 25, 16, 16);
    videoNameField_->setGeometry(left + 22, 20, std::max(40, nameRight - left - 22), 26);

    // Lays out one line of facts, used for the input and for the output so that their columns
    // align. The columns start at 296, 364, 472 and 538. The format column ends at 360 either way:
    // with an icon, 20 points of icon and gap plus 44 of text; without one, 64 of text.
    auto line = [&](int y, QWidget* format, QWidget* sizeIcon, QWidget* size, QWidget* length, QWidget* fileIcon,
                    QWidget* fileSize, QWidget* formatIcon) {
        int x = left;
        if (formatIcon) {
            formatIcon->setGeometry(x, y + 1, 16, 16);
            format->setGeometry(x + 20, y, 44, 18);
        } else {
            format->setGeometry(x, y, 64, 18);
        }
        x += 68;
        sizeIcon->setGeometry(x, y + 1, 16, 16);
        size->setGeometry(x + 20, y, 84, 18);
        x += 108;
        length->setGeometry(x, y, 62, 18);
        x += 66;
        fileIcon->setGeometry(x, y + 1, 16, 16);
        fileSize->setGeometry(x + 20, y, 84, 18);
    };
    line(60, inputFormatField_, inputSizeImageView_, inputSizeField_, inputLengthField_, inputFileSizeImageView_,
         inputFileSizeField_, nullptr);
    line(90, outputFormatField_, outputSizeImageView_, outputSizeField_, outputLengthField_, outputFlieSizeImageView_,
         outputFileSizeField_, outputFormatImageView_);

    // The format box takes the room left of the state area, but at least 200 and at most 360
    // points. At a width of 1000 that is 600 - 296 = 304; at 700 only 4 would be left, so the
    // minimum of 200 applies.
    const int boxWidth = std::max(200, std::min(nameRight - left, 360));
    setInfoView_->setGeometry(left, 124, boxWidth, 34);
    audioPopView_->setGeometry(6, 5, boxWidth - 96, 24);
    editFormatView_->setGeometry(boxWidth - 84, 5, 78, 24);
    editFormatBtnLbl_->setGeometry(0, 0, 78, 24);
    editBtn_->setGeometry(0, 0, 78, 24);

    const int progressLeft = w - 380;
    progressField_->setGeometry(progressLeft, mid - 28, 160, 18);
    progressView_->setGeometry(progressLeft, mid - 3, 160, 6);
    // Has to follow the line that sizes progressView_, because progressFillWidth reads that view's
    // current width. At a progress of 0.25 the fill is 160 x 0.25 = 40 points.
    progressBtn_->setGeometry(0, 0, static_cast<int>(std::lround(progressFillWidth())), 6);
    convertTimeLabel_->setGeometry(progressLeft, mid + 10, 200, 18);

    const int columnCentre = w - 110;
    // The two centre offsets in look_ are relative to the row's middle, and negative is up: the
    // default status offset of -25 puts the status line above a button centred at 0.
    const int buttonHeight = static_cast<int>(look_.conBGHeight);
    const int buttonCentre = mid + static_cast<int>(look_.convertBGCenterY);
    convertBGView_->setGeometry(columnCentre - 60, buttonCentre - buttonHeight / 2, 120, buttonHeight);
    convertTitleLabel_->setGeometry(0, 0, 120, buttonHeight);
    mainButton_->setGeometry(0, 0, 120, buttonHeight);
    const int statusCentre = mid + static_cast<int>(look_.convertStatusCenterY);
    convertStatusBtn_->setGeometry(columnCentre - 50, statusCentre - 8, 16, 16);
    convertStatusLabel_->setGeometry(columnCentre - 28, statusCentre - 10, 100, 20);
    // Under the main button, right of the format box, ending where the button ends.
    const int reasonLeft = std::max(left + boxWidth + 12, progressLeft);
    // At a width of 1000 the label runs from 620 to 950, so 330 points. At 500 the button ends at
    // 450 while the label would start at 508; the maximum with 0 then keeps the width from going
    // negative.
    failureReasonLabel_->setGeometry(reasonLeft, buttonCentre + buttonHeight / 2 + 6,
                                     std::max(0, columnCentre + 60 - reasonLeft), 20);
    // Runs after the label has its new geometry, since the text is shortened to the label's width.
    // This is also how refreshView brings the reason up to date.
    showFailureReason();
    closeConvertBtn_->setGeometry(w - 30, 10, 20, 20);
}

void ConvertItemCellView::setRowIndex(qint64 index)
{
    rowIndex_ = index;
    // A row moved by the list keeps its colour when its place keeps the colour: no repaint then.
    const QColor color = rowColor(index);
    if (color != contendView_->backgroundColor()) contendView_->setBackgroundColor(color);
}

QColor ConvertItemCellView::backgroundColor() const
{
    return contendView_->backgroundColor();
}

double ConvertItemCellView::rowAlpha() const
{
    return opacity_->opacity();
}

bool ConvertItemCellView::nameStruckThrough() const
{
    return struckThrough_;
}

double ConvertItemCellView::progressFillWidth() const
{
    // Progress is a fraction, not a percentage: 0.5 of a 160-point track gives 80.
    return progressView_->width() * convertProgress_;
}

// Shows a task from scratch, or clears the row when given null. It also writes to the task: the
// output settings get their picture size and file size here, in the object the task itself holds.
// The same task may be passed again to refresh the row.
void ConvertItemCellView::setConvertTask(std::shared_ptr<ConvertTask> task)
{
    convertTask_ = std::move(task);
    // Observers are rebuilt only for a different task. convertFinish calls this from inside one of
    // those observers with the same task, so the handlers are not removed while one of them is
    // running.
    if (convertTask_.get() != observedTask_) observeTask();
    // A default task stands in for a missing one, so the code below needs no null tests; checks on
    // convertTask_ itself still tell an empty row from one whose task can't be converted.
    ConvertTask empty;
    const ConvertTask& t = convertTask_ ? *convertTask_ : empty;
    const std::shared_ptr<VideoParams> input = t.inputParams ? t.inputParams : std::make_shared<VideoParams>();
    const std::shared_ptr<VideoParams> output = t.outputParams;

    // A row is shown again whenever its task's facts change; the parts that did not change are left as they are.
    if (t.thumbImg.cacheKey() != shownThumbKey_ || thumbImgBtn_->icon().isNull() != t.thumbImg.isNull()) {
        // The icon is rebuilt when the image's key changes, or when one of icon and image is empty
        // and the other is not, which the key alone might not reveal.
        thumbImgBtn_->setIcon(t.thumbImg.isNull() ? QIcon() : QIcon(QPixmap::fromImage(t.thumbImg)));
        shownThumbKey_ = t.thumbImg.cacheKey();
    }
    inputFormatField_->setText(text(input->formatType));
    inputLengthField_->setText(ZeziraRaModel::videoLengthPlaceholdStringWithDuration(input->duration));
    editBtn_->setEnabled(!t.isConfigData);
    setTextColor(editFormatBtnLbl_, white(t.isConfigData ? 0.4 : 0.87));
    outputFormatField_->setText(output ? text(output->formatType) : QString());
    // The project's length comes before the source's, so the output line shows the length of the
    // project whenever the task has one.
    const double duration = t.project ? t.project->duration() : input->duration;
    outputLengthField_->setText(ZeziraRaModel::videoLengthPlaceholdStringWithDuration(duration));
    // With a format of "MP4" and channels of "Stereo" this reads "MP4,Stereo". Only the channel
    // name is translated; a source without audio shows "None".
    const QStringList audio{input->supportAudio
                                ? QStringLiteral("%1,%2").arg(text(input->formatType), L(text(input->channels)))
                                : L("None")};
    if (audioPopView_->items() != audio) audioPopView_->setItems(audio);

    const QString inputPath = text(input->filePath);
    const QString ext = QFileInfo(inputPath).suffix().toLower();
    auto& catalogue = QVConvertManager::deafultManager();
    // An audio file has no picture size, so its file size takes the slot of the resolution and the
    // separate file-size parts are hidden. The video branch shows them again, which matters when a
    // row goes from one task to another.
    if (!ext.isEmpty() && catalogue.supportAudioExtensions().contains(ext)) {
        inputSizeField_->setText(fileSizeStringWithFileSize(static_cast<double>(input->fileSize)));
        inputSizeImageView_->setImageName(QStringLiteral("convert_ic_type_save"));
        inputFileSizeImageView_->hide();
        inputFileSizeField_->hide();
        videoPreMarkView_->hide();
    } else if (!ext.isEmpty() && catalogue.supportVideoExtensions().contains(ext)) {
        inputSizeField_->setText(sizeText(input->videoSize.width(), input->videoSize.height()));
        inputSizeImageView_->setImageName(QStringLiteral("convert_ic_type_resolution"));
        inputFileSizeField_->setText(fileSizeStringWithFileSize(static_cast<double>(input->fileSize)));
        inputFileSizeImageView_->show();
        inputFileSizeField_->show();
    }
    project_ = t.project;

    QString extension;
    if (output) {
        // The picture size goes into the task's settings before outputFileSize reads the task.
        // Both values are stored rather than just shown, and setConvertProgress and
        // refreshOutParamsWithCurrentTask read and update the same fields later.
        const QSizeF s = output->outputSizeForVideoSize(input->videoSize, input->videoSize);
        output->videoSize = s;
        output->fileSize = outputFileSize(t, duration);
        extension = ZeziraRaModel::shareModel().outFileType(output->formatType);
        if (!isVideoFormat(text(output->formatType))) {
            outputSizeField_->setText(fileSizeStringWithFileSize(static_cast<double>(output->fileSize)));
            outputSizeImageView_->setImageName(QStringLiteral("convert_ic_type_save"));
            outputFlieSizeImageView_->hide();
            outputFileSizeField_->hide();
            fileTypeIcon_->setImageName(QStringLiteral("convert_ic_type_music"));
            outputFormatImageView_->setImageName(QStringLiteral("convert_ic_type_music"));
        } else {
            outputSizeImageView_->setImageName(QStringLiteral("convert_ic_type_resolution"));
            outputSizeField_->setText(sizeText(s.width(), s.height()));
            outputFlieSizeImageView_->show();
            outputFileSizeField_->show();
            outputFileSizeField_->setText(fileSizeStringWithFileSize(static_cast<double>(output->fileSize)));
            fileTypeIcon_->setImageName(QStringLiteral("convert_ic_type_video"));
            outputFormatImageView_->setImageName(QStringLiteral("convert_ic_type_video"));
        }
    }
    refreshView();

    // Both markers are filled in one arg call, so a "%1" or "%2" inside the file name itself is
    // not taken for a marker. "clip" with "mp4" becomes "clip.mp4".
    const QString name = QStringLiteral("%1.%2").arg(t.fileName, extension);
    const bool usable = convertTask_ && t.canConvert();
    // Only an existing task that can't be converted is struck through and dimmed to 0.6; an empty
    // row is not usable either, but keeps its normal look.
    struckThrough_ = !usable && convertTask_;
    // The theme's style sheet decides the label's font, so the line goes through the sheet as well.
    const QString sheet = struckThrough_ ? QStringLiteral("QLabel { text-decoration: line-through; }") : QString();
    if (videoNameField_->styleSheet() != sheet) videoNameField_->setStyleSheet(sheet);
    videoNameField_->setText(name);
    opacity_->setOpacity(!usable && convertTask_ ? 0.6 : 1.0);
    videoPreMarkView_->setVisible(editProjectView_ && std::fabs(editProjectView_->currentTime()) > 0.1);
    // Taken after the settings' sizes above were filled in from the input.
    shownFacts_ = convertTask_ ? shownFactsOf(*convertTask_) : QVariantList();
}

bool ConvertItemCellView::showsTaskAsItIs() const
{
    // Tells whether the task still has the facts last shown, so a caller can skip a needless
    // setConvertTask. It is false for a row without a task.
    return convertTask_ && shownFacts_ == shownFactsOf(*convertTask_);
}

void ConvertItemCellView::refreshView()
{
    // The parts a state may show are first hidden and then shown by the state's list, so nothing
    // of the previous state remains. The failure label is not in this list because
    // showFailureReason decides about it from the task.
    for (QWidget* part : {static_cast<QWidget*>(closeConvertBtn_), static_cast<QWidget*>(progressField_),
                          static_cast<QWidget*>(progressView_), static_cast<QWidget*>(editFormatView_),
                          static_cast<QWidget*>(audioPopView_), static_cast<QWidget*>(convertBGView_),
                          static_cast<QWidget*>(convertTimeLabel_), static_cast<QWidget*>(convertStatusLabel_),
                          static_cast<QWidget*>(convertStatusBtn_)})
        part->hide();
    const qint32 status = convertTask_ ? convertTask_->status : 0;
    look_ = ConvertItemCellRules::stateLook(status);
    // partWidget's result is used without a null check, so a new Part needs its case there before
    // a state lists it.
    for (Part part : look_.shown) partWidget(part)->show();
    convertTitleLabel_->setText(look_.title.isEmpty() ? QString() : L(look_.title));
    mainButton_->setAccessibleName(convertTitleLabel_->text());
    setTextColor(convertTitleLabel_, look_.titleColor);
    convertBGView_->setBorder(look_.borderWidth, look_.borderColor);
    convertBGView_->setBackgroundColor(look_.background);
    convertStatusBtn_->setImageName(look_.statusImage);
    convertStatusLabel_->setText(look_.statusText.isEmpty() ? QString() : L(look_.statusText));
    setTextColor(convertStatusLabel_, look_.statusColor);
    // Has to come before layoutParts, which sizes the fill from convertProgress_. A state without
    // a value keeps the progress reached so far.
    if (look_.proWidth) convertProgress_ = *look_.proWidth;
    layoutParts();
}

void ConvertItemCellView::showFailureReason()
{
    // failureReason is empty unless the task failed, so this both shows and hides the label. The
    // row has room for one shortened line; the whole text stays available as tool tip and
    // accessible description.
    const QString whole = convertTask_ ? failureReason(*convertTask_) : QString();
    failureReasonLabel_->setVisible(!whole.isEmpty());
    failureReasonLabel_->setToolTip(whole);
    failureReasonLabel_->setAccessibleDescription(whole);
    const QString line = shortReason(whole);
    failureReasonLabel_->setText(failureReasonLabel_->fontMetrics().elidedText(line, Qt::ElideRight,
                                                                              failureReasonLabel_->width()));
}

QWidget* ConvertItemCellView::partWidget(Part part) const
{
    switch (part) {
    case Part::ConvertBG: return convertBGView_;
    case Part::EditFormat: return editFormatView_;
    case Part::AudioPop: return audioPopView_;
    case Part::ConvertStatusBtn: return convertStatusBtn_;
    case Part::ConvertStatusLabel: return convertStatusLabel_;
    case Part::ConvertTimeLabel: return convertTimeLabel_;
    case Part::ProgressField: return progressField_;
    case Part::ProgressView: return progressView_;
    }
    // Reached only by a value outside the enumeration, as the cases above cover each Part.
    return nullptr;
}

void ConvertItemCellView::setConvertProgress(double p)
{
    convertProgress_ = p;
    progressBtn_->setGeometry(0, 0, static_cast<int>(std::lround(progressFillWidth())), progressView_->height());
    progressField_->setText(progressText(p));
    if (!convertTask_) return;
    convertTimeLabel_->setText(ZeziraRaModel::returnTimeInfoWithSecond(convertTask_->remainingTime));
    const std::shared_ptr<VideoParams>& output = convertTask_->outputParams;
    if (!output) return;
    const QString path = outputFilePath(*convertTask_);
    const QFileInfo info(path);
    // Passing through a 32-bit float gives the same rounding as outputFileSize, so both routes
    // store the same number for the same file. A float holds 24 significant bits: 16777217 bytes
    // become 16777216. Until the file exists, the stored estimate stays.
    if (!path.isEmpty() && info.isFile()) output->fileSize = static_cast<quint64>(static_cast<float>(info.size()));
    const QString size = fileSizeStringWithFileSize(static_cast<double>(output->fileSize));
    // Same slots as in setConvertTask: a video format shows its size beside the resolution,
    // another format in place of it.
    if (isVideoFormat(text(output->formatType))) {
        outputFileSizeField_->setText(size);
    } else {
        outputSizeField_->setText(size);
    }
}

// Answers a change of the output settings with a quick estimate from the bit rates instead of a
// full setConvertTask. The new size is stored in the settings, so a later progress update shows it
// until an output file exists.
void ConvertItemCellView::refreshOutParamsWithCurrentTask()
{
    if (!convertTask_ || !convertTask_->outputParams) return;
    if (editProjectView_ && convertTask_->project) editProjectView_->setProject(convertTask_->project);
    resetEditViewScaleWithProject(convertTask_->project);
    VideoParams& output = *convertTask_->outputParams;
    outputLengthField_->setText(ZeziraRaModel::videoLengthPlaceholdStringWithDuration(output.duration));
    outputSizeField_->setText(sizeText(output.videoSize.width(), output.videoSize.height()));
    // For example, 2048 kbit/s in total over 60 seconds is 2048 / 8 x 60 / 1024 = 15, shown as
    // "15.00 M" and stored as 15728640 bytes. An estimate of 1536 is shown as "1.50 G". The
    // maximum with 0 is there because converting a negative double to an unsigned integer is
    // undefined.
    const double m = quickEstimateMegabytes(*convertTask_);
    output.fileSize = static_cast<quint64>(std::max(0.0, m * 1024 * 1024));
    const QString size = m > 1024 ? QString::asprintf("%.2f %s", m / 1024, "G") : QString::asprintf("%.2f %s", m, "M");
    if (QVConvertManager::deafultManager().audioFormat().contains(text(output.formatType))) {
        // Replaces the resolution written a few lines above, which an audio format doesn't have.
        outputSizeField_->setText(size);
    } else {
        outputFileSizeField_->setText(size);
    }
}

void ConvertItemCellView::setDisableMenu(bool disable)
{
    disableMenu_ = disable;
    loadMenu();
}

void ConvertItemCellView::loadMenu()
{
    // The menu is rebuilt from nothing. Deleting it also deletes its actions and their
    // connections, and the null pointer left when the menu is disabled is what contextMenuEvent
    // tests.
    delete menu_;
    menu_ = nullptr;
    if (disableMenu_) return;
    menu_ = new QMenu(this);
    // The order of this table is the order in the menu. A new action also needs its title and its
    // rule in ConvertItemCellRules.
    const std::pair<MenuAction, void (ConvertItemCellView::*)()> actions[] = {
        {MenuAction::ConvertNow, &ConvertItemCellView::convertBtnClick},
        {MenuAction::Play, &ConvertItemCellView::playAction},
        {MenuAction::OpenFileLocation, &ConvertItemCellView::openFolder},
        {MenuAction::RemoveCurrentTask, &ConvertItemCellView::closeConvert},
        {MenuAction::ClearAll, &ConvertItemCellView::removeAllConvert},
    };
    for (const auto& [action, slot] : actions) {
        QAction* item = menu_->addAction(L(menuTitle(action)));
        // The item carries its action as data, so the handler for aboutToShow can ask respondsTo
        // about it without a second table.
        item->setData(static_cast<int>(action));
        // slot = slot makes a copy under the same name, because C++17 doesn't allow a lambda to
        // capture a structured binding directly.
        QObject::connect(item, &QAction::triggered, this, [this, slot = slot] { (this->*slot)(); });
    }
    // The items follow the row's state each time the menu opens.
    QObject::connect(menu_, &QMenu::aboutToShow, this, [this] {
        for (QAction* item : menu_->actions()) item->setEnabled(respondsTo(static_cast<MenuAction>(item->data().toInt())));
    });
}

// Gathers the row's state and the shared manager's at the moment of the call, so nothing has to be
// kept up to date between two openings of the menu. The rule itself is in handlesMenuAction.
bool ConvertItemCellView::respondsTo(MenuAction action) const
{
    const ConvertDataManager& manager = ConvertDataManager::defaultManager();
    return handlesMenuAction(action, {convertTask_ ? convertTask_->status : 0, disableMouseAction_,
                                      manager.convertTasks.size(), manager.iscombining});
}

void ConvertItemCellView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!menu_) return;
    // popup returns at once, unlike exec; the chosen action arrives later through its triggered
    // signal.
    menu_->popup(event->globalPos());
}

// Serves both the main button and the menu's first item, so the guard covers the two together.
// After an accepted click, further ones are dropped while isConvertEnabled_ is false;
// changeConvertStatus runs after kClickGuardSeconds.
void ConvertItemCellView::convertBtnClick()
{
    if (!isConvertEnabled_) return;
    isConvertEnabled_ = false;
    guardTimer_ = ConvertItemScheduler::shared().schedule(kClickGuardSeconds, [this, alive = lifetime_.watch()] {
        // Checked before any member is touched, since the row may be gone by the time the timer
        // fires. Clearing guardTimer_ then keeps the destructor from cancelling a timer that has
        // already run.
        if (alive.expired()) return;
        guardTimer_ = 0;
        changeConvertStatus();
    });
    // The status is read before the delegate is called, and passed along, so the delegate learns
    // what the row showed when it was clicked. Status 2 skips the analytics event but still
    // reaches the delegate.
    const qint32 status = convertTask_ ? convertTask_->status : 0;
    if (status != 2) {
        QXAnalytics::trackEvent(QStringLiteral("Converter"), QVariantMap{{QStringLiteral("Type"), QStringLiteral("Single")},
                                                                         {QStringLiteral("Count"), QStringLiteral("1")},
                                                                         {QStringLiteral("UseMerge"), QStringLiteral("NO")}});
    }
    if (auto* target = dynamic_cast<ConvertItemDelegate::ConvertWithStatus*>(delegate_.data()))
        target->convertItem(this, status);
}

void ConvertItemCellView::closeConvert()
{
    // Each request has its own interface, and a delegate implements those it wants. A missing
    // delegate, or one without this interface, makes the cast null and the request is dropped. The
    // row doesn't remove itself here; that is up to the delegate.
    if (auto* target = dynamic_cast<ConvertItemDelegate::DidRemove*>(delegate_.data())) target->convertItemDidRemove(this);
}

void ConvertItemCellView::editBtnClick()
{
    if (auto* target = dynamic_cast<ConvertItemDelegate::DidEdit*>(delegate_.data())) target->convertItemDidEdit(this);
}

void ConvertItemCellView::removeAllConvert()
{
    if (auto* target = dynamic_cast<ConvertItemDelegate::NeedRemoveAll*>(delegate_.data()))
        target->convertItemNeedRemoveAll(this);
}

void ConvertItemCellView::openFolder()
{
    // This is the source file, not the converted one. When it is missing, the user is asked
    // whether to remove the row, and a yes takes the same path as the close button.
    const QString source = convertTask_ ? convertTask_->filePath : QString();
    if (source.isEmpty() || !QFileInfo::exists(source)) {
        // The prompt may answer much later, after the row has been deleted, hence the lifetime
        // check before closeConvert.
        importErrorPrompt()(this, [this, alive = lifetime_.watch()](bool remove) {
            if (remove && !alive.expired()) closeConvert();
        });
        return;
    }
    FileManagerReveal::shared().showItem(source);
}

void ConvertItemCellView::playAction()
{
    // Plays the source as well: the path comes from the input parameters, and without one nothing
    // happens.
    if (!convertTask_ || !convertTask_->inputParams) return;
    const QString path = text(convertTask_->inputParams->filePath);
    if (path.isEmpty()) return;
    if (playOpener())
        playOpener()(path);
    else
        PlayerOpening::openFile(QUrl::fromLocalFile(path));
}

void ConvertItemCellView::addNotification()
{
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    const auto watch = [&](const char* name, std::function<void(const Notification&)> handler) {
        // No sender is given, so these two reach every row whoever posts them. The tokens are kept
        // because the destructor needs them to unregister.
        observers_.append(nc.addObserver(QString::fromLatin1(name), nullptr, nullptr, std::move(handler)));
    };
    watch(kCellHighLightedUpdateNotificationKey, [this](const Notification&) { enableMouseMove(); });
    watch(kCellHighLightedNoUpdateNotificationKey, [this](const Notification&) { disableMouseMove(); });
}

// The notifications of one task name it as their sender: the row observes only its own task's, so a post
// reaches one row however long the list is.
void ConvertItemCellView::observeTask()
{
    // The old task's observers go first, so a reused row no longer reacts to the task it showed
    // before. With no task the row ends up with none. observedTask_ is a bare pointer for
    // comparison and as the sender filter; convertTask_ is what keeps the task alive.
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    for (const NotificationToken& token : std::as_const(taskObservers_)) nc.removeObserver(token);
    taskObservers_.clear();
    observedTask_ = convertTask_.get();
    if (!observedTask_) return;
    const auto watch = [&](const char* name, std::function<void(const Notification&)> handler) {
        taskObservers_.append(nc.addObserver(QString::fromLatin1(name), observedTask_, nullptr, std::move(handler)));
    };
    // Checks the sender again at the time of the call, against the task the row holds by then. The
    // thumbnail handler does without it and compares file paths on its later turn instead.
    auto mine = [this](const Notification& n) { return convertTask_ && n.object == convertTask_.get(); };
    watch(kConvertStatusChangeNoti, [this, mine](const Notification& n) {
        if (mine(n)) refreshView();
    });
    watch(kConvertFinishNotification, [this, mine](const Notification& n) {
        if (mine(n)) convertFinish();
    });
    watch(kConvertFailedNotification, [this, mine](const Notification& n) {
        if (mine(n)) convertFailed();
    });
    watch(kConvertProgressChangeNotification, [this, mine](const Notification& n) {
        if (!mine(n)) return;
        const double p = convertTask_->progress;
        // A progress that is NaN or infinite is ignored, as it can't be rounded to a width or
        // shown as a percentage.
        if (std::isfinite(p)) setConvertProgress(p);
    });
    watch(kOutParamsSettingChangeNoti, [this, mine](const Notification& n) {
        if (mine(n)) refreshOutParamsWithCurrentTask();
    });
    watch(kFetchTaskThumbFinishNoti, [this](const Notification& n) {
        // The path is copied out now, because the notification is only a reference and the work
        // below runs after this handler has returned.
        const QString path = n.userInfo.value(QString::fromLatin1(kFetchTaskThumbFilePathKey)).toString();
        // Compared and shown on a later turn of the main queue, whatever thread posted it.
        DispatchQueue::main()->async([this, alive = lifetime_.watch(), path] {
            // By this turn the row may be deleted, empty or showing another task, so each is ruled
            // out first. An empty path is refused so that it can't match a task whose own path is
            // empty.
            if (alive.expired() || !convertTask_ || path.isEmpty() || path != convertTask_->filePath) return;
            setConvertTask(convertTask_);
        });
    });
}

void ConvertItemCellView::convertFinish()
{
    // Progress is reset before the task is shown again; the second call then reads the size of the
    // finished file and, through refreshView, applies the final state. The banner comes last
    // because it takes its name from the field just filled.
    setConvertProgress(0);
    setConvertTask(convertTask_);
    showBanner(QStringLiteral("%1 conversion finished"));
}

void ConvertItemCellView::convertFailed()
{
    // refreshView is enough here: it applies the failed state and, through layoutParts, shows the
    // reason. The banner gets only the first line of that reason.
    refreshView();
    showBanner(QStringLiteral("%1 conversion failed"),
               convertTask_ ? shortReason(failureReason(*convertTask_)) : QString());
}

void ConvertItemCellView::showBanner(const QString& format, const QString& reason)
{
    // The reason is appended after arg has filled in the name, so percent signs in an error text
    // stay as they are. The result reads like "clip.mp4 conversion failed: disk full"; without a
    // reason the colon is left out too.
    QString text = L(format).arg(videoNameField_->text());
    if (!reason.isEmpty()) text += QStringLiteral(": ") + reason;
    // The output path goes along with the text, and is empty when the task has no output settings
    // or no path in them.
    const QString output = convertTask_ && convertTask_->outputParams ? convertTask_->outputParams->filePath.value_or(QString())
                                                                      : QString();
    ConvertBannerRouter::shared().showBanner(QUserNotificationCenter::sharedUserNotificationCenter(), text, output);
}
