#pragma once

// GPU fence records: pooled, reference counted. A command that names a fence holds a reference
// until the device thread has executed it, so the record outlives the command.

#include <atomic>
#include <cstdint>

struct GPUFence
{
    std::atomic<int> references{0};
    // The real device's fence value (0: none yet).
    uint64_t value = 0;
    GPUFence* nextFree = nullptr;
};

// A fence from the pool with one reference.
GPUFence* AcquireGpuFence();
void RetainGpuFence(GPUFence* fence);
// Drops one reference; the last one passes a set value to the real device's ReleaseGPUFence,
// clears the record and returns it to the pool. Null does nothing.
void ReleaseGpuFence(GPUFence* fence);
// Fences in the pool, not in use (tests).
int GetPooledGpuFenceCount();
