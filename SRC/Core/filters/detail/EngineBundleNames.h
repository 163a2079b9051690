#pragma once

#include <array>

// The names of the engine's resource folder and of every file in it, shared by the code that looks them up and
// by the build step that makes them. Paths are relative to the folder.
namespace engine_bundle {

inline constexpr const char* kBundleName = "ZuravODADoziri.bundle";

// Colour lookup tables "lookup_<name>.png", filter types 11 to 20 in this order.
inline constexpr std::array<const char*, 10> kLookupNames = {
    "Licorice", "Basalt", "Malachite", "Gymnopedies", "Creek", "Kyoto", "BlueVelvet", "Velde", "Rosewood", "Thames"};
// The custom lookup clip's default table and the neon filter's table.
inline constexpr const char* kDefaultLookupName = "Basalt";

// Lookup layout: a kLookupSize square 8-bit RGBA picture of kLookupTilesPerRow x kLookupTilesPerRow tiles of
// kLookupTileSize pixels. For a colour (r, g, b) in 0..1 the tile index is b * 63 (tile row = index / 8, tile
// column = index % 8); inside the tile x = r * 63, y = g * 63.
inline constexpr int kLookupTileSize = 64;
inline constexpr int kLookupTilesPerRow = 8;
inline constexpr int kLookupSize = kLookupTileSize * kLookupTilesPerRow;

inline constexpr const char* kShadowMask = "shadowMask.png";
// The mask clip's default mask and the mask filter's mask at creation.
inline constexpr const char* kMaskClipMask = "Masks/8.png";
inline constexpr const char* kMaskFilterMask = "Masks/08.png";
// The masks of transition types 47, 48 and 49.
inline constexpr std::array<const char*, 3> kTransitionMasks = {
    "Evaporate_Painted Lines_mask.png", "Evaporate_Ripple_2_mask.png", "Sift_2_mask.png"};
// Particle pictures; the white ones are tinted by their cell colour.
inline constexpr std::array<const char*, 8> kParticlePictures = {
    "snow.png", "rain.png", "rain2.png", "shoot_white.png", "circle_white.png", "bubble.png", "spark_red.png",
    "spark_green.png"};

// The blank clip under particle exports: its length bounds the longest export.
inline constexpr const char* kBlankClip = "effect-blank.mp4";
inline constexpr int kBlankClipSeconds = 600;
inline constexpr int kBlankClipFps = 25;
inline constexpr int kBlankClipWidth = 160;
inline constexpr int kBlankClipHeight = 96;

} // namespace engine_bundle
