#pragma once

// Building a camera's render node queue from its cull: the renderers in view are flattened into
// nodes by parallel jobs (one linear page writer each), types without a job fill are filled on
// the main thread afterwards, and render-node sources may append one custom node each.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

class BaseRenderer;
class JobBatchDispatcher;
class ShaderPropertySheet;
struct CullResults;
struct SceneNode;

struct RenderNodeFillItem
{
    BaseRenderer* renderer;
    const SceneNode* sceneNode;
    float lodFade;
};

// Where a fill writes: node slots from nextNode on, side data through writer.
struct RenderNodeFillArgs
{
    RenderNodeQueue* queue;
    RenderNodeLinearWriter* writer;
    void* typeContext; // what the type's setup made for this build
    uint32_t flags;    // the build's flags
    uint32_t nextNode;
};

// Fills nodes for a run of items of one renderer type, writing slots nextNode, nextNode + 1, ...
// (at most one per item); returns the number of nodes written.
typedef int (*RendererTypeFillFunc)(RenderNodeFillArgs& args, const RenderNodeFillItem* items, int count);
typedef void* (*RendererTypeSetupFunc)(uint32_t flags);
typedef void (*RendererTypeCleanupFunc)(void* typeContext);

struct RendererTypeEntry
{
    RendererTypeSetupFunc setup;
    RendererTypeCleanupFunc cleanup;
    RendererTypeFillFunc mainThreadFill;
    RendererTypeFillFunc jobFill;
};

// Stores the fill functions of a renderer type (index below kRendererTypeCount).
void RegisterRendererType(int index, RendererTypeFillFunc mainThreadFill, RendererTypeFillFunc jobFill, RendererTypeSetupFunc setup,
                          RendererTypeCleanupFunc cleanup);
const RendererTypeEntry& GetRendererTypeEntry(int index);

// A source appends one custom node (kind 1) after the renderer nodes: it writes node nodeIndex
// (draw callback = its execute function, cleanup, custom data naming the nodes it applies to,
// from writer) and returns true, or false to add nothing.
typedef bool (*RenderNodeSourceFunc)(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, void* userData);
void RegisterRenderNodeSource(int key, RenderNodeSourceFunc fill, void* userData);
void UnregisterRenderNodeSource(int key);
int GetRenderNodeSourceCount();

// The fill every renderer shares: basic data, the renderer-wide sheet (null: none) and the
// material list into node nodeIndex. A node whose side data finds no page is skipped holding
// nothing: -1; else nodeIndex.
int FillRendererNodeBasics(const BaseRenderer& renderer, ShaderPropertySheet* sheet, RenderNodeQueue& queue, uint32_t nodeIndex,
                           RenderNodeLinearWriter& writer, float lodFade);

// A walk over the surviving nodes of one renderer list, in runs of equal renderer type (the low
// 6 bits of the renderer's type word).
struct RenderNodeDeferredEntry
{
    int32_t listId;
    int32_t position;
};
struct RenderNodeRunState
{
    int32_t outputIndex;         // the next node slot to write
    int32_t listId;
    int32_t position;            // in indices
    const int* indices;          // surviving node indices into nodes
    int32_t count;
    const SceneNode* nodes;
    RenderNodeQueue* queue;
    RenderNodeLinearWriter* writer;
    uint32_t fillFlags;
    // Per LOD group index: the group's fade mode (0: none) and its current fade; null: no groups.
    const uint8_t* lodFadeModes;
    const float* lodFades;
    int32_t lodGroupCount;
    // Per LOD group index the group's active level mask; with it each node takes its share of the
    // group's fade (GetRendererLODFade), without it the group's fade as it stands.
    const uint8_t* lodMasks;
    dynamic_array<RenderNodeDeferredEntry>* deferred;
};
// Fills a node for each node of the current run through its renderer's fill; a fill that
// writes nothing (-1) leaves the output index where it was.
void PrepareRenderNodeRun(RenderNodeRunState& state);
// For types without a fill: notes {list, position} of each visible node of the run for later and
// moves to the end of the run.
void DeferRenderNodeRun(RenderNodeRunState& state);

enum PrepareRenderNodeQueueFlags : uint32_t
{
    kPrepareRenderNodeQueueAllowSources = 1u << 0,
    kPrepareRenderNodeQueueFillFlag = 1u << 1, // handed on to the fill functions
};

struct RenderNodeQueuePrepareContext;

// Begins the build: null when nothing is in view. The jobs go to dispatcher when given, else to
// the job system (run here when there is none).
RenderNodeQueuePrepareContext* RenderNodeQueuePrepareBegin(const CullResults& results, uint32_t flags, RenderNodeQueue& queue,
                                                           JobBatchDispatcher* dispatcher = nullptr);
// Waits for the jobs, fills the main-thread items and the sources, frees the context. True when
// the node count changed.
bool RenderNodeQueuePrepareEnd(RenderNodeQueuePrepareContext* context, RenderNodeQueue& queue);
bool PrepareRenderNodeQueue(const CullResults& results, uint32_t flags, RenderNodeQueue& queue);

class Shader;
class SharedMaterialData;

// The replacement shader and tag of a render (culling results); no shader: no replacement.
struct ReplacementShaderRecord
{
    Shader* shader = nullptr;
    int tagNameID = 0;
};
// The sub-shader an object draws with: the object shader's active one without replacement; 0
// for a tag id of 0 or less; else the first replacement sub-shader whose tag has the object's
// value (the material's override, else the object shader's), -1 (not drawn) when none or when
// the object has no positive value.
int GetReplacementSubShaderIndex(Shader& objectShader, const ReplacementShaderRecord& replacement, const SharedMaterialData& material);

// The current quality level's "softVegetation".
bool IsSoftVegetationEnabled();
