/*
 * Wraps a project's snapshot for its readers; fromProject() publishes only when there is none, so
 * edits made since the last publication are not in the result.
 */
#include "Core/audio/QVAudioRenderInput.h"

#include "model/QVProject.h"
#include "model/QVProjectSnapshot.h"

std::shared_ptr<const QVAudioRenderInput> QVAudioRenderInput::fromProject(QVProject* project)
{
    if (!project) return nullptr;
    auto snapshot = project->snapshot();
    if (!snapshot) snapshot = project->publishSnapshot();
    return make(std::move(snapshot));
}

std::shared_ptr<const QVAudioRenderInput> QVAudioRenderInput::make(std::shared_ptr<const QVProjectSnapshot> snapshot)
{
    auto input = std::make_shared<QVAudioRenderInput>();
    input->snapshot = std::move(snapshot);
    return input;
}
