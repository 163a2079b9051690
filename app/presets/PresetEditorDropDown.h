#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

class QWidget;

// What a preset editor window needs of a drop-down field: the entries, the shown position (setting the
// entries shows the first; setting the position never calls the handler), the text shown without entries,
// left-aligned titles, the handler called with the position the user picked, and closing an open menu. The
// application's drop-down field serves it; the window makes one per setting through a factory. Owned by its
// window, the field widget by the window's widget tree; main thread only.
class PresetEditorDropDown {
public:
    using Hander = std::function<void(quint64)>;
    using Factory = std::function<std::unique_ptr<PresetEditorDropDown>(QWidget* parent)>;

    virtual ~PresetEditorDropDown() = default;
    virtual QWidget* widget() = 0;
    virtual QStringList items() const = 0;
    virtual void setItems(const QStringList& items) = 0;
    virtual quint64 indexOfSelected() const = 0;
    virtual void setIndexOfSelected(quint64 index) = 0;
    virtual QString placeHoldString() const = 0;
    virtual void setPlaceHoldString(const QString& text) = 0;
    virtual void setLeftAlignment() = 0;
    virtual void setHander(Hander hander) = 0;
    virtual void reset() = 0;
};
