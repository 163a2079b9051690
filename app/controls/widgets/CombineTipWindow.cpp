/*
 * Shows a window-modal tip with two coloured buttons, one to cancel and one to change the format.
 * Both buttons end in close(), which also deletes the window, and the format button first runs the
 * caller's block. Sizes come from resizeEvent(), which places the buttons from the bottom right
 * corner and gives the tip the space above them.
 */
#include "controls/widgets/CombineTipWindow.h"

#include <mutex>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/DarkTheme.h"

namespace {

std::mutex& loadLock()
{
    // A function-local static is built on first use, and the language makes that thread-safe.
    static std::mutex lock;
    return lock;
}

using app_detail::localized;

QLabel* areaLabel(QPushButton* area, const QString& text)
{
    // The button owns its label. Because the label ignores the mouse, a click on the text still
    // counts as a click on the button.
    auto* label = new QLabel(text, area);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFont(TextMeasurer::systemFont(13));
    return label;
}

constexpr int kTipLines = 3;
constexpr int kLineSpacing = 5;

} // namespace

CombineTipWindow* CombineTipWindow::create(QWidget* parent)
{
    // Held only while the window is built; it does not guard later use.
    std::scoped_lock lock(loadLock());
    return new CombineTipWindow(parent);
}

QString CombineTipWindow::tipText()
{
    return localized("The target file formats are different. Please make sure the target format is the same. When "
                     "you change one format, all videos format will change automatically.");
}

CombineTipWindow::CombineTipWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent() runs
    // once the labels and buttons below exist.
    resize(kSize);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, DarkTheme::kWindowBackground.color());
    setPalette(p);

    tipLabel_ = new QLabel(this);
    tipLabel_->setFont(TextMeasurer::systemFont(13));
    tipLabel_->setWordWrap(true);
    // Rich text is needed for the line distance. The tip is therefore escaped, so that a "<" or
    // "&" in a translation shows as written.
    tipLabel_->setTextFormat(Qt::RichText);
    // Line spacing 5 between lines, at most three lines.
    tipLabel_->setText(QStringLiteral("<div style=\"-qt-line-height-type: line-distance; line-height: %1px;\">%2</div>")
                           .arg(kLineSpacing)
                           .arg(tipText().toHtmlEscaped()));
    const QFontMetricsF fm(tipLabel_->font());
    // With a font line spacing of 16 the limit is 3 * (16 + 5) = 63 pixels.
    tipLabel_->setMaximumHeight(static_cast<int>(std::ceil(kTipLines * (fm.lineSpacing() + kLineSpacing))));

    changeFormatView_ = new QPushButton(this);
    changeFormatView_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 4px; }")
                                         .arg(DarkTheme::kAccent.css()));
    changeFormatLabel_ = areaLabel(changeFormatView_, localized("Format"));
    cancelView_ = new QPushButton(this);
    cancelView_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; "
                                              "border-radius: 4px; }")
                                   .arg(DarkTheme::kSecondaryArea.css(), DarkTheme::kSecondaryAreaBorder.css()));
    cancelLabel_ = areaLabel(cancelView_, localized("Cancel"));
    QObject::connect(cancelView_, &QPushButton::clicked, this, [this] { cancelAction(); });
    QObject::connect(changeFormatView_, &QPushButton::clicked, this, [this] { changeFormatAction(); });
}

void CombineTipWindow::cancelAction()
{
    close();
}

void CombineTipWindow::changeFormatAction()
{
    // Runs a copy, so a block that sets a new block does not destroy the function being executed.
    // Without a block the window just closes.
    std::function<void()> block = selectParamaBlock_;
    if (block) block();
    close();
}

void CombineTipWindow::setSystemCloseMiniaturiazeAndZoomButtonsHide(bool hide)
{
    // Read before the flag changes, because changing window flags hides a visible window; it is
    // then shown again. A window not yet shown stays hidden.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowMinMaxButtonsHint, !hide);
    if (visible) show();
}

void CombineTipWindow::resizeEvent(QResizeEvent*)
{
    const int h = 32;
    const int y = height() - 20 - h;
    // The tip ends at least 8 pixels above the buttons. At 512 by 163, y is 111, so the tip gets
    // at most 85 pixels, the format button starts at 372 and the cancel button at 246.
    tipLabel_->setGeometry(30, 18, width() - 60, std::min(tipLabel_->maximumHeight(), y - 18 - 8));
    changeFormatView_->setGeometry(width() - 30 - 110, y, 110, h);
    cancelView_->setGeometry(width() - 30 - 110 - 16 - 110, y, 110, h);
    // The labels copy their buttons' rectangles, so this must follow the two lines that size the
    // buttons.
    changeFormatLabel_->setGeometry(changeFormatView_->rect());
    cancelLabel_->setGeometry(cancelView_->rect());
}
