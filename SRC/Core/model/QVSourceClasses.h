#pragma once

// Registers the video, image, audio and text clip classes with the source factories (replacing what is
// registered for types 1 to 4). The factories do it once on first use; call it again to restore them.
void registerBuiltInSourceClasses();
