/*
 * Connects the four built-in clip types to the QVSource registry, giving each type constant two
 * ways to make an object and a list of file types.
 */
#include "model/QVSourceClasses.h"

#include "model/QVAudioSource.h"
#include "model/QVImageSource.h"
#include "model/QVTextSource.h"
#include "model/QVVideoSource.h"

namespace {
template <class T>
QVSource::SourceClass sourceClass(QStringList types)
{
    // Both makers need T to be constructible without arguments.
    return {[] { return QVSource::create<T>(); }, [] { return std::make_shared<T>(); }, std::move(types)};
}
} // namespace

void registerBuiltInSourceClasses()
{
    QVSource::registerSourceClass(QVSource::kSourceTypeVideo, sourceClass<QVVideoSource>(QVVideoSource::supportedFileTypes()));
    QVSource::registerSourceClass(QVSource::kSourceTypeImage, sourceClass<QVImageSource>(QVImageSource::supportedFileTypes()));
    QVSource::registerSourceClass(QVSource::kSourceTypeAudio, sourceClass<QVAudioSource>(QVAudioSource::supportedFileTypes()));
    // Text clips are registered with an empty file type list.
    QVSource::registerSourceClass(QVSource::kSourceTypeText, sourceClass<QVTextSource>({}));
}
