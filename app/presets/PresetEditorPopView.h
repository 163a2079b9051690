#pragma once

#include <QPointer>

#include "controls/widgets/BasePopView.h"
#include "controls/widgets/PopMenu.h" // BasePopView.h hands out its menu, which needs the whole type
#include "presets/PresetEditorDropDown.h"

// The application's drop-down field (BasePopView) as a preset editor's field. The field widget belongs to
// the parent it is made in; this wrapper only points at it. Main thread only.
class PresetEditorPopView : public PresetEditorDropDown {
public:
    explicit PresetEditorPopView(QWidget* parent);
    static Factory factory();

    BasePopView* field() const { return field_; }

    QWidget* widget() override { return field_; }
    QStringList items() const override;
    void setItems(const QStringList& items) override;
    quint64 indexOfSelected() const override;
    void setIndexOfSelected(quint64 index) override;
    QString placeHoldString() const override;
    void setPlaceHoldString(const QString& text) override;
    void setLeftAlignment() override;
    void setHander(Hander hander) override;
    void reset() override;

private:
    QPointer<BasePopView> field_;
};
