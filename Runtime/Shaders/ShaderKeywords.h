#pragma once

// Shader keywords: names that select shader variants ("SHADOWS_SCREEN", "_EMISSION"). At run time
// a keyword is its index in the process-wide registry (0..255, given in order of first
// registration) and a set of keywords is 256 bits. The 33 built-in keywords are registered first
// and keep the indices of kShaderKeywordBuiltin*. Names are touched only when sets are built from
// or turned back into the space-separated strings that materials store.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>
#include <vector>

typedef int32_t ShaderKeyword;

enum
{
    kMaxShaderKeywords = 256,
    kShaderKeywordBuiltinCount = 33,
    // Returned for every name past the registry's capacity.
    kShaderKeywordOverflow = 255,
};

// Built-in keyword indices, fixed by their registration order.
enum ShaderKeywordBuiltin
{
    kShaderKeywordSpot = 0,
    kShaderKeywordDirectional = 1,
    kShaderKeywordDirectionalCookie = 2,
    kShaderKeywordPoint = 3,
    kShaderKeywordPointCookie = 4,
    kShaderKeywordShadowsDepth = 5,
    kShaderKeywordShadowsScreen = 6,
    kShaderKeywordShadowsCube = 7,
    kShaderKeywordShadowsSoft = 8,
    kShaderKeywordShadowsSplitSpheres = 9,
    kShaderKeywordShadowsSingleCascade = 10,
    kShaderKeywordLightmapOn = 11,
    kShaderKeywordDirLightmapCombined = 12,
    kShaderKeywordDynamicLightmapOn = 13,
    kShaderKeywordLightmapShadowMixing = 14,
    kShaderKeywordShadowsShadowmask = 15,
    kShaderKeywordLightprobeSH = 16,
    kShaderKeywordFogLinear = 17,
    kShaderKeywordFogExp = 18,
    kShaderKeywordFogExp2 = 19,
    kShaderKeywordEmission = 20,
    kShaderKeywordVertexLightOn = 21,
    kShaderKeywordSoftParticlesOn = 22,
    kShaderKeywordHDROn = 23,
    kShaderKeywordLODFadeCrossfade = 24,
    kShaderKeywordInstancingOn = 25,
    kShaderKeywordProceduralInstancingOn = 26,
    kShaderKeywordSinglePassStereo = 27,
    kShaderKeywordETC1ExternalAlpha = 28,
    kShaderKeywordStereoInstancingOn = 29,
    kShaderKeywordStereoMultiviewOn = 30,
    kShaderKeywordStereoCubemapRenderOn = 31,
    kShaderKeywordEditorVisualization = 32,
};

// 256 bits, one per keyword index; copied by value.
struct ShaderKeywordSet
{
    uint64_t bits[4];

    ShaderKeywordSet() : bits{0, 0, 0, 0} {}

    void Enable(ShaderKeyword index) { bits[(uint32_t)index >> 6 & 3] |= 1ull << (index & 63); }
    void Disable(ShaderKeyword index) { bits[(uint32_t)index >> 6 & 3] &= ~(1ull << (index & 63)); }
    void Set(ShaderKeyword index, bool enabled) { enabled ? Enable(index) : Disable(index); }
    bool IsEnabled(ShaderKeyword index) const { return (bits[(uint32_t)index >> 6 & 3] >> (index & 63) & 1) != 0; }
    void Reset() { bits[0] = bits[1] = bits[2] = bits[3] = 0; }
    bool IsEmpty() const { return (bits[0] | bits[1] | bits[2] | bits[3]) == 0; }
    int Count() const
    {
        return __builtin_popcountll(bits[0]) + __builtin_popcountll(bits[1]) + __builtin_popcountll(bits[2]) + __builtin_popcountll(bits[3]);
    }
    bool operator==(const ShaderKeywordSet& other) const
    {
        return bits[0] == other.bits[0] && bits[1] == other.bits[1] && bits[2] == other.bits[2] && bits[3] == other.bits[3];
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }
};

// The index of a name, registering it when new. Past 256 names the name is not registered: the
// overflow is logged once and 255 returned. Safe from any thread.
ShaderKeyword GetShaderKeywordIndex(const char* name);
// The name of an index; "" when no name has it. The text belongs to the registry.
const char* GetShaderKeywordName(ShaderKeyword index);
// How many names the registry holds (0 while it does not exist).
int GetShaderKeywordCount();

// Creates the registry with the built-in keywords; the cleanup frees it.
void InitializeShaderKeywords();
void CleanupShaderKeywords();

// The set of the names of a string split at spaces (empty pieces skipped); names are registered.
void ShaderKeywordSetFromString(const core::string& text, ShaderKeywordSet& out);
void ShaderKeywordSetFromString(const char* text, size_t length, ShaderKeywordSet& out);
// The names of the set's members, sorted by bytes.
void ShaderKeywordSetToNames(const ShaderKeywordSet& set, std::vector<core::string>& out);
// The names separated by single spaces.
void JoinShaderKeywordNames(const std::vector<core::string>& names, core::string& out);
// ShaderKeywordSetToNames, then JoinShaderKeywordNames: the keyword string materials store.
void ShaderKeywordSetToString(const ShaderKeywordSet& set, core::string& out);
