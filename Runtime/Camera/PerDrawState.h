#pragma once

// Built-in shader values that change from node to node within a render loop: level-of-detail
// fade, light-probe spherical harmonics, probe occlusion, main light colour, the two reflection
// probes and the light-probe proxy volume. Each state record (one per drawing job) remembers the
// value last sent and sends a new one only on change, first flushing the batch the job's
// NodeBatcher holds, since a batch shares these values. When the current pass is instanced and
// the value travels per instance it goes straight to the device block, without a flush.

#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class BaseRenderer;

// Built-in table indices of these values.
enum PerDrawBuiltin
{
    kPerDrawLightColor0 = 35,
    kPerDrawProbesOcclusion = 47,
    kPerDrawLODFade = 64,
    kPerDrawLightmapST = 65,
    kPerDrawDynamicLightmapST = 66,
    kPerDrawSHAr = 67, // .. zolva_SHC at 73
    kPerDrawSHC = 73,
    kPerDrawSpecCube0HDR = 99, // HDR, BoxMax, BoxMin, ProbePosition; slot 1 from 103
    kPerDrawSpecCube1HDR = 103,
    kPerDrawProbeVolumeMin = 110,
    kPerDrawProbeVolumeSizeInv = 111,
    kPerDrawProbeVolumeParams = 112,
    kPerDrawProbeVolumeWorldToObjectMatrix = 18,
    kPerDrawSpecCube0Texture = 20,
    kPerDrawSpecCube1Texture = 21,
    kPerDrawProbeVolumeSHTexture = 22,
};

// The reflection probes of a node, compared as raw bytes.
struct NodeReflectionProbeSlot
{
    float centre[3];
    float extents[3];
    uint32_t cubeTexture;
    float hdrDecode[4];
    float probePosition[3];
    float boxProjection;
};
struct NodeReflectionProbeData
{
    NodeReflectionProbeSlot slots[2];
    float blendFactor;
};
static_assert(sizeof(NodeReflectionProbeSlot) == 60, "probe slots are compared as 60-byte records");
static_assert(sizeof(NodeReflectionProbeData) == 124, "probe records are compared as 124-byte records");

// One light-probe proxy volume.
struct ProbeVolumeDrawData
{
    uint32_t shTexture;
    uint32_t shTexture2; // lighting mode 3
    float texelSize;
    float centre[3];
    float extents[3];
    Matrix4x4f worldToObject;
    uint8_t localSpace;
    uint8_t flag2;
    uint8_t padding[2];
};
// Default record: both textures default3DTexture, texel size 1, infinite extents, identity.
ProbeVolumeDrawData GetDefaultProbeVolumeDrawData(uint32_t default3DTexture = 0);

struct ProbeVolumeRecords
{
    dynamic_array<ProbeVolumeDrawData> records{kMemTempJobAlloc};
    bool enabled = false;
};
// The record at index, or the default record for -1 (or any index outside the list).
ProbeVolumeDrawData GetProbeVolumeDrawData(const ProbeVolumeRecords& records, int index);
// A device supports proxy volumes with renderer type 2, 13, 14, 16, 17, 18, 21, 22 or 23, 3D render
// support, and graphics format 89 (else 52) sampleable.
bool DeviceSupportsProbeVolumes(int rendererType, bool supports3DRender, bool format89Sampleable, bool format52Sampleable);
// Empties the list; enabled when light probes exist, the device supports proxy volumes and the
// graphics tier enables them.
void ResetProbeVolumeRecords(ProbeVolumeRecords& records, bool lightProbesExist, bool deviceSupportsVolumes, bool tierEnablesVolumes);
// No proxy volume component exists in this system: always -1 (the node stores 0xFFFF).
int GetRendererProbeVolumeIndex(const ProbeVolumeRecords& records, const BaseRenderer& renderer);

// zolva_LODFade for fade f: (|f|, min(floor(16 |f|), 15) / 16, 0, w unchanged).
Vector4f ComputeLODFadeVector(float fade, float w);
void SetLODFadeDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& state, float fade);
void SetLODCrossFadeKeyword(ShaderPassContext& state, bool on);

class LODFadeDrawState
{
public:
    void Init(NodeBatcher& batcher);
    void Set(float fade);
    float GetLast() const { return m_Last; }

private:
    NodeBatcher* m_Batcher = nullptr;
    float m_Last = 0.0f;
};

class SHDrawState
{
public:
    void Init(NodeBatcher& batcher, BuiltinShaderParamValues& builtins, ShaderPassContext& state);
    void Set(NodeBatcher& batcher, ShaderPassContext& state, const Vector4f sh[7], bool on);

private:
    BuiltinShaderParamValues* m_Builtins = nullptr;
    Vector4f m_Last[7];
    bool m_On = false;
};
void SetSHDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& state, const Vector4f sh[7], bool on);

class ProbeOcclusionDrawState
{
public:
    void Init(NodeBatcher& batcher, BuiltinShaderParamValues& builtins);
    void Set(const Vector4f& occlusion);

private:
    NodeBatcher* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
    Vector4f m_Last;
};

// The main light's colour (null: no light) and the node's fade for it.
class MainLightColorDrawState
{
public:
    void Init(NodeBatcher& batcher, BuiltinShaderParamValues& builtins);
    void Set(const Vector4f* lightColor, float fade);
    void SetInstanced(const Vector4f* lightColor);

private:
    NodeBatcher* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
    float m_LastFade = 0.0f;
};

class ReflectionProbeDrawState
{
public:
    void Init(NodeBatcher& batcher, BuiltinShaderParamValues& builtins);
    // Sends the record when its bytes differ from the last one.
    void Set(const NodeReflectionProbeData& data);
    // Flushes and sends all eight vectors and both cube textures.
    void Apply(const NodeReflectionProbeData& data);
    // The record sent last (zeros after Init).
    const NodeReflectionProbeData& GetLast() const { return m_Last; }

private:
    NodeBatcher* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
    NodeReflectionProbeData m_Last;
};

class ProbeVolumeDrawState
{
public:
    void Init(NodeBatcher& batcher, BuiltinShaderParamValues& builtins, uint32_t default3DTexture = 0);
    // Applies the node's volume when its index or lighting mode differs from the last ones.
    void Set(const ProbeVolumeRecords& records, int volumeIndex, int lightingMode);
    int GetLastIndex() const { return m_LastIndex; }
    int GetLastMode() const { return m_LastMode; }

private:
    NodeBatcher* m_Batcher = nullptr;
    int m_LastIndex = -1;
    int m_LastMode = 4;
};
void ApplyProbeVolume(NodeBatcher& batcher, const ProbeVolumeDrawData& record, int lightingMode, bool hasVolume);
