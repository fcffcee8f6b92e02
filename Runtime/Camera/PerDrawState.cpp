/*
 * Sends the built-in shader values that change from node to node while breaking as few batches as
 * possible. Each state object remembers the values it last applied, and a Set call that finds them
 * unchanged, by its own test, returns without touching the batch. Otherwise it flushes the
 * NodeBatcher first, so that pending nodes are drawn with the values they were added under, and
 * then sends the new ones. Where the applied pass carries a value per instance, Set writes it to
 * the device block and skips the flush. Init has to run before Set, because it stores the batcher
 * or resets the remembered values to match the block. The Direct functions write the block and
 * keywords at once, with no batch involved.
 */
#include "Runtime/Camera/PerDrawState.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    constexpr int kCubeDimension = 4;
    constexpr int k3DDimension = 3;
    constexpr uint32_t kInstancedSHBits = 0x3F8u; // bits 3-9

    Vector4f Vec(const float* xyz, float w) { return Vector4f(xyz[0], xyz[1], xyz[2], w); }

    int Sign(float v) { return v > 0.0f ? 1 : v < 0.0f ? -1 : 0; }

    // The eight vectors of a probe record: per slot HDR, BoxMax, BoxMin, ProbePosition.
    void ProbeVectors(const NodeReflectionProbeData& data, Vector4f out[8])
    {
        // Each slot's centre and extents become two corners: centre 2 with extent 3 gives max 5
        // and min -1. The w components carry further data: the blend factor rides in the min
        // corner of slot 0, where slot 1 has a constant 1, and the box projection value rides with
        // the probe position. The order within a slot must match the order of the built-in
        // indices, since callers add 0 to 3 to the HDR index.
        for (int s = 0; s < 2; ++s)
        {
            const NodeReflectionProbeSlot& slot = data.slots[s];
            const float max[3] = {slot.centre[0] + slot.extents[0], slot.centre[1] + slot.extents[1], slot.centre[2] + slot.extents[2]};
            const float min[3] = {slot.centre[0] - slot.extents[0], slot.centre[1] - slot.extents[1], slot.centre[2] - slot.extents[2]};
            out[s * 4 + 0] = Vector4f(slot.hdrDecode[0], slot.hdrDecode[1], slot.hdrDecode[2], slot.hdrDecode[3]);
            out[s * 4 + 1] = Vec(max, 1.0f);
            out[s * 4 + 2] = Vec(min, s == 0 ? data.blendFactor : 1.0f);
            out[s * 4 + 3] = Vec(slot.probePosition, slot.boxProjection);
        }
    }

    void SetTextureInBlock(BuiltinShaderParamValues& builtins, int index, uint32_t id, int dimension)
    {
        builtins.textures[index].textureID = id;
        builtins.textures[index].dimension = dimension;
        builtins.dirty = true;
    }

    // The volume's values; with batcher they also go to the batch's sheet (after a flush).
    void SendProbeVolume(BuiltinShaderParamValues& builtins, NodeBatcher* batcher, const ProbeVolumeDrawData& record, int lightingMode, bool hasVolume)
    {
        const float min[3] = {record.centre[0] - record.extents[0], record.centre[1] - record.extents[1], record.centre[2] - record.extents[2]};
        const float lengthSq = record.extents[0] * record.extents[0] + record.extents[1] * record.extents[1] + record.extents[2] * record.extents[2];
        // Half over the extent is one over the full size: an extent of 4 spans 8 units and gives
        // 0.125. With no volume, or with extents whose squared length is at most 1e-10, the scale
        // stays at 1 and the division is skipped.
        Vector4f sizeInv(1.0f, 1.0f, 1.0f, 0.0f);
        if (hasVolume && lengthSq > 1e-10f)
            sizeInv = Vector4f(0.5f / record.extents[0], 0.5f / record.extents[1], 0.5f / record.extents[2], 0.0f);
        const Vector4f params(hasVolume ? 1.0f : 0.0f, record.localSpace != 0 ? 1.0f : 0.0f, record.texelSize, 0.0f);
        // Lighting mode 3 reads the record's second texture; other modes read the first.
        const uint32_t texture = lightingMode == 3 ? record.shTexture2 : record.shTexture;
        // The batcher's setters reach both the device block and the batch's sheet. Without a
        // batcher, as during Init, the block alone is written.
        if (batcher != nullptr)
        {
            batcher->SendVector(kPerDrawProbeVolumeMin, Vec(min, 0.0f));
            batcher->SendVector(kPerDrawProbeVolumeSizeInv, sizeInv);
            batcher->SendVector(kPerDrawProbeVolumeParams, params);
            batcher->SendMatrix(kPerDrawProbeVolumeWorldToObjectMatrix, record.worldToObject);
            batcher->SendTexture(kPerDrawProbeVolumeSHTexture, texture, k3DDimension);
            return;
        }
        builtins.SetVectorParam(kPerDrawProbeVolumeMin, Vec(min, 0.0f));
        builtins.SetVectorParam(kPerDrawProbeVolumeSizeInv, sizeInv);
        builtins.SetVectorParam(kPerDrawProbeVolumeParams, params);
        builtins.SetMatrixParam(kPerDrawProbeVolumeWorldToObjectMatrix, record.worldToObject);
        SetTextureInBlock(builtins, kPerDrawProbeVolumeSHTexture, texture, k3DDimension);
    }
}

// ---- Proxy volume records ----

ProbeVolumeDrawData GetDefaultProbeVolumeDrawData(uint32_t default3DTexture)
{
    ProbeVolumeDrawData record;
    // Clearing the whole record first zeroes the centre and whatever is not set below, so this has
    // to stay ahead of the assignments.
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.shTexture = default3DTexture;
    record.shTexture2 = default3DTexture;
    record.texelSize = 1.0f;
    const float infinity = std::numeric_limits<float>::infinity();
    // Infinite extents around a zero centre make a box without bounds; its min corner comes out as
    // minus infinity.
    record.extents[0] = record.extents[1] = record.extents[2] = infinity;
    record.worldToObject = Matrix4x4f(Matrix4x4f::kIdentity);
    record.localSpace = 1;
    record.flag2 = 1;
    return record;
}

ProbeVolumeDrawData GetProbeVolumeDrawData(const ProbeVolumeRecords& records, int index)
{
    // An index of -1 stands for no volume and gives the default record, as does an index past the
    // end of the list. The result is a copy, so later changes to the list do not reach it.
    if (index < 0 || (size_t)index >= records.records.size())
        return GetDefaultProbeVolumeDrawData();
    return records.records[index];
}

bool DeviceSupportsProbeVolumes(int rendererType, bool supports3DRender, bool format89Sampleable, bool format52Sampleable)
{
    switch (rendererType)
    {
        case 2: case 13: case 14: case 16: case 17: case 18: case 21: case 22: case 23:
            // Rendering to 3D textures is required, while one sampleable format out of the two is
            // enough.
            return supports3DRender && (format89Sampleable || format52Sampleable);
        default:
            return false;
    }
}

void ResetProbeVolumeRecords(ProbeVolumeRecords& records, bool lightProbesExist, bool deviceSupportsVolumes, bool tierEnablesVolumes)
{
    // Old records are dropped even when volumes end up disabled, so indices from an earlier run
    // must not be used after this call.
    records.records.resize_uninitialized(0);
    records.enabled = lightProbesExist && deviceSupportsVolumes && tierEnablesVolumes;
}

int GetRendererProbeVolumeIndex(const ProbeVolumeRecords& records, const BaseRenderer& renderer)
{
    // Only usage 2 (proxy volume) on an enabled list could name a volume, and no game object
    // carries a proxy volume component here.
    return -1;
}

// ---- Level-of-detail fade ----

Vector4f ComputeLODFadeVector(float fade, float w)
{
    // The sign is dropped here and the magnitude is also rounded down to sixteenths. A fade of
    // -0.3 gives x = 0.3 and y = 4 / 16 = 0.25. A fade of 1 would reach step 16, so the step is
    // capped at 15 and y is 0.9375. The w belongs to another value and passes through unchanged.
    const float magnitude = std::fabs(fade);
    const float bucket = std::min(std::floor(16.0f * magnitude), 15.0f) / 16.0f;
    return Vector4f(magnitude, bucket, 0.0f, w);
}

void SetLODCrossFadeKeyword(ShaderPassContext& state, bool on)
{
    state.keywords.Set(kShaderKeywordLODFadeCrossfade, on);
}

void SetLODFadeDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& state, float fade)
{
    // The current w is read back from the block so that writing the fade does not overwrite it.
    // The crossfade keyword goes on for positive fades and off for zero or negative ones.
    builtins.SetVectorParam(kPerDrawLODFade, ComputeLODFadeVector(fade, builtins.GetVectorParam(kPerDrawLODFade).w));
    SetLODCrossFadeKeyword(state, fade > 0.0f);
}

void LODFadeDrawState::Init(NodeBatcher& batcher)
{
    m_Batcher = &batcher;
    m_Last = 0.0f;
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    builtins.SetVectorParam(kPerDrawLODFade, Vector4f(0.0f, 0.0f, 0.0f, builtins.GetVectorParam(kPerDrawLODFade).w));
}

void LODFadeDrawState::Set(float fade)
{
    BuiltinShaderParamValues& builtins = m_Batcher->GetBuiltins();
    const Vector4f value = ComputeLODFadeVector(fade, builtins.GetVectorParam(kPerDrawLODFade).w);
    // With the fade sent per instance, nodes with different fades can share a batch, so no flush
    // is needed. The value is still remembered, for a later pass that is not instanced.
    if ((m_Batcher->GetInstancingFlags() & NodeBatcher::kInstancedLODFade) != 0)
    {
        builtins.SetVectorParam(kPerDrawLODFade, value);
        m_Last = fade;
        return;
    }
    // A change of sign, including to or from 0, goes straight to the flush. Within one sign the
    // tolerance differs, as tested below.
    const int sign = Sign(fade);
    if (sign == Sign(m_Last))
    {
        if (sign == 0)
            return;
        if (sign < 0 && std::fabs(m_Last - fade) <= 1e-6f)
            return;
        // Positive fades in the same sixteenth share a batch: after 0.50, a fade of 0.55 is
        // skipped because both floor to 8, while 0.57 floors to 9 and is sent. On a skip m_Last is
        // left alone, so the comparison stays with the value the batch really uses.
        if (sign > 0 && std::floor(16.0f * m_Last) == std::floor(16.0f * fade))
            return;
    }
    m_Batcher->Flush();
    m_Batcher->SendVector(kPerDrawLODFade, value);
    m_Last = fade;
}

// ---- Spherical harmonics ----

void SetSHDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& state, const Vector4f sh[7], bool on)
{
    state.keywords.Set(kShaderKeywordLightprobeSH, on);
    // The seven vectors rely on consecutive built-in indices starting at kPerDrawSHAr, in the
    // order of the array.
    for (int i = 0; i < 7; ++i)
        builtins.SetVectorParam(kPerDrawSHAr + i, sh[i]);
}

void SHDrawState::Init(NodeBatcher& batcher, BuiltinShaderParamValues& builtins, ShaderPassContext& state)
{
    m_Builtins = &builtins;
    for (Vector4f& v : m_Last)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_On = false;
    SetSHDirect(builtins, state, m_Last, false);
}

void SHDrawState::Set(NodeBatcher& batcher, ShaderPassContext& state, const Vector4f sh[7], bool on)
{
    // One set bit of the mask is enough to treat the vectors as per-instance data. The keyword is
    // still updated here without a flush.
    if ((batcher.GetInstancingFlags() & kInstancedSHBits) != 0)
    {
        SetSHDirect(batcher.GetBuiltins(), state, sh, on);
        std::memcpy(m_Last, sh, sizeof(m_Last));
        m_On = on;
        return;
    }
    // The comparison is by bytes, so 0.0 and -0.0 count as different; that costs an extra flush
    // but does not lose a change.
    if (on == m_On && std::memcmp(m_Last, sh, sizeof(m_Last)) == 0)
        return;
    batcher.Flush();
    // Room for the seven vectors is reserved in one go, after the flush, before they are added one
    // by one.
    batcher.GetSheet().ReserveProperties(batcher.GetSheet().GetPropertyCount() + 7);
    state.keywords.Set(kShaderKeywordLightprobeSH, on);
    for (int i = 0; i < 7; ++i)
        batcher.SendVector(kPerDrawSHAr + i, sh[i]);
    std::memcpy(m_Last, sh, sizeof(m_Last));
    m_On = on;
}

// ---- Probe occlusion ----

void ProbeOcclusionDrawState::Init(NodeBatcher& batcher, BuiltinShaderParamValues& builtins)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    m_Last = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // The block receives the same zero that is remembered, so a first Set with zero occlusion can
    // return early without leaving an old value in place.
    builtins.SetVectorParam(kPerDrawProbesOcclusion, m_Last);
}

void ProbeOcclusionDrawState::Set(const Vector4f& occlusion)
{
    if ((m_Batcher->GetInstancingFlags() & NodeBatcher::kInstancedProbeOcclusion) != 0)
    {
        m_Builtins->SetVectorParam(kPerDrawProbesOcclusion, occlusion);
        m_Last = occlusion;
        return;
    }
    const float dx = occlusion.x - m_Last.x, dy = occlusion.y - m_Last.y, dz = occlusion.z - m_Last.z, dw = occlusion.w - m_Last.w;
    // The limit is on the squared distance, so changes of up to about 0.00001 are ignored. Because
    // m_Last is not moved on a skip, many tiny steps add up against the last sent value until one
    // of them is sent.
    if (dx * dx + dy * dy + dz * dz + dw * dw <= 1e-10f)
        return;
    m_Last = occlusion;
    m_Batcher->Flush();
    m_Batcher->SendVector(kPerDrawProbesOcclusion, occlusion);
}

// ---- Main light colour ----

void MainLightColorDrawState::Init(NodeBatcher& batcher, BuiltinShaderParamValues& builtins)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    m_LastFade = 0.0f;
}

void MainLightColorDrawState::Set(const Vector4f* lightColor, float fade)
{
    // The fade travels in the w of the SH vector kPerDrawSHC, so this path depends on the SH bits
    // of the instancing word. The colour itself is left to SetInstanced.
    if ((m_Batcher->GetInstancingFlags() & kInstancedSHBits) != 0)
    {
        m_Builtins->GetWritableVectorParam(kPerDrawSHC).w = fade;
        m_LastFade = fade;
        return;
    }
    // The test looks at the fade alone: a new lightColor with an unchanged fade sends nothing. One
    // state object therefore serves one light colour between Init calls.
    if (std::fabs(m_LastFade - fade) <= 1e-6f)
        return;
    m_LastFade = fade;
    m_Batcher->Flush();
    // The fade is multiplied into all four components: (2, 1, 0.5, 1) at fade 0.5 is sent as (1,
    // 0.5, 0.25, 0.5). A null colour is sent as zero.
    const Vector4f colour = lightColor != nullptr ? Vector4f(lightColor->x * fade, lightColor->y * fade, lightColor->z * fade, lightColor->w * fade)
                                                  : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_Batcher->SendVector(kPerDrawLightColor0, colour);
}

void MainLightColorDrawState::SetInstanced(const Vector4f* lightColor)
{
    if ((m_Batcher->GetInstancingFlags() & kInstancedSHBits) == 0)
        return;
    // The colour is sent unscaled here, because each instance brings its own fade in the SH
    // vector; scaling it as Set does would apply the fade twice.
    const Vector4f colour = lightColor != nullptr ? *lightColor : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_Builtins->SetVectorParam(kPerDrawLightColor0, colour);
    m_Builtins->GetWritableVectorParam(kPerDrawSHC).w = m_LastFade;
    m_Batcher->Flush();
    m_Batcher->SendVector(kPerDrawLightColor0, colour);
}

// ---- Reflection probes ----

void ReflectionProbeDrawState::Init(NodeBatcher& batcher, BuiltinShaderParamValues& builtins)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    // The record is later compared with memcmp, so its padding is cleared along with its fields.
    std::memset(static_cast<void*>(&m_Last), 0, sizeof(m_Last));
    Vector4f vectors[8];
    // The block gets the vectors of the zeroed record, so it agrees with m_Last and a first Set
    // with an all-zero record has nothing to send.
    ProbeVectors(m_Last, vectors);
    for (int i = 0; i < 4; ++i)
    {
        builtins.SetVectorParam(kPerDrawSpecCube0HDR + i, vectors[i]);
        builtins.SetVectorParam(kPerDrawSpecCube1HDR + i, vectors[4 + i]);
    }
    SetTextureInBlock(builtins, kPerDrawSpecCube0Texture, 0, kCubeDimension);
    SetTextureInBlock(builtins, kPerDrawSpecCube1Texture, 0, kCubeDimension);
}

void ReflectionProbeDrawState::Set(const NodeReflectionProbeData& data)
{
    // Padding bytes count in this test, so callers should zero a record before filling it;
    // otherwise equal probes could differ and split the batch.
    if (std::memcmp(&data, &m_Last, sizeof(data)) == 0)
        return;
    Apply(data);
}

void ReflectionProbeDrawState::Apply(const NodeReflectionProbeData& data)
{
    // Flushes and sends without comparing, for callers that need the values sent regardless. It
    // also updates m_Last, so a following Set with the same record is skipped.
    m_Batcher->Flush();
    Vector4f vectors[8];
    ProbeVectors(data, vectors);
    for (int i = 0; i < 4; ++i)
    {
        m_Batcher->SendVector(kPerDrawSpecCube0HDR + i, vectors[i]);
        m_Batcher->SendVector(kPerDrawSpecCube1HDR + i, vectors[4 + i]);
    }
    m_Batcher->SendTexture(kPerDrawSpecCube0Texture, data.slots[0].cubeTexture, kCubeDimension);
    m_Batcher->SendTexture(kPerDrawSpecCube1Texture, data.slots[1].cubeTexture, kCubeDimension);
    std::memcpy(static_cast<void*>(&m_Last), &data, sizeof(data));
}

// ---- Proxy volume ----

void ProbeVolumeDrawState::Init(NodeBatcher& batcher, BuiltinShaderParamValues& builtins, uint32_t default3DTexture)
{
    m_Batcher = &batcher;
    // Index -1 with mode 4 describes the default values sent just below, so Set(records, -1, 4)
    // right after Init does nothing.
    m_LastIndex = -1;
    m_LastMode = 4;
    SendProbeVolume(builtins, nullptr, GetDefaultProbeVolumeDrawData(default3DTexture), 4, false);
}

void ProbeVolumeDrawState::Set(const ProbeVolumeRecords& records, int volumeIndex, int lightingMode)
{
    // Index and mode are compared, not the contents of the record. A record changed in place under
    // the same index is not sent again by this call; ApplyProbeVolume sends one without this test.
    if (volumeIndex == m_LastIndex && lightingMode == m_LastMode)
        return;
    m_LastIndex = volumeIndex;
    m_LastMode = lightingMode;
    ApplyProbeVolume(*m_Batcher, GetProbeVolumeDrawData(records, volumeIndex), lightingMode, volumeIndex >= 0);
}

void ApplyProbeVolume(NodeBatcher& batcher, const ProbeVolumeDrawData& record, int lightingMode, bool hasVolume)
{
    // The flush must come first, since the sends that follow change the block and sheet that
    // pending nodes still draw with.
    batcher.Flush();
    SendProbeVolume(batcher.GetBuiltins(), &batcher, record, lightingMode, hasVolume);
}
