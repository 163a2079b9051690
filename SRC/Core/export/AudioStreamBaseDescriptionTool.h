#pragma once

#include <cstdint>

// A linear-PCM stream description: how the asset-writer encoder's audio sample buffers are laid out.
struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;
};

inline constexpr uint32_t kAudioFormatLinearPCM = 0x6C70636D; // 'lpcm'
inline constexpr uint32_t kAudioFormatFlagIsFloat = 1;
inline constexpr uint32_t kAudioFormatFlagIsSignedInteger = 4;
inline constexpr uint32_t kAudioFormatFlagIsPacked = 8;
inline constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 32;

// Makers of 16-bit integer and 32-bit float descriptions. Stateless; any thread.
class AudioStreamBaseDescriptionTool {
public:
    AudioStreamBaseDescriptionTool() = delete;
    static AudioStreamBasicDescription intFormatWithNumberOfChannels(uint32_t channels, float sampleRate, bool interleaved);
    static AudioStreamBasicDescription intFormatWithNumberOfChannels(uint32_t channels, float sampleRate, bool interleaved,
                                                                     uint32_t formatId);
    static AudioStreamBasicDescription floatFormatWithNumberOfChannels(uint32_t channels, float sampleRate, bool interleaved);
};
