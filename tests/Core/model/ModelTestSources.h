#pragma once

#include <memory>

#include "model/QVAudioRenderParameter.h"
#include "model/QVSource.h"

// Stand-ins for the clip classes of a later stage: enough to give the factories and the key-frame evaluation
// the kinds they ask for.
struct TestVideoSource : QVSource {
    qint32 sourceType() const override { return kSourceTypeVideo; }
    std::shared_ptr<QVSource> makeInstance() const override { return QVSource::create<TestVideoSource>(); }
    std::shared_ptr<QVAudioRenderParameter> soundSettings() const override { return sound; }
    SoundFades soundFades() const override { return fades; }
    std::shared_ptr<QVAudioRenderParameter> sound = QVAudioRenderParameter::create();
    SoundFades fades;
};

struct TestAudioSource : TestVideoSource {
    qint32 sourceType() const override { return kSourceTypeAudio; }
    std::shared_ptr<QVSource> makeInstance() const override { return QVSource::create<TestAudioSource>(); }
};

struct TestImageSource : QVSource {
    qint32 sourceType() const override { return kSourceTypeImage; }
    std::shared_ptr<QVSource> makeInstance() const override { return QVSource::create<TestImageSource>(); }
    // A ".gif" file reports 0.6 s as its total frame delay.
    std::optional<double> animatedDuration() const override
    {
        return filePath().endsWith(QLatin1String(".gif"), Qt::CaseInsensitive) ? std::optional<double>(0.6)
                                                                                : std::nullopt;
    }
};

template <class T>
QVSource::SourceClass testClass(QStringList types = {})
{
    return {[] { return QVSource::create<T>(); }, [] { return std::make_shared<T>(); }, types};
}

// Registers the stand-ins for the lifetime of the object.
struct RegisteredTestClasses {
    RegisteredTestClasses()
    {
        previous[0] = QVSource::registerSourceClass(1, testClass<TestVideoSource>({"mov", "mp4"}));
        previous[1] = QVSource::registerSourceClass(2, testClass<TestImageSource>({"png"}));
        previous[2] = QVSource::registerSourceClass(3, testClass<TestAudioSource>({"wav"}));
    }
    // Puts back what was registered before, so later tests in the same process see the real classes.
    ~RegisteredTestClasses()
    {
        for (qint32 t : {1, 2, 3}) {
            if (auto& cls = previous[t - 1])
                QVSource::registerSourceClass(t, std::move(*cls));
            else
                QVSource::unregisterSourceClass(t);
        }
    }
    std::optional<QVSource::SourceClass> previous[3];
};
