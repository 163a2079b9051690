// Fuzz entry of the project subtitle settings read from a stored property list ("filePath" is left out so
// that no input names files to read) and written back.
#include "FuzzSupport.h"
#include "foundation/PropertyList.h"
#include "subtitle/QVProjectSubtitle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto value = PropertyList::fromData(SubtitleFuzz::bytes(data, size));
    if (!value.ok()) return 0;
    QVariant stored = value.value();
    if (stored.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = stored.toMap();
        map.remove(QStringLiteral("filePath"));
        stored = map;
    }
    const auto subtitle = QVProjectSubtitle::initWithParameterDictionary(stored);
    (void)PropertyList::toData(subtitle->dictionaryOfParameter());
    return 0;
}
