/*
 * Builds the grey kernel's pipeline under the node's lock, logging the device's error text and
 * returning false when no pipeline comes back.
 */
#include "filters/QVMetalImageGrayscaleFilter.h"

#include "gpu/Device.h"
#include "gpu/Library.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"

bool QVMetalImageGrayscaleFilter::loadCPS()
{
    auto guard = lockNode();
    auto function = defaultLibrary_ ? defaultLibrary_->newFunctionWithName(QStringLiteral("MetalImageGrayscaleFilter")) : nullptr;
    QString error;
    cps_ = QVMetalShared::sharedDevice()->newComputePipelineState(function, &error);
    if (!cps_) qCWarning(lcMetal).noquote() << error;
    return cps_ != nullptr;
}
