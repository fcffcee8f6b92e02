#pragma once

#include <cstddef>
#include <cstdint>

// CityHash64 version 1.1 without seed.
uint64_t CityHash64(const void* bytes, size_t count);
