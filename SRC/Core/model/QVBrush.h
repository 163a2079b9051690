#pragma once

#include <memory>

#include <QVariantMap>

#include "model/QVBrushItem.h"

// The project's five drawing tools. A tool that is absent when read is created with the tool defaults and
// kept. Owned by its project; main thread.
class QVBrush {
public:
    static std::shared_ptr<QVBrush> create() { return std::make_shared<QVBrush>(); }
    // Each tool from its sub-dictionary (a missing one gives a bare tool); from no dictionary every tool is
    // made with its defaults on first read.
    static std::shared_ptr<QVBrush> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter();
    std::shared_ptr<QVBrush> copy();

    std::shared_ptr<QVBrushItem> pen() { return tool(pen_); }
    std::shared_ptr<QVBrushItem> pencil() { return tool(pencil_); }
    std::shared_ptr<QVBrushItem> eraser() { return tool(eraser_); }
    std::shared_ptr<QVBrushItem> marker() { return tool(marker_); }
    std::shared_ptr<QVBrushItem> brush() { return tool(brush_); }
    void setPen(std::shared_ptr<QVBrushItem> v) { pen_ = std::move(v); }
    void setPencil(std::shared_ptr<QVBrushItem> v) { pencil_ = std::move(v); }
    void setEraser(std::shared_ptr<QVBrushItem> v) { eraser_ = std::move(v); }
    void setMarker(std::shared_ptr<QVBrushItem> v) { marker_ = std::move(v); }
    void setBrush(std::shared_ptr<QVBrushItem> v) { brush_ = std::move(v); }

private:
    static std::shared_ptr<QVBrushItem> tool(std::shared_ptr<QVBrushItem>& slot)
    {
        if (!slot) slot = QVBrushItem::create();
        return slot;
    }

    std::shared_ptr<QVBrushItem> pen_, pencil_, eraser_, marker_, brush_;
};
