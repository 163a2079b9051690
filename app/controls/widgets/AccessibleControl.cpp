/*
 * Makes plain painted widgets readable by screen readers and usable from the keyboard. The mark
 * functions store role and state as dynamic properties on the widget, and these are the shared
 * state: kitFactory reads the role to build the accessible interface, and one application-wide
 * event filter reads the same properties to decide what Space, Return, the arrows, Tab and Escape
 * do. Activating a marked widget ends in press, which clicks a button or sends a mouse press and
 * release. The filter also names unnamed widgets when they are shown and moves the focus frame.
 * Marking alone serves the reader; the keyboard part needs install first.
 */
#include "controls/widgets/AccessibleControl.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include "controls/theme/DarkTheme.h"

namespace {

// These keys name dynamic properties, so any QWidget can carry the marks without a subclass. A
// property that was not set reads as an invalid QVariant, which turns into false, 0 or a null
// pointer, and the code below relies on that as the default.
constexpr char kRoleProperty[] = "quellixAccessibleRole";
constexpr char kSelectedProperty[] = "quellixAccessibleSelected";
constexpr char kCheckedProperty[] = "quellixAccessibleChecked";
constexpr char kExpandedProperty[] = "quellixAccessibleExpanded";
constexpr char kCaptionProperty[] = "quellixAccessibleCaption";
constexpr char kEscapeProperty[] = "quellixCloseOnEscape";
constexpr char kScopeProperty[] = "quellixFocusScope";
constexpr char kReturnFocusProperty[] = "quellixReturnFocus";
constexpr char kDefaultButtonProperty[] = "quellixDefaultButton";
constexpr char kStopPerItemProperty[] = "quellixStopPerItem";
constexpr char kValueProperty[] = "quellixAccessibleValue";
constexpr char kMinimumProperty[] = "quellixAccessibleMinimum";
constexpr char kMaximumProperty[] = "quellixAccessibleMaximum";

// A null object and an unmarked one both answer NoRole, so callers can pass the result of a failed
// cast or a missing parent.
QAccessible::Role markedRole(const QObject* object)
{
    const QVariant role = object ? object->property(kRoleProperty) : QVariant();
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessible::NoRole;
}

// The roles that Space or Return activates and for which a reader is offered a press or toggle
// action. A role added here also gets a Tab focus policy at polish.
bool isPressable(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::PageTab:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

QLabel* captionOf(const QWidget* widget)
{
    return qobject_cast<QLabel*>(widget->property(kCaptionProperty).value<QObject*>());
}

// The name a marked widget reads as when it has no accessible name of its own.
QString derivedName(const QWidget* widget)
{
    // The caption of a combo box shows its current value, so it is kept out of the derived name;
    // for other roles the caption is the label that describes the widget.
    if (QLabel* caption = captionOf(widget); caption && markedRole(widget) != QAccessible::ComboBox)
        return caption->text().trimmed();
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().trimmed().isEmpty())
        return label->text().trimmed();
    QStringList texts;
    // isHidden is true only for a label that is itself hidden, so labels of a window that is not
    // on screen yet still count. isVisible would drop them.
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (!label->isHidden() && !label->text().trimmed().isEmpty()) texts << label->text().trimmed();
    if (!texts.isEmpty()) return texts.join(QLatin1Char(' '));
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        return button->text();
    return widget->toolTip();
}

// The kit's controls drawn from plain widgets: the role they were marked with, a name, their state and a press.
class AccessibleKitWidget : public QAccessibleWidget {
public:
    // The role is fixed when the interface is built, which is why mark discards an interface that
    // was made with another role.
    AccessibleKitWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override
    {
        // The name is looked up from the most to the least explicit source: the accessible name, a
        // window's title, a combo box's caption, then derivedName. Captions are read at query
        // time, so a changed label text is heard without marking the widget again.
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
            if (widget()->isWindow() && !widget()->windowTitle().isEmpty()) return widget()->windowTitle();
            if (role() == QAccessible::ComboBox) {
                if (QLabel* caption = captionOf(widget())) return caption->text().trimmed();
            }
            return derivedName(widget());
        }
        if (t == QAccessible::Value && role() == QAccessible::ComboBox) {
            if (QLabel* caption = captionOf(widget())) return caption->text().trimmed();
        }
        return QAccessibleWidget::text(t);
    }

    // Adds the role's flags to those QAccessibleWidget works out, reading the properties on each
    // query. setSelected, setChecked and setExpanded therefore only store a value and announce the
    // change.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        switch (role()) {
        case QAccessible::PageTab:
        case QAccessible::ListItem:
            s.selectable = true;
            s.selected = widget()->property(kSelectedProperty).toBool();
            break;
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
            s.checkable = true;
            s.checked = widget()->property(kCheckedProperty).toBool();
            break;
        // A menu item's tick lives in the selected property, so it is setSelected and not
        // setChecked that turns it on.
        case QAccessible::MenuItem:
            s.checkable = true;
            s.checked = widget()->property(kSelectedProperty).toBool();
            break;
        case QAccessible::ComboBox:
            s.hasPopup = true;
            s.expandable = true;
            s.expanded = widget()->property(kExpandedProperty).toBool();
            s.collapsed = !s.expanded;
            break;
        default:
            break;
        }
        return s;
    }

    QStringList actionNames() const override
    {
        if (!isPressable(role())) return QAccessibleWidget::actionNames();
        return {role() == QAccessible::CheckBox ? toggleAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        // Either action name is accepted for a pressable role, although actionNames offers just
        // one of them. A disabled widget falls through to the base class.
        if (isPressable(role()) && (name == pressAction() || name == toggleAction()) && widget()->isEnabled())
            AccessibleControl::press(widget());
        else
            QAccessibleWidget::doAction(name);
    }
};

// A slider drawn by its owner: its value and range as the owner last told them.
class AccessibleKitSlider : public AccessibleKitWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleKitSlider(QWidget* widget) : AccessibleKitWidget(widget, QAccessible::Slider) {}

    // The cast to QAccessibleValueInterface matters because the class has two bases: the void
    // pointer has to hold the address of that base, not of the whole object.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return AccessibleKitWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return widget()->property(kValueProperty).toDouble(); }
    // Left empty because the owner alone sets the value, through AccessibleControl::setValue; a
    // reader can query the slider but not move it.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return widget()->property(kMaximumProperty).toDouble(); }
    QVariant minimumValue() const override { return widget()->property(kMinimumProperty).toDouble(); }
    QVariant minimumStepSize() const override { return 0.0; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) return QString::number(currentValue().toDouble(), 'f', 2);
        return AccessibleKitWidget::text(t);
    }
};

// Called by Qt for each object that needs an accessible interface. A null answer for unmarked
// objects lets Qt go on to its own factories, and an object that is not a widget ends there too,
// since markedRole takes the null cast as NoRole.
QAccessibleInterface* kitFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    const QAccessible::Role role = markedRole(widget);
    if (role == QAccessible::Slider) return new AccessibleKitSlider(widget);
    if (role != QAccessible::NoRole) return new AccessibleKitWidget(widget, role);
    return nullptr;
}

void installFactory()
{
    // The initialiser of a static runs once, so both install and mark can call this and widgets
    // may be marked before install.
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    (void)installed;
}

void mark(QWidget* widget, QAccessible::Role role, const QString& name, bool focusable)
{
    installFactory();
    if (!widget) return;
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // An interface made before the mark (a name change makes one, also while no reader listens) has the old
    // role: the next query makes the marked one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // An empty name leaves an earlier accessible name in place, and the focus policy is raised
    // only from NoFocus, so a policy chosen by the widget's owner stands.
    if (!name.isEmpty()) widget->setAccessibleName(name);
    if (focusable && widget->focusPolicy() == Qt::NoFocus) widget->setFocusPolicy(Qt::TabFocus);
}

bool isTextEntry(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) return true;
    // The parent is tested as well because text edits are scroll areas: their viewport is a child
    // widget of the edit.
    const QWidget* parent = widget->parentWidget();
    return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           (parent && (qobject_cast<const QTextEdit*>(parent) || qobject_cast<const QPlainTextEdit*>(parent)));
}

// A label over the button or just right of it (within a few points, on the same line): its caption.
QLabel* neighbourCaption(const QWidget* button)
{
    const QWidget* parent = button->parentWidget();
    if (!parent) return nullptr;
    const QRect own = button->geometry();
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->isHidden() || label->text().trimmed().isEmpty()) continue;
        const QRect r = label->geometry();
        const bool over = r.intersects(own);
        // QRect::right() is the last pixel inside the rectangle. A button 20 wide at x = 10 has
        // right() = 29, so a label whose left edge lies from 28 to 45 counts, provided the
        // button's vertical centre falls within the label's height.
        const bool right = r.left() >= own.right() - 1 && r.left() <= own.right() + 16 &&
                           r.top() <= own.center().y() && r.bottom() >= own.center().y();
        if (over || right) return label;
    }
    return nullptr;
}

// The list a list item belongs to: its nearest ancestor marked as a list, else its parent.
QWidget* listOf(QWidget* item)
{
    for (QWidget* up = item->parentWidget(); up; up = up->parentWidget())
        if (markedRole(up) == QAccessible::List) return up;
    return item->parentWidget();
}

// The group a control is one Tab stop of: the list of a list item (unless the list has a stop per item), the
// parent of a radio button; null for any other control (page tabs are each a stop of their own).
QWidget* groupOf(QWidget* w)
{
    // The widget returned serves as the key under which readingOrder keeps one Tab stop, so all
    // members of a group have to get the same pointer. Null means that the control is its own
    // stop.
    switch (markedRole(w)) {
    case QAccessible::ListItem: {
        QWidget* list = listOf(w);
        return list && list->property(kStopPerItemProperty).toBool() ? nullptr : list;
    }
    case QAccessible::RadioButton:
        return w->parentWidget();
    default:
        return nullptr;
    }
}

// The controls Tab visits inside `scope`, in reading order: lines from top to bottom (controls whose vertical centres
// lie within half a line of the line's first share it), each from left to right by left edges (a row before the
// buttons inside it).
QList<QWidget*> readingOrder(QWidget* scope)
{
    struct Stop {
        QWidget* widget;
        QPoint centre;
        int height;
        int left;
    };
    QList<Stop> stops;
    // Collects by the geometry and state of the moment, on each Tab press, so controls that were
    // added, moved or disabled need no registration. A widget with a focus proxy is left out
    // because its focus goes to another widget.
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (w->focusProxy() || w->window() != scope->window()) continue;
        if (w->width() <= 0 || w->height() <= 0) continue;
        // A control inside a marked scope that is not this one (a pop-over over the window) is left to it.
        bool inner = false;
        // The walk stops below scope, so scope's own mark does not exclude its content; only a
        // marked scope nested between the two does.
        for (QWidget* up = w->parentWidget(); up && up != scope; up = up->parentWidget())
            if (up->property(kScopeProperty).toBool()) inner = true;
        if (inner) continue;
        const QPoint origin = w->mapTo(scope, QPoint(0, 0));
        stops.append({w, origin + QPoint(w->width() / 2, w->height() / 2), w->height(), origin.x()});
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.centre.y() < b.centre.y(); });
    QList<QWidget*> lines;
    for (qsizetype begin = 0; begin < stops.size();) {
        const int lineCentre = stops[begin].centre.y();
        // Centres are compared with the first control of the line, not with the previous one, so a
        // staircase of controls cannot drift into a single line. A first control 40 high with its
        // centre at 100 takes centres up to 120; the floor of 6 helps very low controls.
        const int tolerance = std::max(6, stops[begin].height / 2);
        qsizetype end = begin + 1;
        while (end < stops.size() && stops[end].centre.y() - lineCentre <= tolerance) ++end;
        // Stable sorting keeps controls with equal left edges in their order by vertical centre.
        std::stable_sort(stops.begin() + begin, stops.begin() + end,
                         [](const Stop& a, const Stop& b) { return a.left < b.left; });
        for (qsizetype i = begin; i < end; ++i) lines << stops[i].widget;
        begin = end;
    }
    // A list (unless it asked for a stop per item) and a radio group are one stop: the
    // member with the focus, else the selected or checked one, else the first; arrows move within. The controls
    // inside an item are visited only for the item that is the stop.
    QHash<QWidget*, QWidget*> stopOfGroup;
    for (QWidget* w : lines) {
        QWidget* group = groupOf(w);
        if (!group) continue;
        QWidget*& chosen = stopOfGroup[group];
        // Ranks a member 2 when it has the focus or contains the focused widget, 1 when selected
        // or checked, else 0. Only a strictly higher rank replaces the choice, so among equals the
        // first in reading order stays.
        const auto rank = [](QWidget* member) {
            const QWidget* focus = QApplication::focusWidget();
            return member->hasFocus() || (focus && member->isAncestorOf(focus)) ? 2
                   : member->property(kSelectedProperty).toBool() || member->property(kCheckedProperty).toBool() ? 1
                                                                                                                   : 0;
        };
        if (!chosen || rank(w) > rank(chosen)) chosen = w;
    }
    QList<QWidget*> order;
    for (QWidget* w : lines) {
        if (QWidget* group = groupOf(w); group && stopOfGroup.value(group) != w) continue;
        bool inOtherItem = false;
        // Only the nearest enclosing list item decides. If its group has another item as the stop,
        // the control is dropped; with a stop per item groupOf gives null and the controls in each
        // item stay reachable.
        for (QWidget* up = w->parentWidget(); up && up != scope; up = up->parentWidget())
            if (markedRole(up) == QAccessible::ListItem) {
                QWidget* group = groupOf(up);
                inOtherItem = group && stopOfGroup.value(group, up) != up;
                break;
            }
        if (!inOtherItem) order << w;
    }
    return order;
}

// Gives the focus and scrolls every scroll area around the widget so that it shows.
void focusAndReveal(QWidget* target, Qt::FocusReason reason)
{
    // Focus is given first and the scroll areas are then adjusted from the innermost outwards, so
    // that nested areas each bring the target into view.
    target->setFocus(reason);
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(target, 0, 0);
}

// A label just left of the field or of the frame around it (within a few points, on the same line): its caption.
QLabel* leftCaption(const QWidget* field)
{
    const QWidget* box = field;
    // Tries the field, then its parent, then its grandparent, since a field often sits inside a
    // drawn frame and the label stands beside that frame. A window ends the climb.
    for (int level = 0; level < 3 && box && !box->isWindow(); ++level, box = box->parentWidget()) {
        const QWidget* parent = box->parentWidget();
        if (!parent) break;
        const QRect own = box->geometry();
        for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (label->isHidden() || label->text().trimmed().isEmpty()) continue;
            const QRect r = label->geometry();
            // For a field or frame whose left edge is at 100, the label's right edge has to lie
            // from 76 to 101, and its height has to span the vertical centre.
            if (r.right() <= own.left() + 1 && r.right() >= own.left() - 24 && r.top() <= own.center().y() &&
                r.bottom() >= own.center().y())
                return label;
        }
    }
    return nullptr;
}

// The frame around the control with the keyboard focus: a child of the control's window, above its siblings,
// that lets the pointer through.
class FocusFrame : public QWidget {
public:
    explicit FocusFrame(QWidget* window) : QWidget(window)
    {
        // Without this attribute the frame, raised above the control, would take the clicks meant
        // for it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("quellixFocusFrame"));
    }

    void follow(QWidget* target)
    {
        target_ = target;
        place();
    }
    QWidget* target() const { return target_; }

    void place()
    {
        QWidget* window = parentWidget();
        // The target may be gone, hidden or moved to another window since follow was called; mapTo
        // needs the window as an ancestor, so such cases hide the frame before any geometry is
        // computed.
        if (!target_ || !window || !target_->isVisible() || target_->window() != window) {
            hide();
            return;
        }
        constexpr int kOut = 2;
        const QPoint origin = target_->mapTo(window, QPoint(0, 0));
        // The frame reaches 2 pixels beyond the control on each side: a 100 x 20 control at (10,
        // 10) gets a frame of 104 x 24 at (8, 8).
        setGeometry(QRect(origin, target_->size()).adjusted(-kOut, -kOut, kOut, kOut));
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DarkTheme::kAccent.color(), 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide centred 1 pixel inside the edge fills just the outer 2 pixels, the margin
        // that place adds, so the straight sides do not cover the control.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }

private:
    QPointer<QWidget> target_;
};

// The application-wide filter: focus policies and names at polish and show, the keys of marked controls,
// Escape for marked windows and the focus frame.
class KeyboardAccess : public QObject {
public:
    using QObject::QObject;

protected:
    // Sees events before the receiving widget does. Only a handled key press returns true and
    // stops the event; the other cases just observe and let the widget process it.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        switch (event->type()) {
        case QEvent::Polish:
            polish(widget);
            break;
        case QEvent::Show:
            nameFromNeighbours(widget);
            break;
        case QEvent::KeyPress:
            return keyPress(widget, static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
            focusIn(widget, static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (frame_ && frame_->target() == widget) frame_->hide();
            break;
        case QEvent::Hide:
            // A scope that is hidden first sends the focus back, then falls through so that the
            // frame is placed again or hidden if its target went with the scope.
            if (widget->property(kScopeProperty).toBool()) returnFocusFrom(widget);
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
            // Relatives count in both directions because a moved container carries the target
            // along. The frame's own move and resize events also come through here; it is neither
            // the target nor related to it in this way, so place does not trigger itself.
            if (frame_ && frame_->target() && (frame_->target() == widget || frame_->target()->isAncestorOf(widget) ||
                                               widget->isAncestorOf(frame_->target())))
                frame_->place();
            break;
        default:
            break;
        }
        return false;
    }

private:
    static void polish(QWidget* widget)
    {
        // A widget that already takes focus keeps its policy, and scroll bars are skipped before
        // the test for QAbstractSlider, which they would pass.
        if (widget->focusPolicy() != Qt::NoFocus || widget->isWindow()) return;
        if (qobject_cast<QScrollBar*>(widget)) return;
        // A widget marked with a role that takes no press (a picture drawn on a button) keeps its policy.
        if (markedRole(widget) != QAccessible::NoRole && !isPressable(markedRole(widget))) return;
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
            isPressable(markedRole(widget)))
            widget->setFocusPolicy(Qt::TabFocus);
    }

    static void nameFromNeighbours(QWidget* widget)
    {
        // A dialog without a title reads as its first line of text.
        if (qobject_cast<QDialog*>(widget) && widget->windowTitle().isEmpty() && widget->accessibleName().isEmpty()) {
            for (QLabel* label : widget->findChildren<QLabel*>())
                if (!label->isHidden() && !label->text().trimmed().isEmpty()) {
                    // Only the first line becomes the name: "Delete file?\nThis cannot be undone."
                    // reads as "Delete file?".
                    widget->setAccessibleName(label->text().trimmed().section(QLatin1Char('\n'), 0, 0));
                    break;
                }
            return;
        }
        if (auto* field = qobject_cast<QLineEdit*>(widget); field && field->accessibleName().isEmpty()) {
            // A caption beside the field is preferred to the placeholder. Once set, the name is no
            // longer empty, so later show events leave it alone.
            if (QLabel* caption = leftCaption(field)) field->setAccessibleName(caption->text().trimmed());
            else if (!field->placeholderText().isEmpty()) field->setAccessibleName(field->placeholderText());
            return;
        }
        auto* button = qobject_cast<QAbstractButton*>(widget);
        // Marked buttons get their name from AccessibleKitWidget and buttons with text are read by
        // Qt, so only unmarked ones without text are named here: from the tool tip, then a label
        // inside, then a label next to them.
        if (!button || markedRole(button) != QAccessible::NoRole || !button->accessibleName().isEmpty() ||
            !button->text().isEmpty())
            return;
        if (!button->toolTip().isEmpty()) {
            button->setAccessibleName(button->toolTip());
            return;
        }
        for (QLabel* inside : button->findChildren<QLabel*>())
            if (!inside->isHidden() && !inside->text().trimmed().isEmpty()) {
                button->setAccessibleName(inside->text().trimmed());
                return;
            }
        if (QLabel* caption = neighbourCaption(button)) button->setAccessibleName(caption->text().trimmed());
    }

    // The order of the tests is the priority: pressing the focused control, the window's default
    // button, Return on an ordinary button, arrows, Tab, Escape. Qt offers an unhandled key to the
    // parent widgets in turn, and the filter sees each of those deliveries, which is why several
    // tests ask for hasFocus.
    static bool keyPress(QWidget* widget, QKeyEvent* event)
    {
        const int key = event->key();
        // Enter and the arrows of the numeric keypad carry KeypadModifier; removing it lets them
        // count as keys without modifiers.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const QAccessible::Role role = markedRole(widget);
        const bool hasDefault = widget->window() && widget->window()->property(kDefaultButtonProperty).isValid();
        // Return on a list item takes the window's default button where there is one (Space picks the item).
        const bool activate = (key == Qt::Key_Space ||
                               ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
                                !(role == QAccessible::ListItem && hasDefault))) &&
                              mods == Qt::NoModifier;
        if (activate && isPressable(role) && widget->hasFocus()) {
            // Repeats of a held key are consumed but do not press again, so holding Space acts
            // once.
            if (!event->isAutoRepeat()) AccessibleControl::press(widget);
            return true;
        }
        // Return in a window with a default button takes it, unless the focus is on a control that Return presses.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
            QWidget* window = widget->window();
            auto* standing = window ? qobject_cast<QAbstractButton*>(
                                          window->property(kDefaultButtonProperty).value<QObject*>())
                                    : nullptr;
            // A list item is pressable but does not count here, so Return on it goes to the
            // default button while Space still picks the item.
            const bool focusPresses = qobject_cast<QAbstractButton*>(widget) ||
                                      (isPressable(role) && role != QAccessible::ListItem);
            if (standing && !focusPresses && standing->isVisible() && standing->isEnabled()) {
                if (!event->isAutoRepeat()) standing->click();
                return true;
            }
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier && widget->hasFocus()) {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            auto* push = qobject_cast<QPushButton*>(widget);
            // A push button that is default or auto-default already answers Return in Qt's own key
            // handling, so it is left alone, as are buttons in a QDialog.
            const bool dialogDefault = push && (push->autoDefault() || push->isDefault());
            if (button && !dialogDefault && !qobject_cast<QDialog*>(widget->window())) {
                if (!event->isAutoRepeat()) button->click();
                return true;
            }
        }
        if (mods == Qt::NoModifier && widget->hasFocus() &&
            (role == QAccessible::PageTab || role == QAccessible::RadioButton || role == QAccessible::ListItem ||
             role == QAccessible::MenuItem)) {
            int step = 0;
            if (key == Qt::Key_Left || key == Qt::Key_Up) step = -1;
            if (key == Qt::Key_Right || key == Qt::Key_Down) step = 1;
            if (step != 0) return moveWithin(widget, role, step);
        }
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
            return tabInReadingOrder(widget, key == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
        if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
            QWidget* window = widget->window();
            if (window && window->property(kEscapeProperty).toBool()) {
                window->close();
                return true;
            }
        }
        return false;
    }

    // Tab and Shift+Tab in a window of the application's own (the standard dialogs keep Qt's chain): the next
    // control in reading order inside the focus's scope (a marked pop-over, else the window), round at the ends.
    static bool tabInReadingOrder(QWidget* widget, bool backward)
    {
        QWidget* window = widget->window();
        if (!window || qobject_cast<QDialog*>(window)) return false;
        // In an edit where Tab types a tab character the key has to reach the widget, so it is not
        // taken for navigation.
        if (auto* text = qobject_cast<QTextEdit*>(widget); text && !text->tabChangesFocus()) return false;
        if (auto* text = qobject_cast<QPlainTextEdit*>(widget); text && !text->tabChangesFocus()) return false;
        QWidget* scope = window;
        // The nearest visible marked scope around the focus bounds the round trip, so Tab stays
        // inside an open pop-over.
        for (QWidget* up = widget; up && up != window; up = up->parentWidget())
            if (up->property(kScopeProperty).toBool() && up->isVisible()) {
                scope = up;
                break;
            }
        const QList<QWidget*> order = readingOrder(scope);
        if (order.isEmpty()) return false;
        const qsizetype at = order.indexOf(widget);
        qsizetype next = 0;
        // A focused widget that is not itself a stop starts at the first one, or at the last going
        // backwards. Otherwise adding size - 1 is a step back without a negative index: from 0 of
        // 5 stops, (0 + 4) % 5 = 4.
        if (at < 0) next = backward ? order.size() - 1 : 0;
        else next = (at + (backward ? order.size() - 1 : 1)) % order.size();
        focusAndReveal(order[next], backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }

    // Arrows in a row of page tabs, a radio group or a list: the next one of the same role in the group, in
    // reading order; a page tab or radio button is also pressed.
    static bool moveWithin(QWidget* widget, QAccessible::Role role, int step)
    {
        QWidget* group = role == QAccessible::ListItem ? listOf(widget) : widget->parentWidget();
        if (!group) return false;
        QList<QWidget*> members;
        for (QWidget* w : group->findChildren<QWidget*>())
            if (markedRole(w) == role && w->isVisible() && w->isEnabled()) members << w;
        const QWidget* window = widget->window();
        std::stable_sort(members.begin(), members.end(), [window](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(window, QPoint(0, 0)), pb = b->mapTo(window, QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        const qsizetype at = members.indexOf(widget);
        if (at < 0) return false;
        const qsizetype next = at + step;
        // Arrows do not wrap. At either end the key is still reported as handled, so that it does
        // not travel on to a parent and scroll it.
        if (next < 0 || next >= members.size()) return true;
        QWidget* target = members[next];
        // Items marked as not focusable can still be reached by arrows; they become focusable when
        // first visited.
        if (target->focusPolicy() == Qt::NoFocus) target->setFocusPolicy(Qt::TabFocus);
        focusAndReveal(target, Qt::TabFocusReason);
        if (role == QAccessible::PageTab || role == QAccessible::RadioButton) AccessibleControl::press(target);
        return true;
    }

    // The focus comes back from a scope that leaves (a closed pop-over) to the control it came from.
    static void returnFocusFrom(QWidget* scope)
    {
        QPointer<QWidget> back = qobject_cast<QWidget*>(scope->property(kReturnFocusProperty).value<QObject*>());
        // Cleared at once so that the next opening of the scope records a fresh origin; focusIn
        // writes the property only while it is invalid.
        scope->setProperty(kReturnFocusProperty, QVariant());
        if (!back) return;
        // The zero timer waits until the hide has been processed. With back as the context object
        // the call is dropped if that widget is destroyed first, and its visibility is tested only
        // when the timer fires.
        QTimer::singleShot(0, back, [back] {
            if (back && back->isVisible() && back->isEnabled()) back->setFocus(Qt::OtherFocusReason);
        });
    }

    void focusIn(QWidget* widget, Qt::FocusReason reason)
    {
        QWidget* scope = nullptr;
        for (QWidget* up = widget; up && !up->isWindow(); up = up->parentWidget())
            if (up->property(kScopeProperty).toBool()) {
                scope = up;
                break;
            }
        // Focus outside any scope is remembered; the first focus inside a scope then stores that
        // widget on the scope. Moves within the scope leave the stored origin unchanged, and an
        // origin in another window is not used.
        if (!scope) lastOutside_ = widget;
        else if (!scope->property(kReturnFocusProperty).isValid() && lastOutside_ &&
                 lastOutside_->window() == widget->window())
            scope->setProperty(kReturnFocusProperty, QVariant::fromValue<QObject*>(lastOutside_.data()));
        QWidget* window = widget->window();
        // The frame is meant for keyboard navigation: a click or a popup taking the focus does not
        // show it, and neither do text entries or the window itself.
        if (widget->isWindow() || isTextEntry(widget) || reason == Qt::MouseFocusReason ||
            reason == Qt::PopupFocusReason) {
            if (frame_) frame_->hide();
            return;
        }
        // The frame is a child of one window, so focus in another window needs a new one. The
        // QPointer is null if the old window has already destroyed its frame.
        if (!frame_ || frame_->parentWidget() != window) {
            delete frame_;
            frame_ = new FocusFrame(window);
        }
        frame_->follow(widget);
    }

    QPointer<FocusFrame> frame_;
    QPointer<QWidget> lastOutside_;
};

} // namespace

namespace AccessibleControl {

void install(QApplication& app)
{
    installFactory();
    static KeyboardAccess* filter = nullptr; // main thread
    if (filter) return;
    // The application object owns the filter, and the static pointer makes further calls do
    // nothing, so each event is handled once.
    filter = new KeyboardAccess(&app);
    app.installEventFilter(filter);
}

void markAsButton(QWidget* widget, const QString& name)
{
    mark(widget, QAccessible::Button, name, true);
}

void markAsPageTab(QWidget* widget, const QString& name)
{
    mark(widget, QAccessible::PageTab, name, true);
}

void markAsCheckBox(QWidget* widget, const QString& name)
{
    mark(widget, QAccessible::CheckBox, name, true);
}

void markAsRadioButton(QWidget* widget, const QString& name)
{
    mark(widget, QAccessible::RadioButton, name, true);
}

void markAsComboBox(QWidget* widget, const QString& name, QLabel* caption)
{
    mark(widget, QAccessible::ComboBox, name, true);
    // The caption is kept as a QObject pointer in a property and read live, so the combo box's
    // value follows the label's text without another call.
    if (widget && caption) widget->setProperty(kCaptionProperty, QVariant::fromValue<QObject*>(caption));
}

void markAsList(QWidget* widget, const QString& name, bool stopPerItem)
{
    // The list itself takes no focus; Tab lands on its items, one for the whole list or each of
    // them, depending on stopPerItem.
    mark(widget, QAccessible::List, name, false);
    if (widget) widget->setProperty(kStopPerItemProperty, stopPerItem);
}

void markAsListItem(QWidget* widget, const QString& name, bool focusable)
{
    mark(widget, QAccessible::ListItem, name, focusable);
}

void markAs(QWidget* widget, QAccessible::Role role, const QString& name)
{
    mark(widget, role, name, false);
}

void markAsSlider(QWidget* widget, const QString& name)
{
    mark(widget, QAccessible::Slider, name, false);
}

void setValue(QWidget* widget, double value, double minimum, double maximum)
{
    if (!widget) return;
    const double before = widget->property(kValueProperty).toDouble();
    const bool rangeChanged = widget->property(kMinimumProperty).toDouble() != minimum ||
                              widget->property(kMaximumProperty).toDouble() != maximum;
    widget->setProperty(kValueProperty, value);
    widget->setProperty(kMinimumProperty, minimum);
    widget->setProperty(kMaximumProperty, maximum);
    // The tree hears of a change of a hundredth of the range or more (a playing time bar moves all the time).
    const double span = std::max(maximum - minimum, 1e-9);
    // The properties are already stored, so a reader that asks gets the current value even when
    // nothing is announced. For a range of 0 to 200 a step of 1 is silent and a step of 2 is
    // announced; a changed range is announced whatever the step. The 1e-9 floor keeps an unchanged
    // value silent when the range has no width.
    if (!QAccessible::isActive() || (!rangeChanged && std::abs(value - before) < span / 100)) return;
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

void markAsMenuItem(QWidget* widget, const QString& name)
{
    mark(widget, QAccessible::MenuItem, name, true);
}

bool focusFirst(QWidget* container, QAccessible::Role role)
{
    if (!container) return false;
    QWidget* first = nullptr;
    QPoint firstAt;
    for (QWidget* w : container->findChildren<QWidget*>()) {
        if (markedRole(w) != role || !w->isVisible() || !w->isEnabled()) continue;
        // A selected member wins wherever it stands and ends the search; without one, the topmost
        // and then leftmost member is taken.
        if (w->property(kSelectedProperty).toBool()) {
            first = w;
            break;
        }
        const QPoint at = w->mapTo(container, QPoint(0, 0));
        if (!first || at.y() < firstAt.y() || (at.y() == firstAt.y() && at.x() < firstAt.x())) {
            first = w;
            firstAt = at;
        }
    }
    if (!first) return false;
    if (first->focusPolicy() == Qt::NoFocus) first->setFocusPolicy(Qt::TabFocus);
    // The Tab reason makes the focus frame appear, which focusIn would suppress for a mouse or
    // popup reason.
    first->setFocus(Qt::TabFocusReason);
    return true;
}

void setSelected(QWidget* widget, bool selected)
{
    // An unset property reads as false, so the first call with false neither stores nor announces
    // anything.
    if (!widget || widget->property(kSelectedProperty).toBool() == selected) return;
    widget->setProperty(kSelectedProperty, selected);
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void setChecked(QWidget* widget, bool checked)
{
    if (!widget || widget->property(kCheckedProperty).toBool() == checked) return;
    widget->setProperty(kCheckedProperty, checked);
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void setExpanded(QWidget* widget, bool expanded)
{
    if (!widget || widget->property(kExpandedProperty).toBool() == expanded) return;
    widget->setProperty(kExpandedProperty, expanded);
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.expanded = true;
    // Both flags are reported because AccessibleKitWidget::state derives collapsed as the opposite
    // of expanded, so they change together.
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void setCaption(QWidget* widget, QLabel* caption)
{
    if (!widget) return;
    widget->setProperty(kCaptionProperty, QVariant::fromValue<QObject*>(caption));
    // A marked widget reads its caption live; an unmarked one has no AccessibleKitWidget to do
    // that, so the text is copied as its name now and a later change of the label needs another
    // call.
    if (caption && markedRole(widget) == QAccessible::NoRole) widget->setAccessibleName(caption->text().trimmed());
}

void setFocusScope(QWidget* scope)
{
    if (scope) scope->setProperty(kScopeProperty, true);
}

void setDefaultButton(QWidget* window, QAbstractButton* button)
{
    // Stored on the window and looked up by keyPress when Return arrives, so the button can be
    // changed while the window is open.
    if (window) window->setProperty(kDefaultButtonProperty, QVariant::fromValue<QObject*>(button));
}

void closeOnEscape(QWidget* window)
{
    if (window) window->setProperty(kEscapeProperty, true);
}

void press(QWidget* widget)
{
    if (!widget || !widget->isEnabled()) return;
    // A real button is clicked through its own method and gets no mouse events; a plain painted
    // widget gets a left press and release at its centre, so its mouse handlers run as for a
    // click.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->click();
        return;
    }
    const QPointF local = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(local);
    const QPointF inWindow = widget->mapTo(widget->window(), local);
    QPointer<QWidget> alive(widget);
    QMouseEvent down(QEvent::MouseButtonPress, local, inWindow, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    // The press handler may delete the widget, for example by closing its pop-over, so the release
    // is sent only if it still exists.
    if (!alive) return;
    QMouseEvent up(QEvent::MouseButtonRelease, local, inWindow, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
}

} // namespace AccessibleControl
