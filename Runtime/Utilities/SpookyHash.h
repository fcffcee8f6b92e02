#pragma once

#include <cstddef>
#include <cstdint>

// SpookyHash V2, 128-bit. hash1 and hash2 are the seeds on entry and the result on return;
// start from 0, 0, or chain calls by passing the previous result. Inputs shorter than 192
// bytes take the short path.
void SpookyHashV2Hash128(const void* bytes, size_t count, uint64_t* hash1, uint64_t* hash2);
void SpookyHashV2Short(const void* bytes, size_t count, uint64_t* hash1, uint64_t* hash2);
