#pragma once

// GPU instancing: where per-instance values live in the programs' instancing constant buffers
// (the layout), how they are packed instance by instance into CPU blocks (the fills), and the
// instanced draws that allocate, fill (on a job) and upload those blocks.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobTypes.h"

#include <cstdint>
#include <span>
#include <vector>

class GfxDevice;
class GpuProgramParameters;
class RenderNodeQueue;
struct RenderNode;
struct RenderNodeBatchItem;
class ShaderPropertySheet;
class VertexDeclaration;

namespace Instancing
{
// Capability word, all bits clear until the device's capabilities are complete.
enum CapabilityBits : uint32_t
{
    kCapEnabled = 1u << 0,
    kCapDynamicArraySize = 1u << 1,
    kCapBucketedCount = 1u << 2,
    kCapExactSizes = 1u << 3,
};
extern uint32_t CapabilityFlags;
extern uint32_t MaxConstantBufferSize;

// Recomputes the two words from the graphics capabilities.
void OnGraphicsCapsReady();
// The callbacks the capabilities run once they are complete (the word above registers itself).
typedef void (*CapsCallback)();
void RegisterCapsCallback(CapsCallback callback);
void UnregisterCapsCallback(CapsCallback callback);
void InvokeCapsCallbacks();
bool IsEnabled();
bool IsArraySizeBucketed();
// Bits 25 ("INSTANCING_ON") and 26 ("PROCEDURAL_INSTANCING_ON") of a keyword word.
void SetBatchMode(uint64_t& keywords, int mode);
inline void* PassThrough(void* pointer) { return pointer; }

enum ComponentClass : uint8_t { kClassFloat = 0, kClassHalf = 1, kClassInt = 2 };
enum Shape : uint8_t { kShapeScalar = 0, kShapeVector = 1, kShapeMatrix = 2 };
enum { kNotBuiltin = 255, kBuiltinCount = 15 };

struct LayoutEntry
{
    int32_t name;
    uint8_t slot;
    uint8_t builtin;
    uint8_t type; // low nibble ComponentClass, high nibble Shape
    uint8_t count;
    uint16_t offset;
    uint16_t stride;

    int ComponentClassOf() const { return type & 0xF; }
    int ShapeOf() const { return type >> 4; }
    int ComponentSize() const { return ComponentClassOf() == kClassHalf ? 2 : 4; }
    int ElementSize() const { return ComponentSize() * count; }
};
static_assert(sizeof(LayoutEntry) == 12, "layout entries are 12 bytes");

struct NameKind
{
    int32_t name;
    int32_t kind; // 0 float, 1 vector, 2 matrix (per instance), 3 ordinary uniform
};

// Constant-buffer key: name id low, size high.
inline uint64_t MakeBufferKey(int32_t name, uint32_t size) { return (uint64_t)(uint32_t)name | ((uint64_t)size << 32); }
inline int32_t BufferKeyName(uint64_t key) { return (int32_t)(uint32_t)key; }
inline uint32_t BufferKeySize(uint64_t key) { return (uint32_t)(key >> 32); }

struct BuiltinProperty
{
    int32_t name;
    int32_t arrayName;
    uint8_t components;
    uint8_t halfAllowed;
    uint8_t groupSize;
    const char* typeText;
};
extern BuiltinProperty kBuiltinProperties[kBuiltinCount];
// Name texts of the table's rows (resolved into kBuiltinProperties by StaticInitialize).
extern const char* const kBuiltinNameTexts[kBuiltinCount];
extern const char* const kBuiltinArrayNameTexts[kBuiltinCount];
int GetBaseInstanceIDName();
// Fills the table and the base-instance id once (safe to call again), registers the
// capability callback.
void StaticInitialize();

extern const float kDefaultZeros[32];
extern const float kDefaultOnes[16];

class InstanceLayout
{
public:
    InstanceLayout();

    // stages: six holders (null when a stage has no program).
    void BuildFromStages(const GpuProgramParameters* const* stages);
    void Build(const GpuProgramParameters* const* stages, int count);
    void Clear();
    bool IsSheetCompatible(const ShaderPropertySheet& sheet) const;
    // Sizes, resizes (dynamic array size) and allocates one block per buffer for n instances.
    // keys receives the unchanged layout keys; sizes the data block sizes.
    void AllocateBuffers(GfxDevice& device, void** blocks, uint64_t* keys, size_t* sizes, uint32_t n) const;
    // Bound keys for n instances (dynamic array size), as AllocateBuffers hands them to the device.
    void ComputeBoundKeys(uint32_t n, uint64_t* boundKeys, uint32_t* boundCount) const;
    size_t DataBlockSize(int slot, uint32_t n) const;
    // Kind recorded for name, -1 when absent.
    int FindNameKind(int32_t name) const;

    bool dynamicArraySize;
    uint32_t maxInstances;
    uint32_t builtinMask;
    const ShaderPropertySheet* fallbackSheet;
    std::vector<NameKind> nameKinds;
    std::vector<uint64_t> constantBuffers;
    std::vector<uint32_t> lastEntry;
    std::vector<LayoutEntry> entries;
    uint32_t contiguousGroups;

    int AddConstantBuffer(uint64_t key);
    bool InsertEntry(int32_t name, int slot, int type, int rows, int columns, int structStride, int offset);
    void NoteEntry(const LayoutEntry& entry);
    void FindContiguousGroups();
    void FindLastEntries();
};

// Where the values of a command-buffer draw come from.
struct DrawAPIArgs
{
    DrawAPIArgs(const ShaderPropertySheet* sheet, const float* shA, const float* shB, const float* occlusion, int channel);
    DrawAPIArgs(const DrawAPIArgs& other);
    DrawAPIArgs& operator=(const DrawAPIArgs& other);
    ~DrawAPIArgs();

    uint32_t mask;
    const ShaderPropertySheet* sheet; // a reference is held
    float shA[3][4];
    float shB[4][4];
    float occlusion[4];
    int32_t occlusionChannel;
    uint8_t present;
};

// Where the values of a render-loop batch come from: the nodes of the queue, one run of
// itemsPerInstance batch items per instance (the node item, then the probe and lightmap values the
// render loop recorded as four-float items).
struct RenderLoopArgs
{
    RenderLoopArgs() = default;
    RenderLoopArgs(const RenderLoopArgs& other) { *this = other; }
    RenderLoopArgs& operator=(const RenderLoopArgs& other);
    // Copies the viewed items into this record's own array (what a job keeps).
    void OwnItems();
    // Sets itemsPerInstance and the three item positions from the layout's built-in rows.
    void SetItemLayout(uint32_t builtinMask);

    uint32_t mask = 0;
    const RenderNodeBatchItem* items = nullptr;
    uint32_t itemCount = 0;
    std::vector<uint8_t> ownedItems;
    uint32_t itemsPerInstance = 1;
    uint32_t shIndex = 0;
    uint32_t occlusionIndex = 0;
    uint32_t lightmapIndex = 0;
    const RenderNodeQueue* queue = nullptr;
};

// 0 in primary (index and byte offset of its value set), 1 only in fallback, 2 in neither.
int FindInstanceValue(int32_t name, int shape, const ShaderPropertySheet* primary, const ShaderPropertySheet* fallback, int* index, int* offset);

// Entries, groups, the block per slot, instances first .. first+count-1.
template<typename Args>
void FillInstanceData(const std::vector<LayoutEntry>& entries, uint32_t contiguousGroups, void* const* blocks, uint32_t first, uint32_t count,
                      const ShaderPropertySheet* fallbackSheet, const Args& args);

template<>
void FillInstanceData<DrawAPIArgs>(const std::vector<LayoutEntry>& entries, uint32_t contiguousGroups, void* const* blocks, uint32_t first,
                                   uint32_t count, const ShaderPropertySheet* fallbackSheet, const DrawAPIArgs& args);

template<>
void FillInstanceData<RenderLoopArgs>(const std::vector<LayoutEntry>& entries, uint32_t contiguousGroups, void* const* blocks, uint32_t first,
                                      uint32_t count, const ShaderPropertySheet* fallbackSheet, const RenderLoopArgs& args);
// True when the batch's first node is drawn by the sprite renderer (SetSpriteDrawCallback);
// otherwise logs a warning and returns false.
bool CheckSpriteRenderer(const RenderNodeBatchItem& first, const RenderNodeQueue& queue);
typedef void (*NodeDrawCallback)(const RenderNodeQueue&, uint32_t, uint32_t, int);
void SetSpriteDrawCallback(NodeDrawCallback callback);

template<typename Args>
void ScheduleFill(const InstanceLayout& layout, JobFence& fence, void* const* blocks, uint32_t first, uint32_t count, const Args& args);

// What one instanced draw of a mesh binds.
struct MeshDrawBuffers
{
    GfxBuffer* indexBuffer = nullptr; // its stride gives the index size
    std::vector<VertexStreamSource> streams;
    VertexDeclaration* declaration = nullptr;
};

struct LightProbeData
{
    const float* shA = nullptr; // 3 vectors
    const float* shB = nullptr; // 4 vectors
    const float* occlusion = nullptr;
    int occlusionChannel = -1;
};

// What one run of a render-loop batch draws; bit 0 of the setup result: the node can be drawn.
struct InstancedDrawSetup
{
    MeshDrawBuffers buffers;
    DrawBuffersRange range{};
};
typedef uint32_t (*DrawSetupCallback)(const RenderNode& node, uint32_t channelMask, uint32_t subIndex, InstancedDrawSetup& out, void* context);

void DrawRenderLoopInstances(GfxDevice& device, const InstanceLayout& layout, const RenderNodeQueue& queue, const RenderNodeBatchItem* items,
                             uint32_t itemCount, uint32_t channelMask, DrawSetupCallback setup, void* context);
// The runs of a batch: split where the mesh or the sub-index changes or a block is full.
struct InstanceRun
{
    uint32_t first, count, blockOffset;
    uint8_t setup;
};
void SplitInstanceRuns(const RenderNodeQueue& queue, const RenderNodeBatchItem* items, uint32_t itemsPerInstance, uint32_t instances,
                       uint32_t maxInstances, std::vector<InstanceRun>& runs);

void DrawAPIInstances(GfxDevice& device, const InstanceLayout& layout, const ShaderPropertySheet& sheet, const LightProbeData& probes,
                      const MeshDrawBuffers& buffers, const DrawBuffersRange& range);
bool FillDefaultInstance(GfxDevice& device, const InstanceLayout& layout);
} // namespace Instancing

// A fill scheduled as a job: own copies of what the fill reads.
template<typename Args>
struct InstanceBufferJobData
{
    InstanceBufferJobData(const Instancing::InstanceLayout& layout, void* const* blocks, uint32_t first, uint32_t count, const Args& args);
    ~InstanceBufferJobData() {}
    static void Execute(void* data);

    std::vector<Instancing::LayoutEntry> entries;
    uint32_t contiguousGroups;
    std::vector<void*> blocks;
    uint32_t first, count;
    const ShaderPropertySheet* fallbackSheet;
    Args args;
};
