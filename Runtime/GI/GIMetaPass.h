#pragma once

// The GI inputs drawn on the GPU: each renderer of a realtime-GI system drawn with its
// material's meta pass into an off-screen target onto which the unit square of the system's
// lightmap UV space is mapped, read back into a CPU image for the kit. The meta passes read the
// control uniforms set here.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>
#include <utility>

class Light;
class Material;
class MeshRenderer;
class Object;
struct ImageRef;
struct StaticBatchInfo;

// One object to draw for a system: its realtime-lightmap scale and offset in the system (scale
// x, y, offset x, y) and, for terrain objects, the terrain material's texture scale and offset.
struct MetaObjectEntry
{
    InstanceID instanceID;
    float dynamicLightmapST[4];
    float terrainST[4];
};

enum GIMetaPassFlags
{
    kGIMetaAlbedo = 1,
    kGIMetaRealtimeEmission = 2,
    kGIMetaBakedEmission = 4,
    kGIMetaVertexControlFirst = 8
};

enum GIMetaOutputKind
{
    kGIMetaOutputAlbedo = 0,
    kGIMetaOutputEmission = 1
};

// The uniform values a draw with these flags sees ("zolva_MetaVertexControl",
// "zolva_MetaFragmentControl").
void GetMetaVertexControl(int passFlags, float out[4]);
void GetMetaFragmentControl(int passFlags, int kind, float out[4]);
// Whether an emission draw with these flags keeps a material of these lightmap flags.
bool MetaEmissionKeepsMaterial(int passFlags, uint32_t lightmapFlags);
// The submesh material slot materialIndex draws, for a renderer in a static batch range.
int MetaSubMeshIndex(int materialIndex, const StaticBatchInfo& batch);
// The (material, submesh) pairs a renderer draws, in slot order (a missing material is null).
void BuildMetaDrawList(const MeshRenderer& renderer, dynamic_array<std::pair<Material*, int> >& out);

// The last pass of the subshader (the material's active one for -1) whose light mode is the
// meta mode; -1 when none or no material.
int FindMetaPass(Material* material, int subShaderIndex = -1);

// Objects in memory only: nothing is loaded.
Object* FindObjectByInstanceID(InstanceID id);
// The object when its exact class is the one named.
MeshRenderer* GetMetaRenderer(InstanceID id);
Object* GetMetaTerrain(InstanceID id);
Light* GetLightByInstanceID(InstanceID id);

// Draws every entry with its materials' meta passes (or the default material's) into the active
// target; both control vectors read zero afterwards.
void DrawMetaPass(int passFlags, const dynamic_array<MetaObjectEntry>& entries, int kind);
// Draws into a temporary target of the image's size and reads it back into the image; false
// when no target could be had or the read-back failed. fixByteOrder turns ARGB texels into RGBA.
bool RenderMetaPassToImage(int kind, const dynamic_array<MetaObjectEntry>& entries, int passFlags, ImageRef& image, bool fixByteOrder);
// The system's albedo (width x height RGBA bytes, or after dilations and halvings when
// postProcess is set; the chart mask keeps dilation inside charts) and its emission (half-float
// RGBA texels). False with nothing written when they cannot be drawn.
bool RenderGIAlbedo(int width, int height, const dynamic_array<MetaObjectEntry>& entries, void* output, int halvings, int dilations, int passFlags,
                    bool postProcess, const uint32_t* chartMask);
bool RenderGIEmission(int width, int height, const dynamic_array<MetaObjectEntry>& entries, void* output, int halvings, int dilations, int passFlags,
                      bool postProcess, const uint32_t* chartMask);
