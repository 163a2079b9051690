#pragma once

#include <memory>

#include <QString>

// The editor's record of export choices, held by every project and never read by the engine.
// Owned by its project; main thread.
class EditorExport {
public:
    static std::shared_ptr<EditorExport> create() { return std::make_shared<EditorExport>(); }

    QString selectedExportType() const { return selectedExportType_; }
    void setSelectedExportType(const QString& type) { selectedExportType_ = type; }

private:
    QString selectedExportType_ = QStringLiteral("Video");
};
