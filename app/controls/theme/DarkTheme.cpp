/*
 * Applies one set of theme colours to the whole application in two forms: a palette, which carries
 * the text colours, and a style sheet, which carries grounds, borders and selections. Both draw on
 * the same ThemeColor constants, each parsed from its hex text when asked for, so a changed
 * constant reaches both the next time they are built. install() puts them in place over the Fusion
 * style together with the default font; widgets get the result through QApplication and need no
 * call of their own.
 */
#include "controls/theme/DarkTheme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/NSColorHexString.h"

QColor ThemeColor::color() const
{
    QVResult<QColor> c = NSColorHexString::colorWithHexString(QString::fromLatin1(hex), alpha);
    // A constant with bad hex text stops a debug build here. Where Q_ASSERT is compiled out, the
    // colour becomes fully transparent instead, so the mistake shows as a missing ground or text.
    Q_ASSERT(c.ok());
    return c ? c.value() : QColor(0, 0, 0, 0);
}

QString ThemeColor::css() const
{
    // Goes through color(), so the sheet and the palette get the same parsed value, alpha
    // included.
    return NSColorHexString::styleSheetColor(color());
}

QPalette DarkTheme::palette()
{
    QPalette p;
    const QColor text = kText.color();
    const QColor dimText = kSecondaryText.color();
    // setColor with a group changes that group alone, so each role is set three times; a role left
    // out of one group would keep the default palette's colour there. Only WindowText, Text and
    // ButtonText differ between groups, turning dim when disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, kWindowBackground.color());
        p.setColor(group, QPalette::WindowText, disabled ? dimText : text);
        // The same colour as the sheet's %2, so a field drawn from the palette matches one drawn
        // from the sheet.
        p.setColor(group, QPalette::Base, kDropDownBox.color());
        p.setColor(group, QPalette::AlternateBase, kPopoverBackground.color());
        p.setColor(group, QPalette::Text, disabled ? dimText : text);
        p.setColor(group, QPalette::PlaceholderText, dimText);
        p.setColor(group, QPalette::Button, kPopoverBackground.color());
        p.setColor(group, QPalette::ButtonText, disabled ? dimText : text);
        p.setColor(group, QPalette::BrightText, text);
        // Matches the sheet's selection colour for text fields (%5). Item views select with %6 in
        // the sheet, so changing this role alone does not change their rows.
        p.setColor(group, QPalette::Highlight, kRowHover.color());
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::ToolTipBase, kPopoverBackground.color());
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, kAccent.color());
        p.setColor(group, QPalette::LinkVisited, kAccent.color());
        // Fusion's bevels: lighter and darker steps of the window colour.
        p.setColor(group, QPalette::Light, kPopoverBackground.color().lighter(130));
        p.setColor(group, QPalette::Midlight, kPopoverBackground.color());
        // The factors are percentages: darker(130) divides the colour's HSV value by 1.3 and
        // darker(150) by 1.5, so a value of 150 becomes 115 and 100. lighter(130) multiplies it by
        // 1.3.
        p.setColor(group, QPalette::Mid, kWindowBackground.color().darker(130));
        p.setColor(group, QPalette::Dark, kDropDownBox.color().darker(150));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 160));
    }
    return p;
}

QString DarkTheme::styleSheet()
{
    // Text colours are the palette's alone: a `color` in the sheet would override the palette every control sets
    // for its own secondary or coloured text. The sheet gives grounds, borders and selections.
    // %1 window, %2 field, %3 field border, %4 popover, %5 hover, %6 selected, %7 knob, %8 knob hover,
    // %9 frame line, %10 accent. A message box is wide enough for its title and a question on one or two lines
    // (it would shrink to its buttons and cut the title the window manager draws).
    static const char* const kSheet = R"(
QMainWindow, QDialog { background-color: %1; }
QToolTip { background-color: %4; border: 1px solid %9; padding: 3px; }
QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
  background-color: %2; border: 1px solid %3; border-radius: 3px; padding: 2px 4px;
  selection-background-color: %5; }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus { border-color: %10; }
QComboBox QAbstractItemView { background-color: %4; border: 1px solid %9; selection-background-color: %5; }
QPushButton { background-color: %4; border: 1px solid %9; border-radius: 4px; padding: 4px 12px; }
QPushButton:hover { background-color: %5; }
QPushButton:pressed { background-color: %10; }
QPushButton:focus { border-color: %10; }
QMenu { background-color: %4; border: 1px solid %9; }
QMenu::item:selected { background-color: %5; }
QScrollArea, QAbstractScrollArea { background-color: %1; border: none; }
QScrollArea > QWidget > QWidget { background-color: transparent; }
QScrollBar:vertical { background: %4; width: 10px; margin: 0; border: none; }
QScrollBar:horizontal { background: %4; height: 10px; margin: 0; border: none; }
QScrollBar::handle { background: %7; border-radius: 3px; margin: 2px; }
QScrollBar::handle:hover { background: %8; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QTableView, QListView, QTreeView {
  background-color: %1; alternate-background-color: %4; gridline-color: %9; border: none;
  selection-background-color: %6; outline: 0; }
QTableView::item:hover, QListView::item:hover, QTreeView::item:hover { background-color: %5; }
QTableView::item:selected, QListView::item:selected, QTreeView::item:selected { background-color: %6; }
QHeaderView { background-color: %4; border: none; }
QHeaderView::section { background-color: %4; border: none; border-right: 1px solid %9; padding: 3px 6px; }
QTableCornerButton::section { background-color: %4; border: none; }
QTabBar::tab { background-color: %4; padding: 4px 12px; border: none; }
QTabBar::tab:selected { background-color: %5; }
QCheckBox, QRadioButton, QLabel { background: transparent; }
QProgressBar { background-color: %2; border: 1px solid %3; border-radius: 3px; text-align: center; }
QProgressBar::chunk { background-color: %10; border-radius: 2px; }
QMessageBox QLabel#qt_msgbox_label { min-width: 340px; }
)";
    // The arguments follow the numbering listed above, so a colour must keep its place. The first
    // call fills %1 to %9 in one pass; Qt reads %10 as a two-digit mark, not as %1 and a zero, and
    // leaves it for the second call, where it is the lowest mark remaining.
    return QString::fromLatin1(kSheet)
        .arg(kWindowBackground.css(), kDropDownBox.css(), kDropDownBorder.css(), kPopoverBackground.css(),
             kRowHover.css(), kRowSelected.css(), kScrollKnob.css(), kScrollKnobHover.css(), kFrameLine.css())
        .arg(kAccent.css());
}

void DarkTheme::install(QApplication& app)
{
    // The style goes in before the palette because setStyle can bring in the style's own standard
    // palette, which the next call then overrides. QApplication takes ownership of the style; if
    // Fusion cannot be created, the current style stays and the rest still applies.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setPalette(palette());
    // Widgets without a font of their own use the system font's stand-in, the face the controls measure with.
    QApplication::setFont(TextMeasurer::systemFont(kSystemFontPoints));
    // Qt lays the sheet over the application style, so Fusion, with the palette set above, still
    // draws what no rule covers.
    app.setStyleSheet(styleSheet());
}
