// QVSource: the class operations on transition type numbers.
#include "model/QVSource.h"

// Shares no type with isFilterTransition. Types in neither set, such as 12 to 21, are handled
// below like filter types: they need one clip, not two.
bool QVSource::isBlendTransition(qint32 type)
{
    return type == 3 || type == 4 || type == 5 || type == 6 || type == 11 || (type >= 22 && type <= 59);
}

bool QVSource::isCrossTransition(qint32 type)
{
    return type == 3;
}

bool QVSource::isFilterTransition(qint32 type)
{
    return type == 1 || type == 2 || (type >= 7 && type <= 10);
}

bool QVSource::isOnlyLastTransition(qint32 type)
{
    return type == 10;
}

bool QVSource::enableOnlyHeadTransition(qint32 type)
{
    return type != 4 && type != 10;
}

bool QVSource::isSupportReverseOrder(qint32 type)
{
    return type < 13 || type > 21;
}

qint32 QVSource::preTransitionTypeWithAsset(const QVSource* asset, const QVSource* otherAsset, qint32 type,
                                            double currentAspect)
{
    if (!(currentAspect < 1)) return 0;
    // A blend needs both clips, other types only the first: without otherAsset, type 22 gives 0
    // but type 1 stays 1.
    if (isBlendTransition(type)) return asset && otherAsset ? type : 0;
    return asset ? type : 0;
}

qint32 QVSource::nextTransitionTypeWithAsset(const QVSource* /*asset*/, const QVSource* otherAsset, qint32 type,
                                             double currentAspect)
{
    if (!(currentAspect < 1)) return 0;
    // Type 3 is the one blend reported on both sides. Type 4 with both clips at aspect 0.5 gives 4
    // from preTransitionTypeWithAsset and 0 here.
    if (isBlendTransition(type) && type != 3) return 0;
    return otherAsset ? type : 0;
}

double QVSource::preAspectWithAsset(const QVSource* asset, const QVSource* /*otherAsset*/, qint32 /*type*/,
                                    double currentAspect)
{
    return currentAspect < 1 && asset ? currentAspect : 1;
}

double QVSource::nextAspectWithAsset(const QVSource* asset, const QVSource* otherAsset, qint32 type,
                                     double currentAspect)
{
    // The negated test also catches NaN, which ends up at 1 like a finished transition.
    if (!(currentAspect < 1)) return 1;
    if (!isBlendTransition(type)) return otherAsset ? currentAspect : 1;
    if (type != 3) return 1;
    if (!otherAsset) return 1;
    if (!asset) return currentAspect;
    // With both clips the two sides of type 3 add up to 1: at 0.3, preAspectWithAsset gives 0.3
    // and this gives 0.7.
    return 1 - currentAspect;
}
