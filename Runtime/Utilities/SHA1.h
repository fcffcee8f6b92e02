#pragma once

#include "Runtime/Containers/CoreString.h"

#include <cstddef>

// The SHA-1 digest of the bytes as 40 lower-case hexadecimal characters (label 68).
core::string ComputeSHA1Hex(const void* bytes, size_t count);
// The same under the name other parts of the engine use.
inline core::string SHA1ToHexString(const void* bytes, size_t count) { return ComputeSHA1Hex(bytes, count); }

// The 20 digest bytes.
void ComputeSHA1(const void* bytes, size_t count, unsigned char outDigest[20]);
