#include "audio/QVAudioRenderInput.h"

#include "model/QVProject.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSource.h"

std::shared_ptr<const QVAudioRenderInput> QVAudioRenderInput::fromProject(QVProject* project)
{
    if (!project) return nullptr;
    auto snapshot = project->snapshot();
    if (!snapshot) snapshot = project->publishSnapshot();
    return make(std::move(snapshot), project->allSources());
}

std::shared_ptr<const QVAudioRenderInput> QVAudioRenderInput::make(std::shared_ptr<const QVProjectSnapshot> snapshot,
                                                                   const QList<std::shared_ptr<QVSource>>& sources)
{
    auto input = std::make_shared<QVAudioRenderInput>();
    input->snapshot = std::move(snapshot);
    for (const auto& s : sources)
        if (s) input->sources.insert(s->sourceID(), s);
    return input;
}
