/*
 * Sets the one default colour that is parsed from hex text, and hands out the settings object
 * shared process-wide.
 */
#include "model/QVSourceItemViewConfig.h"

#include "values/VAGeneral.h"

QVSourceItemViewConfig::QVSourceItemViewConfig()
    : nodeOuterCircle_(VAGeneral::colorWithHexString(QStringLiteral("#C04CF8")))
{
}

std::shared_ptr<QVSourceItemViewConfig> QVSourceItemViewConfig::defaultConfig()
{
    static const std::shared_ptr<QVSourceItemViewConfig> shared = std::make_shared<QVSourceItemViewConfig>();
    return shared;
}
