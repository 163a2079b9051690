/*
 * Forwards the calls of the drop-down interface to a BasePopView that belongs to its Qt parent.
 * The field is held through a QPointer, so once Qt has deleted it, reads return an empty list,
 * zero or an empty string and writes do nothing.
 */
#include "presets/PresetEditorPopView.h"

namespace {
constexpr qint64 kLeftAlignment = 0; // the platform's numbering: 0 left
} // namespace

PresetEditorPopView::PresetEditorPopView(QWidget* parent) : field_(new BasePopView(parent)) {}

PresetEditorDropDown::Factory PresetEditorPopView::factory()
{
    // The caller owns only the returned wrapper; the field itself goes to the parent passed in
    // here.
    return [](QWidget* parent) { return std::make_unique<PresetEditorPopView>(parent); };
}

QStringList PresetEditorPopView::items() const { return field_ ? field_->items() : QStringList(); }

void PresetEditorPopView::setItems(const QStringList& items)
{
    if (field_) field_->setItems(items);
}

quint64 PresetEditorPopView::indexOfSelected() const { return field_ ? field_->indexOfSelected() : 0; }

void PresetEditorPopView::setIndexOfSelected(quint64 index)
{
    if (field_) field_->setIndexOfSelected(index);
}

QString PresetEditorPopView::placeHoldString() const { return field_ ? field_->placeHoldString() : QString(); }

void PresetEditorPopView::setPlaceHoldString(const QString& text)
{
    if (field_) field_->setPlaceHoldString(text);
}

void PresetEditorPopView::setLeftAlignment()
{
    if (field_) field_->setAlignment(kLeftAlignment);
}

void PresetEditorPopView::setHander(Hander hander)
{
    if (field_) field_->setHander(std::move(hander));
}

void PresetEditorPopView::reset()
{
    if (field_) field_->reset();
}
