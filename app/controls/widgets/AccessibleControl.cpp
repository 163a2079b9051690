#include "controls/widgets/AccessibleControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace {

constexpr char kButtonProperty[] = "quellixAccessibleButton";

class AccessibleButton : public QAccessibleWidget {
public:
    explicit AccessibleButton(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty()) return QAccessibleWidget::text(t);
        QStringList texts;
        for (const QLabel* label : widget()->findChildren<QLabel*>())
            if (!label->isHidden() && !label->text().isEmpty()) texts << label->text();
        return texts.join(QLatin1Char(' '));
    }
};

QAccessibleInterface* buttonFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kButtonProperty).toBool()) return new AccessibleButton(widget);
    return nullptr;
}

} // namespace

namespace AccessibleControl {

void markAsButton(QWidget* widget, const QString& name)
{
    static const bool installed = [] {
        QAccessible::installFactory(buttonFactory);
        return true;
    }();
    (void)installed;
    if (!widget) return;
    widget->setProperty(kButtonProperty, true);
    if (!name.isEmpty()) widget->setAccessibleName(name);
}

} // namespace AccessibleControl
