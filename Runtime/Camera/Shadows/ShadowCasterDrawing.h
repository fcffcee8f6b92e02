#pragma once

// Drawing the casters of one shadow split (a cascade, a cube face or a spot frustum): each
// visible caster sub-mesh becomes a 16-byte record with a 64-bit key that puts material state in
// the high bits and depth (or the static-batch index) in the low ones, so that one ascending sort
// both groups state changes and orders each group front to back. The sorted records are drawn
// through a NodeBatcher with the materials' shadow-caster passes; a batch is flushed when the key's
// state bits, the renderer-type group, the LOD-fade sign or the instancing answer change. Also the
// scratch record a shadow-map render job carries per slice of a split.

#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class RenderNodeQueue;
class Shader;
class SharedMaterialData;
struct ShadowMapJobHeader;

// One visible caster: its node in the caster queue, the centre its depth is measured at, the
// splits it is visible in (bit n: split n) and its material slots [first, end).
struct ShadowCasterEntry
{
    const void* reserved;
    const Vector3f* boundsCentre;
    int32_t rendererIndex;
    int32_t visibleSplitMask;
    uint64_t firstMaterialSlot;
    uint64_t endMaterialSlot;
};
static_assert(sizeof(ShadowCasterEntry) == 40, "caster entries are 40-byte records");

// One sub-mesh of a caster with the shadow-caster pass it draws with.
struct ShadowCasterMaterialSlot
{
    int32_t subMeshIndex;
    int32_t passIndex;
    Shader* shader;
    SharedMaterialData* material;
};
static_assert(sizeof(ShadowCasterMaterialSlot) == 24, "material slots are 24-byte records");

// What the sort orders: the key, then which caster and which of its slots.
struct CasterDrawRecord
{
    uint64_t key;
    int32_t casterIndex;
    int32_t materialSlotIndex;
};
static_assert(sizeof(CasterDrawRecord) == 16, "draw records are sorted as 16-byte records");

// Key fields (bit 0 = least significant).
enum : uint64_t
{
    kCasterKeyDepthBits = 14,
    kCasterKeyDepthMax = (1u << kCasterKeyDepthBits) - 1, // 16383
    kCasterKeyStaticBatchMask = 0xFFFF,
    kCasterKeySubMeshShift = 16,
    kCasterKeySortingShift = 24,
    kCasterKeySortingMask = 0x7FFF,
    kCasterKeyTransformShift = 39,
    kCasterKeyMaterialShift = 40,
    kCasterKeyMaterialMask = 0x3FFFFF,
    kCasterKeyInstancingShift = 62,
    kCasterKeyTwoSidedShift = 63,
    // Bits 39 and up: the state that decides whether two records may share a batch.
    kCasterKeyStateMask = ~((1ull << kCasterKeyTransformShift) - 1),
    kCasterKeyMaterialHighMask = 0x3FFFFC0000000000ull, // bits 42-61
};

// Why a pending caster batch was drawn before the next record.
enum ShadowCasterBreakReason
{
    kCasterBreakNone = 0,
    kCasterBreakStateChanged = 1,       // transform kind unchanged but the state, group or LOD-fade sign did change
    kCasterBreakTransformKind = 5,      // key bit 39 (odd negative scale)
    kCasterBreakTwoSided = 9,           // key bit 63
    kCasterBreakMaterial = 10,          // key bits 42-61
    kCasterBreakInstancingMode = 1,     // an instanced batch meets another instancing mode
    kCasterBreakNoInstancingBuffer = 12,
    kCasterBreakPropertyBlock = 13,     // the slot's property block cannot join the instanced batch
};

// Renderer types 5 to 8 draw with their own per-draw state vector.
inline bool IsShadowCasterSpecialTypeGroup(uint32_t rendererType) { return rendererType >= 5 && rendererType <= 8; }

// The instanced batch being collected, for CheckInstancingBreak.
struct ShadowCasterBatchState
{
    bool instanced = false;
    uint32_t instancingMode = 0;        // node instancing request bits of the batch (0-3)
    int32_t materialID = 0;
    bool hasInstancingBuffer = false;
    // The last property block answered for, and its answer.
    const ShaderPropertySheet* lastBlock = nullptr;
    bool lastBlockCompatible = false;
    bool lastBlockAnswered = false;
};

// What the slot brings to an instanced batch.
struct ShadowCasterInstancingData
{
    uint32_t instancingMode;
    const ShaderPropertySheet* propertyBlock; // null: none
    const Instancing::InstanceLayout* layout; // the batch's instance layout (null: nothing fits)
};

// The key of one material slot of a caster. viewProjection is the split's; instancingResult is
// only used when instancing is requested.
uint64_t CalculateShadowCasterKey(const RenderNode& node, const ShadowCasterMaterialSlot& slot, const Vector3f& centre, const Matrix4x4f& viewProjection,
                                  bool instancing);

// Appends one record per material slot of the caster (the counter gives the next free record).
void BuildCasterDrawRecords(const ShadowCasterEntry& caster, int casterIndex, const RenderNodeQueue& renderers, const ShadowCasterMaterialSlot* slots,
                            const Matrix4x4f& viewProjection, int& recordCount, CasterDrawRecord* records, bool instancing);

// Ascending unsigned order of the keys: quicksort with median-of-three (or of three medians from
// 66 records up) pivots, insertion sort at 31 records or fewer, heap sort once the depth budget
// (the count, three quarters of it per level) drops below 1.
void SortCasterDrawRecords(CasterDrawRecord* first, CasterDrawRecord* last);
// The same sort with the starting depth budget given (SortCasterDrawRecords starts at the count).
void SortCasterDrawRecordsWithBudget(CasterDrawRecord* first, CasterDrawRecord* last, float budget);

// 0 when the record may join the instanced batch, else the flush reason.
int CheckInstancingBreak(ShadowCasterBatchState& batch, const ShadowCasterMaterialSlot& slot, const ShadowCasterInstancingData& data);

// The flush reason between two consecutive records whose keys differ in the state bits (39 up);
// 0 when they are equal there.
int ShadowCasterKeyBreakReason(uint64_t previousKey, uint64_t key);

// A 4x4 copy; with flipZ the z row (the third component of each column) changes sign.
void CopyMatrixFlipZ(bool flipZ, const Matrix4x4f& source, Matrix4x4f& destination);
// The matrix part of a shadow job (splits, per-cascade matrices, spheres, faces, spot).
void CopyShadowJobMatrices(const ShadowMapJobHeader& source, ShadowMapJobHeader& destination);

// The per-draw state a caster draw hands on: the pass context (keywords and globals) and the sign
// of the renderer's LOD fade.
struct ShadowJobContext
{
    ShaderPassContext* passContext = nullptr;
    bool lodFadePositive = false;
    bool dynamicBatching = true;
    // The reason of the last flush between two records and how often each reason occurred.
    int lastBreakReason = kCasterBreakNone;
    int breakCounts[16] = {};
    void SetLODFadePositive(bool positive);
};

// Draws every caster sub-mesh visible in split `split` (per-caster masks when splitMasks is
// given: non-zero draws, else the entries' own split bits). Returns the records drawn.
int RenderShadowCasters(int split, GfxDevice& device, ShadowJobContext& context, const dynamic_array<ShadowCasterEntry>& casters,
                        const dynamic_array<ShadowCasterMaterialSlot>& slots, const RenderNodeQueue& renderers, const Matrix4x4f& viewProjection,
                        bool instancing, const uint8_t* splitMasks = nullptr);

// The caster list of a node queue: one entry per node (centre of its world bounds, visible in
// the splits of splitMask, or of its own mask when nodeSplitMasks is given: the cascade masks of
// CalculateCasterCascadeMasks, one per node) and one slot per material whose shader has a
// shadow-caster pass. Nodes without any such slot, or visible in no split, add no entry. The
// entries point into centres: it must outlive them and grow only through this call (which
// reserves room for the whole queue first, so entries of an earlier call may move).
void CollectShadowCasterEntries(const RenderNodeQueue& renderers, int32_t splitMask, dynamic_array<Vector3f>& centres,
                                dynamic_array<ShadowCasterEntry>& casters, dynamic_array<ShadowCasterMaterialSlot>& slots,
                                const uint8_t* nodeSplitMasks = nullptr);

// The scratch one asynchronous shadow draw runs with: a slice of one split's casters and a copy
// of the caller's shader state.
class ShadowMapJobHeaderScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    explicit ShadowMapJobHeaderScratch(MemLabelId label);
    ~ShadowMapJobHeaderScratch() override;
    ShadowMapJobHeaderScratch(const ShadowMapJobHeaderScratch&) = delete;
    ShadowMapJobHeaderScratch& operator=(const ShadowMapJobHeaderScratch&) = delete;

    void Prepare(const GfxDeviceAsyncCommand::Arg*) override {}
    void Retain() { __atomic_add_fetch(&refCount, 1, __ATOMIC_RELAXED); }
    // The device releases a scratch after running it; the last reference frees it.
    void Release() override;

    MemLabelId memLabel;
    int32_t refCount;
    // The caster queue and the material slots the entries index (set by the shadow-map render).
    const RenderNodeQueue* renderers;
    const dynamic_array<ShadowCasterMaterialSlot>* materialSlots;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties;
    uint8_t flag;
    dynamic_array<ShadowCasterEntry> casters;
    uint8_t dynamicBatching;
    int32_t splitIndex;
    uint8_t instancing;
    // Not part of the copied state: the flag set while command buffers run (cleared in copies).
    uint8_t commandBufferFlag;
};
