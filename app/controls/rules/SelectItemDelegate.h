#pragma once

class INPopItem;

// What a popover list's host implements to learn of a click on an INPopItem row. The row holds its delegate as
// a QObject (weakly) and sends itemDidSelected only to one that implements this interface.
class SelectItemDelegate {
public:
    virtual ~SelectItemDelegate() = default;
    virtual void itemDidSelected(INPopItem* item) = 0;
};
