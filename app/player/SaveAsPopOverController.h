#pragma once

#include <cstdint>
#include <functional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "controls/rules/SelectItemDelegate.h"

class INPopItem;

// The export choices of a player window's Save As pop-over: rows "MP4", "GIF" and "Others" for a video, "MP3"
// and "Others" for a sound file, 30 points each, with the window's last choice marked. A click marks the
// row and tells `selectedBlock` the choice code: 0 MP3, 1 MP4, 2 GIF, 3 Others. Owned by its pop-over (Qt
// parent); main thread.
class SaveAsPopOverController : public QWidget, public SelectItemDelegate {
public:
    enum Code : uint64_t { kMP3 = 0, kMP4 = 1, kGIF = 2, kOthers = 3 };
    static constexpr int kRowHeight = 30;

    explicit SaveAsPopOverController(QWidget* parent = nullptr);

    // The localised "Others".
    static QString othersTitle();
    // The code of a row text: "MP4" 1, "GIF" 2, "MP3" 0, anything else 3.
    static uint64_t codeForStatus(const QString& status);

    bool isAudio() const { return isAudio_; }
    // Before the rows are first made (itemArr or the first showing).
    void setIsAudio(bool audio) { isAudio_ = audio; }
    // The row texts, fixed from their first use.
    const QStringList& itemArr();
    QString selectedStatus() const { return selectedStatus_; }
    void setSelectedStatus(const QString& status);
    void setSelectedBlock(std::function<void(uint64_t code)> block) { selectedBlock_ = std::move(block); }
    uint64_t type() const { return type_; }
    // Stores the code and marks its row (a code outside 0..3 keeps the mark).
    void setType(uint64_t code);
    // The rows, made on first use.
    const QList<INPopItem*>& rows();

    void itemDidSelected(INPopItem* item) override;

private:
    void reloadData();

    bool isAudio_ = false;
    bool itemsMade_ = false;
    QStringList itemArr_;
    QString selectedStatus_;
    std::function<void(uint64_t)> selectedBlock_;
    uint64_t type_ = 0;
    QList<INPopItem*> rows_;
};
