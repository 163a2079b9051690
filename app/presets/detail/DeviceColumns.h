/*
 * Names the columns of the device table in two groups, integer and text, and the error domain of
 * that database.
 */
#pragma once

#include <array>

// The columns of a device row of the device database.
namespace device_columns {

// The length is written out: a fifteenth name without raising 14 does not compile, and a removed
// one leaves a null pointer at the end.
inline constexpr std::array<const char*, 14> kIntegerColumns{
    "id", "app_support", "3d_output", "3d_depth", "3d_switch_LR", "flags", "is_audio",
    "width", "height", "keep_ori_frame_rate", "frame_rate", "sample_rate", "channel", "audio_bitrate"};

inline constexpr std::array<const char*, 17> kTextColumns{
    "name", "desc", "image", "image_big", "format_ext", "format_name", "video_codec_name", "video_bitrate",
    "audio_codec_name", "video_codecs", "resolutions", "frame_rates", "video_bitrates", "audio_codecs",
    "sample_rates", "channels", "audio_bitrates"};

} // namespace device_columns

inline constexpr char kDeviceDatabaseErrorDomain[] = "DeviceDatabase";
