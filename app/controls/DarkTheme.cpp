/*
 * Turns the ThemeColor constants into the look of the whole application. color() parses a
 * constant's hex text and alpha, and css() writes the same colour in style-sheet form. palette()
 * hands the colours to widgets drawn from palette roles, while styleSheet() puts them into rules
 * for the widget classes it names. install() applies style, palette, font and sheet in that order,
 * so a changed constant reaches both routes.
 */
#include "controls/DarkTheme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "controls/NSColorHexString.h"
#include "controls/TextMeasurer.h"

// Hex text that does not parse stops a debug build at the assertion; with assertions compiled out
// it gives fully transparent black, so the colour vanishes and the program goes on.
QColor ThemeColor::color() const
{
    QVResult<QColor> c = NSColorHexString::colorWithHexString(QString::fromLatin1(hex), alpha);
    Q_ASSERT(c.ok());
    return c ? c.value() : QColor(0, 0, 0, 0);
}

// Goes through color(), so sheet and palette agree on a constant, even on the fallback for text
// that does not parse.
QString ThemeColor::css() const
{
    return NSColorHexString::styleSheetColor(color());
}

// Fills the three colour groups alike except for window, field and button text, which turn to the
// secondary colour when disabled. Roles not set here are left to Qt's defaults.
QPalette DarkTheme::palette()
{
    QPalette p;
    const QColor text = kText.color();
    const QColor dimText = kSecondaryText.color();
    // Active and Inactive get equal colours, so a window keeps its look when it loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, kWindowBackground.color());
        p.setColor(group, QPalette::WindowText, disabled ? dimText : text);
        p.setColor(group, QPalette::Base, kDropDownBox.color());
        p.setColor(group, QPalette::AlternateBase, kPopoverBackground.color());
        p.setColor(group, QPalette::Text, disabled ? dimText : text);
        p.setColor(group, QPalette::PlaceholderText, dimText);
        p.setColor(group, QPalette::Button, kPopoverBackground.color());
        p.setColor(group, QPalette::ButtonText, disabled ? dimText : text);
        p.setColor(group, QPalette::BrightText, text);
        // The hover colour doubles as the selection behind text, like selection-background-color
        // for the input fields in the sheet; selected table rows get kRowSelected there instead.
        p.setColor(group, QPalette::Highlight, kRowHover.color());
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::ToolTipBase, kPopoverBackground.color());
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, kAccent.color());
        p.setColor(group, QPalette::LinkVisited, kAccent.color());
        // Fusion's bevels: lighter and darker steps of the window colour.
        p.setColor(group, QPalette::Light, kPopoverBackground.color().lighter(130));
        p.setColor(group, QPalette::Midlight, kPopoverBackground.color());
        // darker(130) divides the colour's HSV value by 1.3, so a value of 130 becomes 100;
        // lighter(130) multiplies by the same factor.
        p.setColor(group, QPalette::Mid, kWindowBackground.color().darker(130));
        p.setColor(group, QPalette::Dark, kDropDownBox.color().darker(150));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 160));
    }
    return p;
}

QString DarkTheme::styleSheet()
{
    // %1 window, %2 text, %3 field, %4 field border, %5 popover, %6 hover, %7 selected, %8 knob, %9 knob hover,
    // %10 frame line, %11 accent, %12 secondary text.
    static const char* const kSheet = R"(
QWidget { color: %2; }
QMainWindow, QDialog { background-color: %1; }
QToolTip { background-color: %5; color: %2; border: 1px solid %10; padding: 3px; }
QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
  background-color: %3; color: %2; border: 1px solid %4; border-radius: 3px; padding: 2px 4px;
  selection-background-color: %6; selection-color: %2; }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus { border-color: %11; }
QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QComboBox:disabled { color: %12; }
QComboBox QAbstractItemView { background-color: %5; border: 1px solid %10; selection-background-color: %6; }
QPushButton { background-color: %5; color: %2; border: 1px solid %10; border-radius: 4px; padding: 4px 12px; }
QPushButton:hover { background-color: %6; }
QPushButton:pressed { background-color: %11; }
QPushButton:disabled { color: %12; }
QMenu { background-color: %5; color: %2; border: 1px solid %10; }
QMenu::item:selected { background-color: %6; }
QScrollArea, QAbstractScrollArea { background-color: %1; border: none; }
QScrollArea > QWidget > QWidget { background-color: transparent; }
QScrollBar:vertical { background: %5; width: 10px; margin: 0; border: none; }
QScrollBar:horizontal { background: %5; height: 10px; margin: 0; border: none; }
QScrollBar::handle { background: %8; border-radius: 3px; margin: 2px; }
QScrollBar::handle:hover { background: %9; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QTableView, QListView, QTreeView {
  background-color: %1; alternate-background-color: %5; color: %2; gridline-color: %10; border: none;
  selection-background-color: %7; selection-color: %2; outline: 0; }
QTableView::item:hover, QListView::item:hover, QTreeView::item:hover { background-color: %6; }
QTableView::item:selected, QListView::item:selected, QTreeView::item:selected { background-color: %7; }
QHeaderView { background-color: %5; border: none; }
QHeaderView::section { background-color: %5; color: %2; border: none; border-right: 1px solid %10; padding: 3px 6px; }
QTableCornerButton::section { background-color: %5; border: none; }
QTabBar::tab { background-color: %5; color: %2; padding: 4px 12px; border: none; }
QTabBar::tab:selected { background-color: %6; }
QCheckBox, QRadioButton, QLabel { background: transparent; }
QProgressBar { background-color: %3; border: 1px solid %4; border-radius: 3px; color: %2; text-align: center; }
QProgressBar::chunk { background-color: %11; border-radius: 2px; }
)";
    // Strings are matched to the markers present in ascending order: nine fill %1 to %9, then %10
    // to %12 are the lowest left and take the second call's three. Two-digit markers are read
    // whole, so %1 does not eat into %10. Removing the last use of a marker from the sheet would
    // shift the colours after it.
    return QString::fromLatin1(kSheet)
        .arg(kWindowBackground.css(), kText.css(), kDropDownBox.css(), kDropDownBorder.css(),
             kPopoverBackground.css(), kRowHover.css(), kRowSelected.css(), kScrollKnob.css(), kScrollKnobHover.css())
        .arg(kFrameLine.css(), kAccent.css(), kSecondaryText.css());
}

void DarkTheme::install(QApplication& app)
{
    // create() returns null when the style is not available, and the current style then stays.
    // QApplication takes ownership of the new one.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    // Follows the style because switching styles may bring in that style's own palette.
    QApplication::setPalette(palette());
    // Widgets without a font of their own use the system font's stand-in, the face the controls measure with.
    QApplication::setFont(TextMeasurer::systemFont(kSystemFontPoints));
    // Where a rule and a palette role both colour a widget, the rule wins.
    app.setStyleSheet(styleSheet());
}
