/*
 * Makes an empty export setting and fills it through initWithInfo().
 */
#include "presets/EditorExportParams.h"

std::shared_ptr<EditorExportParams> EditorExportParams::createWithInfo(const QVariantMap& info)
{
    auto params = create();
    params->initWithInfo(info);
    return params;
}
