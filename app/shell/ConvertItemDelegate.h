#pragma once

class ConvertItemCellView;

// What a conversion row asks of its list. Every request is optional: a row calls one only when its delegate
// implements the matching interface (dynamic_cast), passing itself first.
class ConvertItemDelegate {
public:
    class DidRemove {
    public:
        virtual ~DidRemove() = default;
        virtual void convertItemDidRemove(ConvertItemCellView* item) = 0;
    };
    class DidEdit {
    public:
        virtual ~DidEdit() = default;
        virtual void convertItemDidEdit(ConvertItemCellView* item) = 0;
    };
    class ConvertWithStatus {
    public:
        virtual ~ConvertWithStatus() = default;
        // `status`: the task's status at the moment of the click.
        virtual void convertItem(ConvertItemCellView* item, qint32 status) = 0;
    };
    class NeedRemoveAll {
    public:
        virtual ~NeedRemoveAll() = default;
        virtual void convertItemNeedRemoveAll(ConvertItemCellView* item) = 0;
    };
};
