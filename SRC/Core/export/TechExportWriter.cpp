/*
 * Makes the unopened writer for a kind; MediaLibrary leaves the switch for the last return, which
 * also serves any value outside the enumerators.
 */
#include "export/TechExportWriter.h"

#include "export/TechExportAssetWriter.h"
#include "export/TechExportGifWriter.h"
#include "export/TechExportMediaWriter.h"

std::unique_ptr<TechExportWriter> TechExportWriter::make(TechExportWriterKind kind)
{
    switch (kind) {
    case TechExportWriterKind::Gif: return std::make_unique<TechExportGifWriter>();
    case TechExportWriterKind::AssetWriter: return std::make_unique<TechExportAssetWriter>();
    case TechExportWriterKind::MediaLibrary: break;
    }
    return std::make_unique<TechExportMediaWriter>();
}
