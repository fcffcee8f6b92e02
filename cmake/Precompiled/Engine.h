// Headers precompiled once for every engine source (areas, programs, benchmarks; see
// cmake/Zolva.cmake). The C++20 standard headers are about nine tenths of what an engine batch
// parses; the engine's own headers are left out: they cost little to parse, and precompiling
// them measured slower than the standard headers alone. Only headers that most engine batches
// include belong here.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>
