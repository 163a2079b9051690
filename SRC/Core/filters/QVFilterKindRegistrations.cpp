// Registers the effect-clip kinds by filter type when the program starts, so that the model's filterWithType
// and filterWithParameter make them. Linked into every program that links the engine.

#include "filters/QVCustomLookupFilter.h"
#include "filters/QVLightNessFilter.h"
#include "filters/QVLinearBlurFilter.h"
#include "filters/QVMaskFilter.h"
#include "filters/QVMosaicFilter.h"
#include "filters/QVRadialBlurFilter.h"
#include "filters/QVVideoEffectFilters.h"

namespace {

template <class T>
void registerKind(qint32 filterType)
{
    QVFilterSource::registerFilterClass(filterType, [] { return std::shared_ptr<QVFilterSource>(T::create()); });
}

const bool kRegistered = [] {
    registerKind<QVRadialBlurFilter>(23);
    registerKind<QVLinearBlurFilter>(24);
    registerKind<QVMaskFilter>(25);
    registerKind<QVMosaicFilter>(28);
    registerKind<QVLightNessFilter>(39);
    registerKind<QVCustomLookupFilter>(46);
    registerKind<QVVideoEffectFilterOpening01>(47);
    registerKind<QVVideoEffectFilterOpening02>(48);
    registerKind<QVVideoEffectFilterClosing>(49);
    registerKind<QVVideoEffectFilterCrossOpening>(50);
    registerKind<QVVideoEffectFilterShaking>(51);
    return true;
}();

} // namespace
