#pragma once

#include <array>

#include "controls/theme/ControlImageNames.h"

// The pictures of the timeline's transition buttons with their size in points: one per transition type at rest
// and selected, the general picture for a joint without a transition, and the narrow looks of the middle and
// small button sizes. Drawn by the controls' image step next to the others, at 1x and 2x.
inline constexpr std::array<ControlImageName, 25> kTransitionImageNames{{
    {"transition_fadeintowhite01_nor", 24, 24},
    {"transition_fadeintowhite01_sel", 24, 24},
    {"transition_fadeintoblack01_nor", 24, 24},
    {"transition_fadeintoblack01_sel", 24, 24},
    {"transition_blend01_nor", 24, 24},
    {"transition_blend01_sel", 24, 24},
    {"transition_spin01_nor", 24, 24},
    {"transition_spin01_sel", 24, 24},
    {"transition_wipeleft01_nor", 24, 24},
    {"transition_wipeleft01_sel", 24, 24},
    {"transition_wiperight01_nor", 24, 24},
    {"transition_wiperight01_sel", 24, 24},
    {"transition_horizontalblur01_nor", 24, 24},
    {"transition_horizontalblur01_sel", 24, 24},
    {"transition_verticalblur01_nor", 24, 24},
    {"transition_verticalblur01_sel", 24, 24},
    {"transition_crosszoom01_nor", 24, 24},
    {"transition_crosszoom01_sel", 24, 24},
    {"transition_spotlight01_nor", 24, 24},
    {"transition_spotlight01_sel", 24, 24},
    {"transition_clockwipe01_nor", 24, 24},
    {"transition_clockwipe01_sel", 24, 24},
    {"ic_sidebar_transitions_nor", 24, 24},   // a joint or end without a transition
    {"ic_sidebar_transitions_mid", 8, 24},    // the middle button size: a narrow bar
    {"ic_sidebar_transitions_small", 2, 24},  // the small size: a hairline
}};
