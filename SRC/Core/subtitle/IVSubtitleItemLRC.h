#pragma once

#include "subtitle/IVSubtitleItem.h"

// A cue made for a lyric document; it adds nothing to IVSubtitleItem.
class IVSubtitleItemLRC : public IVSubtitleItem {};
