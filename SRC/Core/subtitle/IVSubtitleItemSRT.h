#pragma once

#include "subtitle/IVSubtitleItem.h"

// A cue made for an SRT document; it adds nothing to IVSubtitleItem.
class IVSubtitleItemSRT : public IVSubtitleItem {};
