#pragma once

#include <numbers>

// Pi for the geometry, animation and drawing code.
inline constexpr double kPi = std::numbers::pi;
