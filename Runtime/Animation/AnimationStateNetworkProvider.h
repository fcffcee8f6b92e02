#pragma once

// The legacy states of an Animation component as 12-byte records (byte 0 enabled, bytes 4-7
// weight, bytes 8-11 time), for code that mirrors a component's playback elsewhere. Published to
// the engine when the Animation class is initialised.

#include <cstdint>

class Animation;

class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
    virtual int GetStateCount(Animation& animation) = 0;
    // count is clamped to the state count.
    virtual void WriteStates(Animation& animation, uint8_t* buffer, int count) = 0;
    virtual void ReadStates(Animation& animation, const uint8_t* buffer, int count) = 0;
};

class AnimationStateNetworkProvider : public IAnimationStateNetworkProvider
{
public:
    int GetStateCount(Animation& animation) override;
    void WriteStates(Animation& animation, uint8_t* buffer, int count) override;
    void ReadStates(Animation& animation, const uint8_t* buffer, int count) override;
};
