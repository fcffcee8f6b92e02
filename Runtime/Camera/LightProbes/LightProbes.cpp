/*
 * Moves light-probe data between its runtime arrays and the stored layout, and checks it before it
 * is used. Reading fills the arrays through small record types, then compares them with one
 * another. If a rule is broken, all the serialized arrays are emptied together, so readers see
 * either a consistent set or no probes. Data set from code goes through the same check, and both
 * routes end by raising the change callbacks. The realtime coefficients are a borrowed pointer
 * outside this path. The probe-set lookup at the end is a separate sorted copy that must be built
 * before it is searched.
 */
#include "Runtime/Camera/LightProbes/LightProbes.h"

#include "Runtime/AssetBundles/SerializedContainers.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/SphericalHarmonicsL2Record.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <vector>

ZOLVA_IMPLEMENT_CLASS(LightProbes, 258, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(LightProbes)
INSTANTIATE_TEMPLATE_TRANSFER(LightProbes)

namespace
{
    // "Matrix3x4f": the twelve elements row by row, e00 .. e23.
    struct LightProbeMatrixRecord
    {
        DECLARE_SERIALIZE_NO_PPTR(Matrix3x4f)
        Matrix3x4f* value = nullptr;
    };

    // "Hash128": its sixteen bytes.
    struct LightProbeHashRecord
    {
        DECLARE_SERIALIZE_NO_PPTR(Hash128)
        Hash128 value;
    };

    // A counted array of at most four entries ("staticvector"). A stored count above four is
    // read in full but only the first four entries are kept.
    template<class T>
    struct LightProbeStaticVector : std::vector<T>
    {
    };

    // Vector3f arrays go through their stored records.
    void LightProbeVectorsToRecords(const dynamic_array<Vector3f>& values, dynamic_array<SerializedVector3f>& records)
    {
        // The new elements start uninitialized, which is fine only because the loop writes every
        // one of them.
        records.resize_uninitialized(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            records[i] = SerializedVector3f(values[i]);
    }
    void LightProbeRecordsToVectors(const dynamic_array<SerializedVector3f>& records, dynamic_array<Vector3f>& values)
    {
        values.resize_uninitialized(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            values[i] = records[i].Get();
    }

    // Stages the vectors in a temporary record array. When writing, the records are filled first;
    // when reading, they are copied out afterwards. If a type-tree conversion did not find the
    // property, the copy is skipped, so the destination keeps its earlier values instead of being
    // overwritten by an empty array.
    template<class Value, class TransferFunction>
    void TransferLightProbeVector3Array(TransferFunction& transfer, dynamic_array<Value>& values, const char* name)
    {
        dynamic_array<SerializedVector3f> records(kMemTempAlloc);
        if (!transfer.IsReading())
            LightProbeVectorsToRecords(values, records);
        transfer.Transfer(records, name);
        if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
            LightProbeRecordsToVectors(records, values);
    }

    template<class T, class TransferFunction>
    void TransferLightProbeStaticVector(TransferFunction& transfer, T (&values)[LightProbeOcclusion::kEntryCount], const char* name)
    {
        // Starts empty, so after a read its size is the count that was stored and not the fixed
        // array's four.
        LightProbeStaticVector<T> stored;
        if (!transfer.IsReading())
            stored.assign(values, values + LightProbeOcclusion::kEntryCount);
        transfer.Transfer(stored, name);
        if (!transfer.IsReading() || (transfer.IsConvertingTypeTree() && !transfer.DidReadLastProperty()))
            return;
        // Handles a stored count that differs from four. With six stored entries, the first four
        // are kept; with two, entries 2 and 3 of the destination keep the values they had, such as
        // the -1 or 1.0 defaults of a new record.
        const size_t kept = std::min<size_t>(stored.size(), LightProbeOcclusion::kEntryCount);
        for (size_t j = 0; j < kept; ++j)
            values[j] = stored[j];
    }

    bool LightProbeIndexInRange(int64_t index, int64_t count) { return index >= 0 && index < count; }
}

// The static vector is a type of its own so that it can report a different type name, while its
// element access is inherited from the std::vector adapter.
template<class T> struct ArrayAdapter<LightProbeStaticVector<T> > : ArrayAdapter<std::vector<T> > {};
template<class T> struct SerializeTraits<LightProbeStaticVector<T> > : SerializeArrayTraits<LightProbeStaticVector<T> >
{
    static const char* GetTypeString() { return "staticvector"; }
};

template<class TransferFunction>
void LightProbeMatrixRecord::Transfer(TransferFunction& transfer)
{
    // Each element is stored as a separate named field, so these strings are part of the stored
    // format. Changing one would stop a name-based conversion from matching existing data.
    static const char* const kNames[3][4] = {{"e00", "e01", "e02", "e03"}, {"e10", "e11", "e12", "e13"}, {"e20", "e21", "e22", "e23"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            transfer.Transfer(value->Get(r, c), kNames[r][c]);
}

template<class TransferFunction>
void LightProbeHashRecord::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                           "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(value.hashData.bytes[i], kNames[i]);
}

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    // The record points at the cell's own matrix, so a read lands there directly and nothing is
    // copied back. The pointer has to be set before the transfer, which dereferences it for each
    // element.
    LightProbeMatrixRecord record;
    record.value = &matrix;
    transfer.Transfer(record, "matrix");
}

ProbeSetTetrahedralization::ProbeSetTetrahedralization() : m_Tetrahedra(kMemDynamicArray), m_HullRays(kMemDynamicArray)
{
}

template<class TransferFunction>
void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Tetrahedra);
    TransferLightProbeVector3Array(transfer, m_HullRays, "m_HullRays");
}

template<class TransferFunction>
void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    // Unlike the matrix record, this one holds a copy, so a read must be copied back. It starts
    // from the current hash, so if the property is not found the copy back restores the same value
    // and no separate test is needed.
    LightProbeHashRecord hash;
    hash.value = m_Hash;
    transfer.Transfer(hash, "m_Hash");
    if (transfer.IsReading())
        m_Hash = hash.value;
    TRANSFER(m_Offset);
    TRANSFER(m_Size);
}

// With full arrays the binary record takes 48 bytes: a 4-byte count and 16 bytes of indices, the
// same again for the factors, then a count and four one-byte channels (20 + 20 + 8). This matches
// kOcclusionRecordBytes, so the two must change together.
template<class TransferFunction>
void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    TransferLightProbeStaticVector(transfer, m_ProbeOcclusionLightIndex, "m_ProbeOcclusionLightIndex");
    TransferLightProbeStaticVector(transfer, m_Occlusion, "m_Occlusion");
    TransferLightProbeStaticVector(transfer, m_OcclusionMaskChannel, "m_OcclusionMaskChannel");
}

LightProbeData::LightProbeData() : m_ProbeSets(kMemGI), m_Positions(kMemGI), m_NonTetrahedralizedProbeSetIndexMap(kMemGI)
{
}

template<class TransferFunction>
void LightProbeData::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Tetrahedralization);
    TRANSFER(m_ProbeSets);
    TransferLightProbeVector3Array(transfer, m_Positions, "m_Positions");

    // The pairs hold a plain Hash128 at runtime but need the hash record when stored, so they pass
    // through this staging array. They are copied index by index in both directions, which keeps
    // their order.
    SerializedMapArray<std::pair<LightProbeHashRecord, int> > map;
    if (!transfer.IsReading())
    {
        map.resize(m_NonTetrahedralizedProbeSetIndexMap.size());
        for (size_t i = 0; i < map.size(); ++i)
        {
            map[i].first.value = m_NonTetrahedralizedProbeSetIndexMap[i].first;
            map[i].second = m_NonTetrahedralizedProbeSetIndexMap[i].second;
        }
    }
    transfer.Transfer(map, "m_NonTetrahedralizedProbeSetIndexMap");
    if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
    {
        m_NonTetrahedralizedProbeSetIndexMap.resize_uninitialized(map.size());
        for (size_t i = 0; i < map.size(); ++i)
            m_NonTetrahedralizedProbeSetIndexMap[i] = std::make_pair(map[i].first.value, map[i].second);
    }
}

LightProbes::LightProbes(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_BakedCoefficients(kMemDynamicArray), m_BakedLightOcclusion(kMemDynamicArray)
{
}

// Nothing is left to do after loading, because Transfer has already checked the arrays and raised
// the change callbacks.
void LightProbes::AwakeFromLoad(AwakeFromLoadMode mode)
{
    (void)mode;
}

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Data);

    dynamic_array<SerializedSphericalHarmonicsL2> baked(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        baked.resize_uninitialized(m_BakedCoefficients.size());
        for (size_t i = 0; i < baked.size(); ++i)
            baked[i].value = m_BakedCoefficients[i];
    }
    transfer.Transfer(baked, "m_BakedCoefficients");
    if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
    {
        m_BakedCoefficients.resize_uninitialized(baked.size());
        for (size_t i = 0; i < baked.size(); ++i)
            m_BakedCoefficients[i] = baked[i].value;
    }

    TRANSFER(m_BakedLightOcclusion);
    // The check compares counts across arrays, so it can run only once the last of them has been
    // read, and it must come before listeners are told of the change.
    if (transfer.IsReading())
        ValidateAfterRead();
    RaiseChanged();
}

// Returns at the first broken rule. Coefficients and occlusion are optional, but when present need
// one entry per probe: with 8 probes, 0 or 8 occlusion records pass and 7 are refused. Hull rays
// are required only once there are cells, again one per probe.
const char* LightProbes::FindInconsistency(const LightProbeData& data, size_t bakedCount, size_t occlusionCount)
{
    // The counts are signed on purpose. Compared with an unsigned size, a fourth corner of -1
    // would convert to a huge number, and the upper-bound test on it would refuse every outer
    // cell.
    const int64_t probes = (int64_t)data.m_Positions.size();
    const int64_t cells = (int64_t)data.m_Tetrahedralization.m_Tetrahedra.size();
    if (occlusionCount != 0 && (int64_t)occlusionCount != probes)
        return "the occlusion record count differs from the probe count";
    if (bakedCount != 0 && (int64_t)bakedCount != probes)
        return "the coefficient count differs from the probe count";
    if (cells > 0 && (int64_t)data.m_Tetrahedralization.m_HullRays.size() != probes)
        return "the hull ray count differs from the probe count";
    for (const Tetrahedron& t : data.m_Tetrahedralization.m_Tetrahedra)
    {
        for (int i = 0; i < 3; ++i)
            if (!LightProbeIndexInRange(t.indices[i], probes))
                return "a cell corner is not a probe index";
        // Only the upper bound is tested here, since a negative fourth corner is the legal mark of
        // an outer cell. The first three corners must be real probes in both kinds of cell.
        if (t.indices[3] >= probes)
            return "a cell corner is not a probe index";
        // All four neighbours must exist, even for outer cells, because the walk moves to a
        // neighbour by index. A -1 here means refusal, not an open border.
        for (int i = 0; i < 4; ++i)
            if (!LightProbeIndexInRange(t.neighbors[i], cells))
                return "a cell neighbour is not a cell index";
    }
    // The sum is taken in 64 bits: an offset of 2147483647 with a size of 1 would overflow an int,
    // but here it gives 2147483648 and is refused.
    for (const ProbeSetIndex& set : data.m_ProbeSets)
        if (set.m_Offset < 0 || set.m_Size < 0 || (int64_t)set.m_Offset + set.m_Size > probes)
            return "a probe set lies outside the probes";
    return nullptr;
}

void LightProbes::ValidateAfterRead()
{
    // The occlusion channels index four-entry sums; the rest is checked with the arrays.
    const char* problem = FindInconsistency(m_Data, m_BakedCoefficients.size(), m_BakedLightOcclusion.size());
    // Testing problem in the loop condition keeps the message from the first check and stops at
    // the first bad record.
    for (size_t i = 0; problem == nullptr && i < m_BakedLightOcclusion.size(); ++i)
        for (int j = 0; j < LightProbeOcclusion::kEntryCount; ++j)
            if (m_BakedLightOcclusion[i].m_OcclusionMaskChannel[j] < -1 || m_BakedLightOcclusion[i].m_OcclusionMaskChannel[j] > 3)
                problem = "an occlusion mask channel is not -1 to 3";
    if (problem == nullptr)
        return;
    ErrorStringFormat("Light probes '%s' are refused: %s.", GetName(), problem);
    // Everything goes at once, since cells, sets and coefficients left behind would refer to
    // probes that are gone. The empty result passes the consistency check itself.
    m_Data.m_Tetrahedralization.m_Tetrahedra.clear_dealloc();
    m_Data.m_Tetrahedralization.m_HullRays.clear_dealloc();
    m_Data.m_ProbeSets.clear_dealloc();
    m_Data.m_Positions.clear_dealloc();
    m_Data.m_NonTetrahedralizedProbeSetIndexMap.clear_dealloc();
    m_BakedCoefficients.clear_dealloc();
    m_BakedLightOcclusion.clear_dealloc();
}

// Copies the caller's arrays over the current ones before checking them, so a refusal also loses
// the probes held before. Listeners are notified in either case.
bool LightProbes::SetData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& baked,
                          const dynamic_array<LightProbeOcclusion>& occlusion)
{
    m_Data.m_Tetrahedralization.m_Tetrahedra.assign(data.m_Tetrahedralization.m_Tetrahedra.begin(), data.m_Tetrahedralization.m_Tetrahedra.end());
    m_Data.m_Tetrahedralization.m_HullRays.assign(data.m_Tetrahedralization.m_HullRays.begin(), data.m_Tetrahedralization.m_HullRays.end());
    m_Data.m_ProbeSets.assign(data.m_ProbeSets.begin(), data.m_ProbeSets.end());
    m_Data.m_Positions.assign(data.m_Positions.begin(), data.m_Positions.end());
    m_Data.m_NonTetrahedralizedProbeSetIndexMap.assign(data.m_NonTetrahedralizedProbeSetIndexMap.begin(),
                                                       data.m_NonTetrahedralizedProbeSetIndexMap.end());
    m_BakedCoefficients.assign(baked.begin(), baked.end());
    m_BakedLightOcclusion.assign(occlusion.begin(), occlusion.end());
    ValidateAfterRead();
    RaiseChanged();
    return m_Data.m_Positions.size() == data.m_Positions.size();
}

// Keeps the pointer, not a copy, so the array must stay alive until it is replaced or cleared with
// null. An array of the wrong size is ignored: the earlier pointer stays attached and no callback
// is raised.
void LightProbes::SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients)
{
    if (coefficients != nullptr && coefficients->size() != m_Data.m_Positions.size())
        return;
    // Render jobs may still read the array being replaced.
    FinishAsyncJobsOnMainDevice();
    m_RealtimeCoefficients = coefficients;
    RaiseChanged();
}

void LightProbes::RaiseChanged()
{
    GlobalCallbacks::Get().lightProbesUpdated.Invoke();
}

LightProbes* GetLightProbesIfAvailable()
{
    LightmapSettings* settings = dynamic_zolva_cast<LightmapSettings>(GetManagerPtrFromContext(ManagerContext::kLightmapSettings));
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

namespace
{
    // Orders by the first word and uses the second only to break ties, so (1, 9) comes before (2,
    // 0). Sorting and searching must share this order, or the binary search would miss entries.
    bool LightProbeHashLess(const Hash128& a, const Hash128& b)
    {
        if (a.hashData.u64[0] != b.hashData.u64[0])
            return a.hashData.u64[0] < b.hashData.u64[0];
        return a.hashData.u64[1] < b.hashData.u64[1];
    }
}

// The lookup holds copies of the sets, so it has to be rebuilt when they change. Sets with equal
// hashes are all kept, in no guaranteed order among themselves.
void BuildProbeSetLookup(const LightProbeData& data, ProbeSetLookup& lookup)
{
    lookup.clear();
    lookup.reserve(data.m_ProbeSets.size());
    for (const ProbeSetIndex& set : data.m_ProbeSets)
        lookup.push_back(std::make_pair(set.m_Hash, set));
    std::sort(lookup.begin(), lookup.end(), [](const std::pair<Hash128, ProbeSetIndex>& a, const std::pair<Hash128, ProbeSetIndex>& b) {
        return LightProbeHashLess(a.first, b.first);
    });
}

int FindProbeSetOffset(const ProbeSetLookup& lookup, const Hash128& hash)
{
    // Finds the first entry not below the key, which may be a larger hash, hence the equality test
    // after it. With hashes ordered 3 and 7, a search for 5 stops at 7, fails the test and gives
    // -1; an empty lookup also gives -1.
    const auto it = std::lower_bound(lookup.begin(), lookup.end(), hash,
                                     [](const std::pair<Hash128, ProbeSetIndex>& entry, const Hash128& key) { return LightProbeHashLess(entry.first, key); });
    if (it != lookup.end() && it->first == hash)
        return it->second.m_Offset;
    return -1;
}
