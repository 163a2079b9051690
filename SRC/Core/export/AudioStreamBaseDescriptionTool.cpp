/*
 * Builds the descriptions of 16-bit integer and 32-bit float audio, deriving the flags and byte
 * sizes from the channel count and from whether the channels share one buffer.
 */
#include "export/AudioStreamBaseDescriptionTool.h"

AudioStreamBasicDescription AudioStreamBaseDescriptionTool::intFormatWithNumberOfChannels(uint32_t channels,
                                                                                          float sampleRate, bool interleaved)
{
    return intFormatWithNumberOfChannels(channels, sampleRate, interleaved, kAudioFormatLinearPCM);
}

AudioStreamBasicDescription AudioStreamBaseDescriptionTool::intFormatWithNumberOfChannels(uint32_t channels,
                                                                                          float sampleRate, bool interleaved,
                                                                                          uint32_t formatId)
{
    // The format id given goes into mFormatID alone: the flags and sizes below stay those of
    // 16-bit samples.
    AudioStreamBasicDescription d;
    d.mSampleRate = sampleRate;
    d.mFormatID = formatId;
    d.mFormatFlags = kAudioFormatFlagIsSignedInteger | (interleaved ? kAudioFormatFlagIsPacked : kAudioFormatFlagIsNonInterleaved);
    // An interleaved frame holds a sample of every channel, so stereo takes 2 * 2 = 4 bytes;
    // otherwise the size is for one channel's buffer, 2 bytes however many channels there are.
    // Packet and frame sizes match because a packet is one frame.
    d.mBytesPerPacket = d.mBytesPerFrame = interleaved ? channels * 2 : 2;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 16;
    return d;
}

AudioStreamBasicDescription AudioStreamBaseDescriptionTool::floatFormatWithNumberOfChannels(uint32_t channels,
                                                                                            float sampleRate, bool interleaved)
{
    AudioStreamBasicDescription d;
    d.mSampleRate = sampleRate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsFloat | (interleaved ? kAudioFormatFlagIsPacked : kAudioFormatFlagIsNonInterleaved);
    // Four bytes a sample: interleaved stereo gives 8, separate channels 4.
    d.mBytesPerPacket = d.mBytesPerFrame = interleaved ? channels * 4 : 4;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 32;
    return d;
}
