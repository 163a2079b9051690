/*
 * Builds the widgets of a preset editor window and keeps them in step with a PresetEditorModel,
 * which holds the rules. User input goes into the model first; syncFromModel then writes the
 * model's state back into the widgets and finishes with layoutViews, which places them. An opening
 * begins with updateWithVideoParams and ends through create, cancelCreate or a close, each of
 * which lets the model run its handlers. The window is then hidden rather than destroyed, so the
 * same widgets serve the next opening. buildViews has to run before the first sync, because the
 * sync uses labels and buttons without checking them for null.
 */
#include "presets/PresetEditorWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/ControlImages.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/QTitleBarButton.h"
#include "controls/widgets/QTitleBarView.h"
#include "controls/widgets/ScreenFit.h"
#include "presets/PresetEditorLayout.h"

using app_detail::localizedString;

namespace {

using Pop = PresetEditorPop;

// The editors' own shades beside the theme's named colours.
constexpr ThemeColor kNameFieldBorder{"#1A1A1A"};
constexpr ThemeColor kBoxLine{"#000000", 0.87};
constexpr ThemeColor kTitleText{"#FFFFFF", 0.87 * 0.7}; // white at 0.87 in a view at alpha 0.7
// The audio editor's Cancel and confirm controls take a lighter accent.
constexpr ThemeColor kAudioAccent{"#0DD4C3"};
constexpr ThemeColor kAudioAccentFaint{"#0DD4C3", 0.1};

constexpr double kTextPoints = 13;
// Index i means the same button here, in kQualityMarks, in qualityButtons_ and in the caption
// texts of buildViews: 0 is High, 1 Medium, 2 Low. Reorder them together.
constexpr int kQualityTags[3] = {PresetEditorModel::kHighQualityTag, PresetEditorModel::kMediumQualityTag,
                                 PresetEditorModel::kLowQualityTag};
constexpr PresetQualityMark kQualityMarks[3] = {PresetQualityMark::High, PresetQualityMark::Medium,
                                                PresetQualityMark::Low};

// Returns the untranslated text; callers pass it through localizedString.
const char* captionText(Pop pop)
{
    switch (pop) {
    case Pop::Format: return "Convert to";
    case Pop::VideoEncoder:
    case Pop::AudioEncoder: return "Encoder";
    case Pop::Size: return "Size";
    case Pop::FrameRate: return "FPS";
    case Pop::VideoBitRate:
    case Pop::AudioBitRate: return "Bit Rate";
    case Pop::Channels: return "Sound Track";
    case Pop::SampleRate: return "Sample Rate";
    }
    // Reached only by a value outside the enumerators, since the switch has no default.
    return "";
}

// Decides which fields syncFromModel shows and hides with the audio box. A new audio drop-down has
// to be listed here, or it stays visible without the box.
bool isAudioPop(Pop pop)
{
    return pop == Pop::AudioEncoder || pop == Pop::Channels || pop == Pop::SampleRate || pop == Pop::AudioBitRate;
}

QLabel* makeLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setFont(TextMeasurer::systemFont(kTextPoints));
    return label;
}

// The background is opaque so that the title covers the piece of box line it sits on.
QLabel* makeBoxTitle(QWidget* parent, const char* text)
{
    QLabel* label = makeLabel(parent, localizedString(text));
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; }").arg(DarkTheme::kWindowBackground.css()));
    return label;
}

QFrame* makeBoxLine(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("boxLine"));
    // The rule is bound to the object name because a style sheet also applies to child widgets,
    // and a QLabel, for one, is a QFrame too.
    frame->setStyleSheet(QStringLiteral("QFrame#boxLine { border: 1px solid %1; border-radius: 8px; background: transparent; }")
                             .arg(kBoxLine.css()));
    return frame;
}

// Accepts null, which layoutViews relies on: captions_ has no label for Format or for drop-downs
// this editor lacks.
void place(QWidget* widget, const QRectF& yUpFrame)
{
    if (widget) YUpGeometry::setFrame(*widget, yUpFrame);
}

} // namespace

PresetEditorWindow::PresetEditorWindow(PresetEditorKind kind, const PresetEditorDropDown::Factory& dropDowns,
                                       QWidget* parent)
    // Frameless: the window's title strip is its own (with close and minimise, moving the window), so the
    // window manager adds no second title.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), model_(kind)
{
    // Closing must only hide the window, because it is reused for later openings.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Focus by click but not by Tab: the window can take the focus from the name field without
    // becoming a stop in the Tab order.
    setFocusPolicy(Qt::ClickFocus);
    AccessibleControl::markAs(this, QAccessible::Dialog);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DarkTheme::kWindowBackground.color());
    setPalette(pal);
    buildViews(dropDowns);
    model_.setIsCreateMode(false);
    // Qt holds back the resize event of a hidden window until it is shown, so the first layout at
    // 658 by 641 comes from the sync below.
    resize(658, 641);
    syncFromModel();
}

PresetEditorWindow::~PresetEditorWindow() = default;

void PresetEditorWindow::buildViews(const PresetEditorDropDown::Factory& dropDowns)
{
    titleBar_ = new QTitleBarView(this, QSize(658, int(PresetEditorLayout::kTitleBarHeight)));
    titleBar_->zoomButton()->hide(); // the editor keeps the size its page gives it
    titleLbl_ = makeLabel(titleBar_, QString());
    titleLbl_->setAlignment(Qt::AlignCenter);
    titleLbl_->setAttribute(Qt::WA_TransparentForMouseEvents); // a press on the title moves the window
    titleLbl_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(kTitleText.css()));

    typeTitleField_ = makeLabel(this, localizedString(captionText(Pop::Format)));
    nameTitleLabel_ = makeLabel(this, localizedString("File Name"));
    nameFieldBGView_ = new QFrame(this);
    nameFieldBGView_->setObjectName(QStringLiteral("nameFieldBG"));
    nameFieldBGView_->setStyleSheet(
        QStringLiteral("QFrame#nameFieldBG { background-color: %1; border: 1px solid %2; border-radius: 4px; }")
            .arg(DarkTheme::kPositionField.css(), kNameFieldBorder.css()));
    nameField_ = new QLineEdit(nameFieldBGView_);
    nameField_->setFont(TextMeasurer::systemFont(kTextPoints));
    nameField_->setFrame(false);
    nameField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; }"));
    // This layout sizes nameField_ inside its frame, so layoutViews places only the frame.
    auto* nameLayout = new QHBoxLayout(nameFieldBGView_);
    nameLayout->setContentsMargins(8, 0, 8, 0);
    nameLayout->addWidget(nameField_);
    // textEdited fires for typing but not for setText, so the text written by syncFromModel does
    // not come back into the model.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setNameFieldText(text); });

    qualitylineView_ = makeBoxLine(this);
    videolineView_ = makeBoxLine(this);
    audiolineView_ = makeBoxLine(this);
    qualityTitleLabel_ = makeBoxTitle(this, "Quality");
    videoTitleLabel_ = makeBoxTitle(this, "Video");
    audioTitleLabel_ = makeBoxTitle(this, "Audio");
    const char* qualityTexts[3] = {"High", "Medium", "Low"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIconSize(QSize(16, 16));
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        // Captured by value, as the handler runs long after the loop has ended.
        const int tag = kQualityTags[i];
        connect(button, &QToolButton::clicked, this, [this, tag] { selectQuality(tag); });
        qualityButtons_[i] = button;
        qualityCaptions_[i] = makeLabel(this, localizedString(qualityTexts[i]));
        AccessibleControl::markAsRadioButton(button, qualityCaptions_[i]->text());
    }

    for (int i = 0; i < kPresetEditorPopCount; ++i) {
        const Pop pop = static_cast<Pop>(i);
        // Skipped entries stay null in pops_, and so does every entry when the factory is empty;
        // later code therefore checks before using a field. The cast above relies on the
        // enumerators running from 0 to 8, so 6 is Channels.
        if (!model_.hasPop(pop) || !dropDowns) continue;
        pops_[i] = dropDowns(this);
        pops_[i]->setLeftAlignment();
        // The handler holds the window through its Qt parent: the field dies with the window.
        pops_[i]->setHander([this, pop](quint64 index) {
            model_.choose(pop, static_cast<qint64>(index));
            // A pick can change more than its own field, as a format choice also sets the name
            // text, so the whole window is synced.
            syncFromModel();
        });
        // The caption of Format is typeTitleField_, made above, so its slot in captions_ stays
        // null.
        if (pop != Pop::Format) captions_[i] = makeLabel(this, localizedString(captionText(pop)));
    }

    const bool audioEditor = model_.kind() == PresetEditorKind::Audio;
    const ThemeColor faint = audioEditor ? kAudioAccentFaint : DarkTheme::kSecondaryArea;
    const ThemeColor border = audioEditor ? kAudioAccent : DarkTheme::kSecondaryAreaBorder;
    const ThemeColor accent = audioEditor ? kAudioAccent : DarkTheme::kAccent;
    seplineView_ = new QFrame(this);
    seplineView_->setObjectName(QStringLiteral("sepline"));
    seplineView_->setStyleSheet(QStringLiteral("QFrame#sepline { background-color: %1; }").arg(kBoxLine.css()));
    cancelCreateView_ = new QPushButton(this);
    cancelCreateView_->setFont(TextMeasurer::systemFont(kTextPoints));
    cancelCreateView_->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; border-radius: 4px; color: %3; padding: 0px; }")
            .arg(faint.css(), border.css(), DarkTheme::kText.css()));
    createView_ = new QPushButton(this);
    createView_->setFont(TextMeasurer::systemFont(kTextPoints));
    createView_->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 4px; color: %2; padding: 0px; }")
            .arg(accent.css(), DarkTheme::kText.css()));
    connect(cancelCreateView_, &QPushButton::clicked, this, &PresetEditorWindow::cancelCreate);
    connect(createView_, &QPushButton::clicked, this, &PresetEditorWindow::create);

    // Box titles sit on their frames' top borders.
    for (QLabel* title : {qualityTitleLabel_, videoTitleLabel_, audioTitleLabel_}) title->raise();
    // Hiding once is enough: syncFromModel changes the visibility of the audio box and its title
    // but does not touch these two.
    if (audioEditor) {
        videolineView_->hide();
        videoTitleLabel_->hide();
    }
}

// --- Opening

void PresetEditorWindow::updateWithVideoParams(const std::shared_ptr<VideoParams>& params)
{
    // The reset comes first because syncPop compares the model with what the fields hold. A reset
    // after the sync could leave them out of step with the model.
    resetAllPopView();
    model_.updateWithVideoParams(params);
    syncFromModel();
    // No control keeps the keyboard focus.
    setFocus(Qt::OtherFocusReason);
}

void PresetEditorWindow::setIsCreateMode(bool isCreateMode)
{
    model_.setIsCreateMode(isCreateMode);
    syncFromModel();
}

void PresetEditorWindow::center()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // frameGeometry and move both count from the outer frame, so the two agree. With an available
    // area of 1920 by 1080 at the origin, a 658 by 641 frame lands at (631, 219).
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
    ScreenFit::keepInside(*this); // a screen smaller than the window: its top stays reachable
}

void PresetEditorWindow::resetAllPopView()
{
    for (Pop pop : {Pop::Format, Pop::VideoEncoder, Pop::Size, Pop::VideoBitRate, Pop::FrameRate, Pop::AudioEncoder,
                    Pop::Channels, Pop::AudioBitRate, Pop::SampleRate})
        if (PresetEditorDropDown* field = popView(pop)) field->reset();
}

// --- Actions

void PresetEditorWindow::selectQuality(int tag)
{
    model_.selectQuality(tag);
    syncFromModel();
}

void PresetEditorWindow::create()
{
    // Takes the text straight from the field, so the model's name text and the saved name are the
    // same string.
    model_.setNameFieldText(nameField_->text());
    model_.create(nameField_->text());
    // The model's handlers have already run by now, while the window was still shown. hide() sends
    // no close event, so windowShouldClose does not run as well.
    hide();
}

void PresetEditorWindow::cancelCreate()
{
    model_.cancelCreate();
    hide();
}

// Runs the dismiss handler before the window disappears. Accepting the event lets Qt hide the
// window, and with WA_DeleteOnClose off the object survives.
void PresetEditorWindow::closeEvent(QCloseEvent* event)
{
    // Only a shown window ends an opening; a hidden one was ended already.
    if (isVisible()) model_.windowShouldClose();
    resetAllPopView();
    event->accept();
}

void PresetEditorWindow::keyPressEvent(QKeyEvent* event)
{
    // Key presses arrive here when the window has the focus or the focused child left them
    // unhandled. Escape with a modifier goes on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelCreate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PresetEditorWindow::mousePressEvent(QMouseEvent* event)
{
    // A click on the background ends editing of the name field; it goes no further.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void PresetEditorWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Most children are placed by hand, not by a Qt layout, so each new size needs a fresh
    // computation.
    layoutViews();
}

// --- Views from the model

QToolButton* PresetEditorWindow::qualityButton(int tag) const
{
    for (int i = 0; i < 3; ++i)
        if (kQualityTags[i] == tag) return qualityButtons_[i];
    // An unknown tag gives null, so callers have to check.
    return nullptr;
}

// Null when this editor lacks the drop-down. pops_ keeps ownership of the result.
PresetEditorDropDown* PresetEditorWindow::popView(PresetEditorPop pop) const
{
    return pops_[static_cast<int>(pop)].get();
}

void PresetEditorWindow::syncPop(PresetEditorPop pop)
{
    PresetEditorDropDown* field = popView(pop);
    if (!field) return;
    // Only what changed is handed on: a field rebuilds its menu at each change, and this runs from inside
    // a field's own pick.
    const PresetEditorChoice& choice = model_.choice(pop);
    // A negative position becomes 0. Cast without the clamp, -1 would turn into
    // 18446744073709551615, a position past the end.
    const quint64 index = static_cast<quint64>(std::max<qint64>(choice.indexOfSelected, 0));
    const bool placeholderChanged = field->placeHoldString() != choice.placeholder;
    if (placeholderChanged) field->setPlaceHoldString(choice.placeholder);
    // The flag is kept because new entries force the index to be sent again even if its number is
    // unchanged: when A, B become C, D, index 1 means D and no longer B.
    const bool itemsChanged = field->items() != choice.items;
    if (itemsChanged) field->setItems(choice.items);
    // A position past the end shows an empty title.
    if (itemsChanged || placeholderChanged || field->indexOfSelected() != index) field->setIndexOfSelected(index);
}

void PresetEditorWindow::syncFromModel()
{
    const QString title = model_.titleText();
    titleLbl_->setText(title);
    setWindowTitle(title);
    cancelCreateView_->setText(model_.cancelText());
    createView_->setText(model_.confirmText());
    // setText moves the cursor to the end and drops the selection and undo history, so it is
    // called only for a real difference.
    if (nameField_->text() != model_.nameFieldText()) nameField_->setText(model_.nameFieldText());

    const bool formatRow = model_.formatRowVisible();
    typeTitleField_->setVisible(formatRow);
    if (PresetEditorDropDown* format = popView(Pop::Format)) format->widget()->setVisible(formatRow);
    const bool audio = model_.audioBoxVisible();
    audiolineView_->setVisible(audio);
    audioTitleLabel_->setVisible(audio);
    for (int i = 0; i < kPresetEditorPopCount; ++i) {
        const Pop pop = static_cast<Pop>(i);
        // Video fields are left alone here; only the audio ones follow the box.
        if (!isAudioPop(pop)) continue;
        if (captions_[i]) captions_[i]->setVisible(audio);
        if (pops_[i]) pops_[i]->widget()->setVisible(audio);
    }

    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < 3; ++i) {
        // With PresetQualityMark::None no entry matches, and all three buttons get the unselected
        // image.
        const bool selected = model_.qualityMark() == kQualityMarks[i];
        const QString image = QString::fromLatin1(selected ? "convert_ic_type_select" : "convert_ic_type_unselected");
        QIcon icon = ControlImages::icon(image);
        // Falls back to a pixmap fetched for this window's pixel ratio when no icon is found.
        if (icon.isNull()) icon = QIcon(ControlImages::pixmap(image, ratio));
        qualityButtons_[i]->setIcon(icon);
        // The image shows the selection only to the eye; this passes the same state to assistive
        // technology.
        AccessibleControl::setChecked(qualityButtons_[i], selected);
    }
    for (int i = 0; i < kPresetEditorPopCount; ++i) syncPop(static_cast<Pop>(i));
    // Needed even at an unchanged size, because the geometry depends on the model: the name row's
    // top is 76 in create mode and 40 in edit mode, and the video box's bottom is 202 with the
    // audio box and 43 without.
    layoutViews();
}

void PresetEditorWindow::layoutViews()
{
    // Has to be the font makeLabel sets, or the measured widths would not fit the painted titles.
    const QFont font = TextMeasurer::systemFont(kTextPoints);
    const TextMeasurer& measure = TextMeasurer::shared();
    // The order is quality, video, audio, and compute receives the widths by position.
    const double titles[3] = {measure.size(qualityTitleLabel_->text(), font).width(),
                              measure.size(videoTitleLabel_->text(), font).width(),
                              measure.size(audioTitleLabel_->text(), font).width()};
    const PresetEditorLayout l = PresetEditorLayout::compute(model_, width(), height(), titles);
    place(titleBar_, l.titleBar);
    // The label is a child of the title bar, so its rectangle counts from there. The layout
    // supplies x, width and height, while y is fixed at 1.
    titleLbl_->setGeometry(YUpGeometry::toQtRect(QRectF(l.titleLbl.x(), 1, l.titleLbl.width(), l.titleLbl.height())));
    place(typeTitleField_, l.typeTitleField);
    if (PresetEditorDropDown* format = popView(Pop::Format)) place(format->widget(), l.typePopView);
    place(nameTitleLabel_, l.nameTitleLabel);
    place(nameFieldBGView_, l.nameFieldBGView);
    place(qualitylineView_, l.qualitylineView);
    place(qualityTitleLabel_, l.qualityTitleLabel);
    for (int i = 0; i < 3; ++i) {
        place(qualityButtons_[i], l.qualityButtons[i]);
        place(qualityCaptions_[i], l.qualityCaptions[i]);
    }
    place(videolineView_, l.videolineView);
    place(videoTitleLabel_, l.videoTitleLabel);
    place(audiolineView_, l.audiolineView);
    place(audioTitleLabel_, l.audioTitleLabel);
    for (const PresetEditorLayout::Field& f : l.fields) {
        const int i = static_cast<int>(f.pop);
        place(captions_[i], f.caption);
        // place() accepts a null widget, but the drop-down itself must be checked first because
        // widget() is called on it.
        if (pops_[i]) place(pops_[i]->widget(), f.popView);
    }
    place(seplineView_, l.seplineView);
    place(cancelCreateView_, l.cancelCreateView);
    place(createView_, l.createView);
}
