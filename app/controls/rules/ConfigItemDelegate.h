#pragma once

class INConfigPopView;

// What a configuration list's host implements to learn of a click on an INConfigPopView row. The row holds its
// delegate as a QObject (weakly) and sends itemDidSelected only to one that implements this interface.
class ConfigItemDelegate {
public:
    virtual ~ConfigItemDelegate() = default;
    virtual void itemDidSelected(INConfigPopView* item) = 0;
};
