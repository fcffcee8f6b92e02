#pragma once

// A scene's baked light probes: probe positions, the tetrahedral cells that interpolate between
// them (inner cells of four probes, outer cells of a hull face pushed out along the hull rays),
// the baked spherical-harmonics lighting and the mixed-light occlusion of every probe. Realtime
// global illumination may attach its own coefficient array, and finds its probe sets by hash.
// Stored data comes from content archives, so a load checks every index and count the
// interpolation follows and refuses data that breaks them.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix3x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <utility>

struct AmbientRenderRecord;
struct LightProbeSamplingCoordinates;

// One cell. indices[3] < 0 marks an outer cell, whose fourth corner lies at infinity; neighbors[i]
// is the cell across the face opposite corner i. For an inner cell the matrix's linear part maps
// (p - corner 3) to the weights of corners 0..2; for an outer cell its rows are the coefficients
// of the polynomial in t whose root pushes the hull face out to p.
struct Tetrahedron
{
    DECLARE_SERIALIZE_NO_PPTR(Tetrahedron)
    int indices[4] = {-1, -1, -1, -1};
    int neighbors[4] = {-1, -1, -1, -1};
    Matrix3x4f matrix = {};
};
static_assert(sizeof(Tetrahedron) == 80, "cells are plain 80-byte records");

struct ProbeSetTetrahedralization
{
    DECLARE_SERIALIZE_NO_PPTR(ProbeSetTetrahedralization)
    ProbeSetTetrahedralization();
    dynamic_array<Tetrahedron> m_Tetrahedra;
    dynamic_array<Vector3f> m_HullRays;
};

// A set of probes baked together: the first probe and the count.
struct ProbeSetIndex
{
    DECLARE_SERIALIZE_NO_PPTR(ProbeSetIndex)
    Hash128 m_Hash;
    int m_Offset = 0;
    int m_Size = 0;
};

// Up to four mixed lights seen from one probe: entry j is the light with occlusion light index
// m_ProbeOcclusionLightIndex[j], seen with factor m_Occlusion[j], writing shadow-mask channel
// m_OcclusionMaskChannel[j] (-1: none).
struct LightProbeOcclusion
{
    DECLARE_SERIALIZE_NO_PPTR(LightProbeOcclusion)
    enum { kEntryCount = 4 };
    int m_ProbeOcclusionLightIndex[kEntryCount] = {-1, -1, -1, -1};
    float m_Occlusion[kEntryCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    int8_t m_OcclusionMaskChannel[kEntryCount] = {-1, -1, -1, -1};
};

struct LightProbeData
{
    DECLARE_SERIALIZE_NO_PPTR(LightProbeData)
    LightProbeData();

    int GetProbeCount() const { return (int)m_Positions.size(); }

    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets;
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<std::pair<Hash128, int> > m_NonTetrahedralizedProbeSetIndexMap;
};

class LightProbes : public NamedObject
{
    ZOLVA_DECLARE_CLASS(LightProbes, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    LightProbes(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const LightProbeData& GetData() const { return m_Data; }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const dynamic_array<LightProbeOcclusion>& GetBakedLightOcclusion() const { return m_BakedLightOcclusion; }
    const dynamic_array<SphericalHarmonicsL2>* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    // Replaces the probes (the bake's output, code-built scenes). Refused, with a log and the
    // probes left empty, when the data breaks what the interpolation relies on.
    bool SetData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& baked,
                 const dynamic_array<LightProbeOcclusion>& occlusion);

    // Takes the array only when it holds one entry per probe; null always clears it. Waits for
    // the device's pending work first, raises the light-probes-changed callbacks after.
    void SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients);

    // The cell holding position, walking from previousIndex: weights, the cell and valid. Without
    // probe data or cells (or at a position that is not a number): index -1 and false.
    static bool FindTetrahedron(const AmbientRenderRecord& context, const Vector3f& position, int previousIndex,
                                LightProbeSamplingCoordinates& coordinates);
    // Weights 0, that probe index, not valid.
    static LightProbeSamplingCoordinates MakeSingleProbeCoordinates(int index);

    // Null when the data is consistent; otherwise the first broken rule (for the log).
    static const char* FindInconsistency(const LightProbeData& data, size_t bakedCount, size_t occlusionCount);

    // The 4-byte words of one binary occlusion record (three counted 4-entry arrays).
    enum { kOcclusionRecordBytes = 48 };

private:
    void ValidateAfterRead();
    void RaiseChanged();

    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion;
    // Owned by realtime global illumination; never serialized.
    const dynamic_array<SphericalHarmonicsL2>* m_RealtimeCoefficients = nullptr;
};

// The light probes of the scene's lightmap settings; null without lightmap settings or probes.
LightProbes* GetLightProbesIfAvailable();

// The probe-set lookup of realtime global illumination: records sorted by hash (first 8 bytes
// as an unsigned 64-bit number, then the last 8).
typedef dynamic_array<std::pair<Hash128, ProbeSetIndex> > ProbeSetLookup;
void BuildProbeSetLookup(const LightProbeData& data, ProbeSetLookup& lookup);
// The first probe of the set with that hash, or -1.
int FindProbeSetOffset(const ProbeSetLookup& lookup, const Hash128& hash);
