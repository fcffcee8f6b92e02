#pragma once

// Shader tags ("LIGHTMODE" = "ForwardBase", "RenderType" = "Opaque") as small integer ids from one
// process-wide registry. Texts compare case-insensitively on ASCII letters only and keep the
// spelling of their first registration; ids are dense, in order of first registration; 0 means
// no tag (the empty text and "<invalid>"). Any thread may register or look up.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>

typedef int32_t ShaderTagID;

// The id of a text, registering it when new; 0 for the empty text.
ShaderTagID GetShaderTagId(const char* text);
// A copy of the text of an id: "" for 0, "<unknown tag>" when no entry has the id.
core::string GetShaderTagName(ShaderTagID id);
// The registry's own text of an id, valid until CleanupShaderTags: "" for 0, null when no entry
// has the id.
const char* FindShaderTagText(ShaderTagID id);

// Created by the shader runtime's start-up, right after the keyword registry.
void InitShaderTags();
void CleanupShaderTags();

// The well-known ids, 0 before InitShaderTags.
extern ShaderTagID kLightModeTagId;          // "LIGHTMODE"
extern ShaderTagID kShadowCasterTagId;       // "SHADOWCASTER"
extern ShaderTagID kShadowCollectorTagId;    // "SHADOWCOLLECTOR"
extern ShaderTagID kVertexTagId;             // "Vertex"
extern ShaderTagID kVertexLMTagId;           // "VertexLM"
extern ShaderTagID kVertexLMRGBMTagId;       // "VertexLMRGBM"
extern ShaderTagID kTrueTagId;               // "true"
extern ShaderTagID kQueueTagId;              // "QUEUE"
extern ShaderTagID kRequireOptionsTagId;     // "REQUIREOPTIONS"
extern ShaderTagID kForceNoShadowCastingTagId; // "FORCENOSHADOWCASTING"
extern ShaderTagID kIgnoreProjectorTagId;    // "IGNOREPROJECTOR"
extern ShaderTagID kShadowSupportTagId;      // "SHADOWSUPPORT"
extern ShaderTagID kPassFlagsTagId;          // "PASSFLAGS"
extern ShaderTagID kRenderTypeTagId;         // "RenderType"
extern ShaderTagID kDisableBatchingTagId;    // "DisableBatching"
extern ShaderTagID kLodFadingTagId;          // "LodFading"
extern ShaderTagID kRenderPipelineTagId;     // "RenderPipeline"

enum ShaderLightMode
{
    kShaderLightModeAlways = 0,
    kShaderLightModeVertex = 1,
    kShaderLightModeVertexLM = 2,
    kShaderLightModeVertexLMRGBM = 3,
    kShaderLightModeForwardBase = 4,
    kShaderLightModeForwardAdd = 5,
    kShaderLightModePrepassBase = 6,
    kShaderLightModePrepassFinal = 7,
    kShaderLightModeShadowCaster = 8,
    kShaderLightModeShadowCollector = 9,
    kShaderLightModeDeferred = 10,
    kShaderLightModeMeta = 11,
    kShaderLightModeMotionVectors = 12,
    kShaderLightModeNeverExecuted = 13,
    kShaderLightModeSRPDefaultUnlit = 14,
    kShaderLightModeCount = 15,
};

// Light mode index to tag id.
extern ShaderTagID kShaderLightModeTagIds[kShaderLightModeCount];
// The light mode of a "LIGHTMODE" tag value: the first equal table entry, else
// kShaderLightModeNeverExecuted.
ShaderLightMode GetShaderLightModeFromTag(ShaderTagID value);
