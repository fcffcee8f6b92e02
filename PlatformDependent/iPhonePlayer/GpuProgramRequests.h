#pragma once

// Synchronous creation of GPU programs on the graphics worker while rendering is threaded: the
// requesting thread puts a request (with its own copy of the source) on the worker's lock-free
// queue and waits on the request's own semaphore; the worker drains the queue, creates each
// program with the real device and signals. Each request has exactly one waiter and one signal.

#include <cstddef>

class AtomicQueue;
struct GpuProgramRequest;

// The real device's program creation.
typedef void* (*GpuProgramCreateFunction)(int type, const unsigned char* source, size_t size, void* argument1, void* argument2);

GpuProgramRequest* CreateGpuProgramRequest(AtomicQueue& queue, int type, const void* source, size_t size, void* argument1, void* argument2);
// Worker side: creates every queued program; returns how many.
int ProcessGpuProgramRequests(AtomicQueue& queue, GpuProgramCreateFunction create);
// Requesting side: waits for the result, frees the request, returns the program.
void* WaitForGpuProgramRequest(GpuProgramRequest* request);
