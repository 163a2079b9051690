#pragma once

#include <limits>

#include <QString>
#include <QValidator>

// The whole-number rule of QNumberField: deleting (any run of characters) always passes; any other edit
// (typing, pasting, replacing a selection, whatever its length) is taken only when the new text is all
// decimal digits and its value is at most `max`. It needs the text before the edit, which its field hands it
// (setOriginal). Owned by its field; main thread.
class QOnlyIntegerValueFormatter : public QValidator {
public:
    static constexpr quint64 kDefaultMax = static_cast<quint64>(std::numeric_limits<qint64>::max());

    explicit QOnlyIntegerValueFormatter(QObject* parent = nullptr);

    quint64 max() const { return max_; }
    void setMax(quint64 max) { max_ = max; }
    // The text the next edit starts from.
    void setOriginal(const QString& text) { original_ = text; }

    // The decision for one edit: `partial` is the whole text after it, `original` the text before.
    static bool isPartialStringValid(const QString& partial, const QString& original, quint64 max);

    State validate(QString& input, int& pos) const override;

private:
    quint64 max_ = kDefaultMax;
    QString original_;
};
