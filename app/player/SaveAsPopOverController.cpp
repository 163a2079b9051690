/*
 * Shows a short list of export formats and keeps one of them marked. Texts and rows are built on
 * first use; after that, each change of choice stores a status text and reloadData compares it
 * with every row. A click also turns the text into a code and reports it.
 */
#include "app/player/SaveAsPopOverController.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "controls/widgets/INPopItem.h"

SaveAsPopOverController::SaveAsPopOverController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("saveAsPopOverController"));
}

QString SaveAsPopOverController::othersTitle()
{
    return QCoreApplication::translate("Localizable", "Others");
}

uint64_t SaveAsPopOverController::codeForStatus(const QString& status)
{
    if (status == QLatin1String("MP4"))
        return kMP4;
    if (status == QLatin1String("GIF"))
        return kGIF;
    if (status == QLatin1String("MP3"))
        return kMP3;
    // The localised "Others" ends here, so the mapping works in every language.
    return kOthers;
}

const QStringList& SaveAsPopOverController::itemArr()
{
    if (!itemsMade_) {
        itemsMade_ = true;
        itemArr_ = isAudio_ ? QStringList{QStringLiteral("MP3"), othersTitle()}
                            : QStringList{QStringLiteral("MP4"), QStringLiteral("GIF"), othersTitle()};
    }
    return itemArr_;
}

const QList<INPopItem*>& SaveAsPopOverController::rows()
{
    // The list has at least two texts, so rows_ is filled after the first call and the layout is
    // made once.
    if (rows_.isEmpty()) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const QString& text : itemArr()) {
            auto* row = new INPopItem(this);
            row->setObjectName(QStringLiteral("iNPopItem"));
            row->setTitle(text);
            row->setStatus(text);
            row->setDelegate(this);
            row->setFixedHeight(kRowHeight);
            layout->addWidget(row);
            rows_.append(row);
        }
        layout->addStretch(1);
        // Marks a choice that was set before the rows existed.
        reloadData();
    }
    return rows_;
}

// Moves the mark only; type_ keeps its code and the block is not called.
void SaveAsPopOverController::setSelectedStatus(const QString& status)
{
    selectedStatus_ = status;
    reloadData();
}

void SaveAsPopOverController::setType(uint64_t code)
{
    type_ = code;
    switch (code) {
    case kMP4: selectedStatus_ = QStringLiteral("MP4"); break;
    case kGIF: selectedStatus_ = QStringLiteral("GIF"); break;
    case kOthers: selectedStatus_ = othersTitle(); break;
    case kMP3: selectedStatus_ = QStringLiteral("MP3"); break;
    default: break;
    }
    reloadData();
}

void SaveAsPopOverController::reloadData()
{
    // Uses rows_ rather than rows(), so setting a choice early does not build the list. An empty
    // status marks nothing.
    for (INPopItem* row : rows_)
        row->setIsSelected(!selectedStatus_.isEmpty() && row->status() == selectedStatus_);
}

void SaveAsPopOverController::itemDidSelected(INPopItem* item)
{
    if (!item)
        return;
    selectedStatus_ = item->status();
    reloadData();
    const uint64_t code = codeForStatus(selectedStatus_);
    // Done before the block is called, so the block sees the new type and status: a click on "GIF"
    // stores 2, then reports 2.
    setType(code);
    if (selectedBlock_)
        selectedBlock_(code);
}
