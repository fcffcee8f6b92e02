#pragma once

// The value types that name nodes and outputs of the native playable graph, shared by the core
// module and the modules whose playables wrap a handle (animation, audio). Handles are a native
// pointer and a version; the null handle is pointer 0, version -1.

#include "Platform/Kavrin/KavrinCorlib.h"

#include <cstddef>
#include <cstdint>

namespace ZolvaEngine
{
namespace Playables
{
struct PlayableHandle
{
    intptr_t m_Handle;
    int32_t m_Version;
};
struct PlayableOutputHandle
{
    intptr_t m_Handle;
    int32_t m_Version;
};
struct PlayableGraph
{
    intptr_t m_Handle;
    int32_t m_Version;
};
struct Playable
{
    PlayableHandle m_Handle;
};
struct PlayableOutput
{
    PlayableOutputHandle m_Handle;
};
// The native side writes these as 16-byte records.
static_assert(sizeof(PlayableHandle) == 16 && sizeof(PlayableOutputHandle) == 16 && sizeof(Playable) == 16);
static_assert(offsetof(PlayableHandle, m_Version) == 8);

inline constexpr PlayableHandle kNullPlayableHandle{0, -1};
inline constexpr PlayableOutputHandle kNullPlayableOutputHandle{0, -1};

// The hash of a handle: the base library's hash of a 64-bit integer (its two halves XORed), XOR
// the version.
inline int32_t PlayableHandleHash(intptr_t pointer, int32_t version)
{
    const uint64_t bits = static_cast<uint64_t>(pointer);
    return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32)) ^ version;
}

bool PlayableHandle_IsValid(PlayableHandle* self);
kavrin::corlib::TypeObject* PlayableHandle_GetPlayableType(PlayableHandle* self);
bool PlayableHandle_CompareVersion(PlayableHandle lhs, PlayableHandle rhs);
// IsPlayableOfType<T> with the class of T: the very type, a derived one does not match.
bool PlayableHandle_IsPlayableOfTypeOf(PlayableHandle* self, kavrin::Class* type);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableHandle);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableOutputHandle);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableGraph);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_Playable);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableOutput);
