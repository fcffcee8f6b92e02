/*
 * Finds the cell of the probe tetrahedralization that holds a point and blends the spherical
 * harmonics and occlusion of the probes at its corners. FindTetrahedron walks from a hint cell to
 * the point and yields sampling coordinates: a cell index with weights or, when the valid flag is
 * false, the index of a single probe. Render nodes store these coordinates as raw bits, and the
 * interpolation functions read them back later against a context. That context borrows the probe
 * arrays through untyped pointers, so it must be set up first and must not outlive the probes.
 */
#include "Runtime/Camera/LightProbes/LightProbeInterpolation.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    typedef dynamic_array<SphericalHarmonicsL2> LightProbeSHArray;
    typedef dynamic_array<LightProbeOcclusion> LightProbeOcclusionArray;

    // The slot numbers here and below follow the order in which GetLightProbeSource fills its
    // arrays. The casts from untyped pointers cannot detect a mismatch, so change both together.
    const LightProbeSHArray* ContextBaked(const LightProbeContext& c) { return static_cast<const LightProbeSHArray*>(c.lightProbeArrays[0]); }
    const LightProbeOcclusionArray* ContextOcclusion(const LightProbeContext& c)
    {
        return static_cast<const LightProbeOcclusionArray*>(c.lightProbeArrays[1]);
    }
    const LightProbeSHArray* ContextRealtime(const LightProbeContext& c) { return static_cast<const LightProbeSHArray*>(c.lightProbeArrays[2]); }

    // Not-a-number weights count as negative.
    bool ProbeWeightNonNegative(float w) { return w >= 0.0f; }
    // A raw not-a-number would make every comparison in the face choice false; as minus infinity
    // it counts as the lowest weight.
    float ProbeWeightForChoice(float w) { return std::isnan(w) ? -INFINITY : w; }

    bool ProbeFinite(const Vector3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

    // The corners a cell blends: three for an outer cell, four otherwise.
    int ProbeCellCornerCount(const Tetrahedron& t) { return t.indices[3] < 0 ? 3 : 4; }

    // The occlusion of light L seen from probe i: its first entry naming L, else 1.
    float ProbeOcclusionOfLight(const LightProbeOcclusionArray& records, int probe, int light)
    {
        // A missing probe gives the same 1 as a probe that does not name the light, so neither
        // darkens it.
        if (probe < 0 || (size_t)probe >= records.size())
            return 1.0f;
        const LightProbeOcclusion& r = records[probe];
        for (int j = 0; j < LightProbeOcclusion::kEntryCount; ++j)
            if (r.m_ProbeOcclusionLightIndex[j] == light)
                return r.m_Occlusion[j];
        return 1.0f;
    }

    // Two pi rounded to single precision, about 1.7e-7 above the double value. The cubic solver
    // widens it to double, so a more exact constant would shift its roots slightly.
    const float kProbeTwoPiSingle = 6.2831854820251465f;
}

// ---- context ----

AmbientLightProbeSource GetLightProbeSource(const LightProbes* probes, float indirectOutputScale)
{
    AmbientLightProbeSource source;
    source.indirectOutputScale = indirectOutputScale;
    // Without probes only the scale is set, and the other fields keep their defaults.
    if (probes == nullptr)
        return source;
    const LightProbeData& data = probes->GetData();
    source.lightProbes = &data;
    source.arrays[0] = &probes->GetBakedCoefficients();
    source.arrays[1] = &probes->GetBakedLightOcclusion();
    source.arrays[2] = probes->GetRealtimeCoefficients();
    source.dataValid = data.GetProbeCount() > 0;
    source.hasTetrahedra = !data.m_Tetrahedralization.m_Tetrahedra.empty();
    return source;
}

AmbientLightProbeSource GetSceneLightProbeSource()
{
    // Read only: the const accessors leave the settings' shared data shared.
    const LightmapSettings* settings = dynamic_zolva_cast<LightmapSettings>(GetManagerPtrFromContext(ManagerContext::kLightmapSettings));
    if (settings == nullptr)
        return AmbientLightProbeSource();
    return GetLightProbeSource(settings->GetLightProbes(), settings->GetGISettings().m_IndirectOutputScale);
}

void SetupLightProbeContext(LightProbeContext& context, const AmbientLightProbeSource& source)
{
    // The ambient part is kept; only the probe fields follow the source (as a full setup does).
    const SphericalHarmonicsL2 ambient = context.ambientProbe;
    // The ambient probe is passed as a copy, since the context it came from is handed over for
    // writing in the same call.
    SetupAmbientForRendering(context, ambient, source);
}

const LightProbeData* GetContextLightProbeData(const LightProbeContext& context)
{
    return static_cast<const LightProbeData*>(context.lightProbes);
}

// ---- the walk ----

Vector3f BarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    // Solves the two-by-two least-squares system for the weights of b and c; a gets the rest, so
    // the three sum to 1. A point off the plane is in effect projected onto it. With a at the
    // origin, b = (1,0,0), c = (0,1,0) and p = (0.25,0.5,0) the result is (0.25, 0.25, 0.5). A
    // triangle without area divides by zero.
    const Vector3f v0 = b - a, v1 = c - a, v2 = p - a;
    const float d00 = Dot(v0, v0), d01 = Dot(v0, v1), d11 = Dot(v1, v1), d20 = Dot(v2, v0), d21 = Dot(v2, v1);
    const float denom = d00 * d11 - d01 * d01;
    const float v = (d11 * d20 - d01 * d21) / denom;
    const float w = (d00 * d21 - d01 * d20) / denom;
    return Vector3f(1.0f - v - w, v, w);
}

double SolveOuterCellPolynomial(double a, double b, double c, bool cubic)
{
    if (!cubic)
    {
        // With almost no square term the equation is treated as linear, because dividing by 2a
        // would blow up. If b is tiny as well, t is 0.
        if (std::fabs(a) < 1e-5)
            return std::fabs(b) > 1e-5 ? -c / b : 0.0;
        const double delta = b * b - 4.0 * a * c;
        // For positive a this is the larger root: a = 1, b = 1, c = -6 gives delta 25 and t = (5 -
        // 1) / 2 = 2. Without a real root t is 0.
        return delta < 0.0 ? 0.0 : (std::sqrt(delta) - b) / (2.0 * a);
    }
    // Solves t^3 + a t^2 + b t + c = 0. Substituting t = x - A removes the square term and leaves
    // x^3 + 3Bx + 2D = 0; the sign of B^3 + D^2 then tells one real root from three.
    const double A = a / 3.0;
    const double B = b / 3.0 - A * A;
    const double D = A * A * A - A * b / 2.0 + c / 2.0;
    const double discriminant = B * B * B + D * D;
    if (discriminant > 0.0)
    {
        const double s = std::sqrt(discriminant) - D;
        // The sign is taken out because pow gives not-a-number for a negative base with a
        // fractional exponent. For t^3 + t - 2, E is about 1.264 and B / E about 0.264, which
        // gives the root 1.
        const double E = s > 0.0 ? std::pow(s, 1.0 / 3.0) : -std::pow(-s, 1.0 / 3.0);
        // E is 0 only for B = 0: the triple root -A.
        return E != 0.0 ? E - A - B / E : -A;
    }
    // Here B^3 + D^2 is at most 0, so B cannot be positive and the square root is real. The three
    // roots then come from the cosine form, a third of a turn apart.
    const double root = std::sqrt(-B * B * B);
    // Where B^3 and D^2 are subnormal, rounding pushes the cosine's argument of a double root past
    // +-1; a triple root gives 0/0.
    double argument = root > 0.0 ? -D / root : 1.0;
    if (std::isnan(argument))
        argument = 1.0;
    const double theta = std::acos(std::clamp(argument, -1.0, 1.0));
    const double r = std::pow(root, 1.0 / 3.0);
    // r is the square root of -B, so R comes to twice that, the amplitude of the cosine form. The
    // test avoids 0/0 for a triple root, where each root is simply -A.
    const double R = r > 0.0 ? r - B / r : 0.0;
    const double roots[3] = {R * std::cos(theta / 3.0) - A, R * std::cos((theta + kProbeTwoPiSingle) / 3.0) - A,
                             R * std::cos((theta + 2.0 * (double)kProbeTwoPiSingle) / 3.0) - A};
    // Takes the smallest root that is not negative, the first time the moving triangle meets the
    // point going outward. Roots 1, 2 and -3 give 1; if all are negative, the one nearest zero
    // wins, so -1, -2 and -3 give -1.
    double best = INFINITY, largest = -INFINITY;
    for (double t : roots)
    {
        if (t >= 0.0 && t < best)
            best = t;
        largest = std::max(largest, t);
    }
    return best != INFINITY ? best : largest;
}

void GetOuterCellWeights(const Vector3f corners[3], const Vector3f hullRays[3], const Vector3f& p, const Tetrahedron& tetrahedron, float weights[4])
{
    const Vector3f& c0 = corners[0];
    // The triple product tells on which side of the hull triangle the point lies. It depends on
    // the corner order, so swapping two corners flips the test.
    const float side = Dot(p - c0, Cross(corners[2] - c0, corners[1] - c0));
    if (side < 0.0f)
    {
        weights[0] = weights[1] = weights[2] = 0.0f;
        // The point is on the inner side, so only the fourth weight is made negative. That steers
        // the walk through neighbors[3].
        weights[3] = -1.0f;
        return;
    }
    const Matrix3x4f& m = tetrahedron.matrix;
    double coefficients[3];
    // Each matrix row is an affine function of the point and yields one polynomial coefficient.
    // The products are taken in double to limit cancellation before the root is solved.
    for (int r = 0; r < 3; ++r)
        coefficients[r] = (double)m.Get(r, 0) * p.x + (double)m.Get(r, 1) * p.y + (double)m.Get(r, 2) * p.z + (double)m.Get(r, 3);
    // Only -1 selects the cubic. Any other negative index still marks an outer cell but takes the
    // quadratic.
    const float t = (float)SolveOuterCellPolynomial(coefficients[0], coefficients[1], coefficients[2], tetrahedron.indices[3] == -1);
    // Each corner slides along its own ray by t, which brings the triangle's plane to the point;
    // the weights are then the point's barycentric coordinates in the moved triangle. A negative
    // one means the point lies past a side of this outer cell, and the walk moves on.
    const Vector3f uvw = BarycentricCoordinates(c0 + hullRays[0] * t, corners[1] + hullRays[1] * t, corners[2] + hullRays[2] * t, p);
    weights[0] = uvw.x;
    weights[1] = uvw.y;
    weights[2] = uvw.z;
    weights[3] = 0.0f;
}

void GetTetrahedronWeights(const LightProbeData& data, const Vector3f& p, int& index, float weights[4])
{
    const dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    const dynamic_array<Vector3f>& positions = data.m_Positions;
    const dynamic_array<Vector3f>& rays = data.m_Tetrahedralization.m_HullRays;
    const int n = (int)cells.size();
    const int probes = (int)positions.size();
    // A hint left over from other probe data may be out of range; the walk then starts at cell 0.
    if (index < 0 || index >= n)
        index = 0;
    if (n == 0)
        return;

    int k = index, previous = -1, beforePrevious = -1;
    // At most n cells are weighed, so a loop through several cells ends too.
    for (int step = 0; step < n; ++step)
    {
        const Tetrahedron& t = cells[k];
        const int corners = ProbeCellCornerCount(t);
        // Loads refuse corner indices outside the probes; data built in memory may still hold
        // them, and then the walk ends here.
        bool usable = true;
        // The corners of an outer cell also index the hull rays, so they must fit that array as
        // well.
        for (int i = 0; i < corners; ++i)
            usable = usable && t.indices[i] >= 0 && t.indices[i] < probes && (corners == 4 || t.indices[i] < (int)rays.size());
        if (!usable)
        {
            // Zero weights make a blend over this cell add no light, and no position is read with
            // a bad index.
            weights[0] = weights[1] = weights[2] = weights[3] = 0.0f;
            break;
        }
        if (corners == 4)
        {
            // The matrix turns the offset from the fourth corner into the first three weights. The
            // fourth is what remains, so at that corner itself the weights are 0, 0, 0 and 1.
            const Vector3f d = p - positions[t.indices[3]];
            const Matrix3x4f& m = t.matrix;
            weights[0] = m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
            weights[1] = m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
            weights[2] = m.Get(2, 0) * d.x + m.Get(2, 1) * d.y + m.Get(2, 2) * d.z;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        else
        {
            const Vector3f c[3] = {positions[t.indices[0]], positions[t.indices[1]], positions[t.indices[2]]};
            const Vector3f r[3] = {rays[t.indices[0]], rays[t.indices[1]], rays[t.indices[2]]};
            GetOuterCellWeights(c, r, p, t, weights);
        }
        // No negative weight means the point is inside the cell or on its border. A not-a-number
        // weight fails this test, so the walk continues.
        if (ProbeWeightNonNegative(weights[0]) && ProbeWeightNonNegative(weights[1]) && ProbeWeightNonNegative(weights[2]) &&
            ProbeWeightNonNegative(weights[3]))
            break;
        // Rounding on a shared face can make two cells each send the point to the other. Starting
        // at cell 5 and going 5, 7, 5, the third visit finds beforePrevious equal to 5 and stops
        // there, with a slightly negative weight left in place.
        if (k == beforePrevious)
            break;

        const float w0 = ProbeWeightForChoice(weights[0]), w1 = ProbeWeightForChoice(weights[1]);
        const float w2 = ProbeWeightForChoice(weights[2]), w3 = ProbeWeightForChoice(weights[3]);
        // Leaves through the face of the lowest weight: 0.5, -0.2, 0.4 and 0.3 choose face 1. On a
        // tie for the lowest, the later index wins.
        int face;
        if (w0 < w1 && w0 < w2 && w0 < w3)
            face = 0;
        else if (w1 < w2 && w1 < w3)
            face = 1;
        else if (w2 < w3)
            face = 2;
        else
            face = 3;
        const int next = t.neighbors[face];
        // There is no cell on that side, so the current one is kept with its weights, which may
        // include negative ones.
        if (next < 0 || next >= n)
            break;
        beforePrevious = previous;
        previous = k;
        k = next;
        index = k;
    }
    index = k;
}

bool LightProbes::FindTetrahedron(const AmbientRenderRecord& context, const Vector3f& position, int previousIndex,
                                  LightProbeSamplingCoordinates& coordinates)
{
    const LightProbeData* data = GetContextLightProbeData(context);
    if (data == nullptr || (context.flags & AmbientRenderRecord::kHasTetrahedra) == 0 || data->m_Tetrahedralization.m_Tetrahedra.empty() ||
        !ProbeFinite(position))
    {
        // On failure only the index is written; the weights and the valid flag keep what the
        // caller passed in.
        coordinates.index = -1;
        return false;
    }
    // The previous cell is a good start for something that moves little between calls, as the walk
    // then ends after few steps.
    int index = previousIndex;
    GetTetrahedronWeights(*data, position, index, coordinates.weights);
    coordinates.index = index;
    coordinates.valid = true;
    return true;
}

LightProbeSamplingCoordinates LightProbes::MakeSingleProbeCoordinates(int index)
{
    LightProbeSamplingCoordinates coordinates;
    coordinates.index = index;
    // With valid false the index names a probe, not a cell, and the weights are not used for
    // blending.
    coordinates.valid = false;
    return coordinates;
}

// ---- evaluation ----

void GetLightProbeSH(const LightProbeContext& context, int i, int mode, SphericalHarmonicsL2& sh)
{
    sh.SetZero();
    const LightProbeSHArray* baked = ContextBaked(context);
    const LightProbeSHArray* realtime = ContextRealtime(context);
    // An index outside the array leaves the result at zero, so a missing probe is black rather
    // than an error.
    if ((mode == kLightProbeSHBaked || mode == kLightProbeSHBakedAndRealtime) && baked != nullptr && i >= 0 && (size_t)i < baked->size())
        sh = (*baked)[i];
    // The output scale applies to the realtime part only. A coefficient of 0.2 baked and 0.5
    // realtime with scale 2 gives 0.2 + 1.0 = 1.2.
    if ((mode == kLightProbeSHRealtime || mode == kLightProbeSHBakedAndRealtime) && realtime != nullptr && i >= 0 && (size_t)i < realtime->size())
        sh.AddWeighted((*realtime)[i], context.indirectOutputScale);
}

void InterpolateLightProbeSH(const LightProbeContext& context, const LightProbeSamplingCoordinates& q, int mode, SphericalHarmonicsL2& sh)
{
    if (!q.valid)
    {
        GetLightProbeSH(context, q.index, mode, sh);
        return;
    }
    sh.SetZero();
    const LightProbeData* data = GetContextLightProbeData(context);
    // The sample may have been stored while other probe data was loaded, so its cell index is
    // checked again before use.
    if (data == nullptr || q.index < 0 || (size_t)q.index >= data->m_Tetrahedralization.m_Tetrahedra.size())
        return;
    const Tetrahedron& t = data->m_Tetrahedralization.m_Tetrahedra[q.index];
    for (int i = 0, n = ProbeCellCornerCount(t); i < n; ++i)
    {
        SphericalHarmonicsL2 corner;
        GetLightProbeSH(context, t.indices[i], mode, corner);
        sh.AddWeighted(corner, q.weights[i]);
    }
}

Vector4f InterpolateLightProbeOcclusion(const LightProbeContext& context, const LightProbeSamplingCoordinates& q)
{
    const LightProbeOcclusionArray* records = ContextOcclusion(context);
    const Vector4f none(1.0f, 1.0f, 1.0f, 1.0f);
    if (records == nullptr || records->empty())
        return none;
    // The defaults describe a single probe with weight 1, so both kinds of sample share the loop
    // below.
    int probes[4] = {q.index, -1, -1, -1};
    float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    int count = 1;
    if (q.valid)
    {
        const LightProbeData* data = GetContextLightProbeData(context);
        if (data == nullptr || q.index < 0 || (size_t)q.index >= data->m_Tetrahedralization.m_Tetrahedra.size())
            return none;
        const Tetrahedron& t = data->m_Tetrahedralization.m_Tetrahedra[q.index];
        count = ProbeCellCornerCount(t);
        for (int i = 0; i < count; ++i)
        {
            probes[i] = t.indices[i];
            weights[i] = q.weights[i];
        }
    }
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool marked[4] = {false, false, false, false};
    for (int i = 0; i < count; ++i)
    {
        if (probes[i] < 0 || (size_t)probes[i] >= records->size())
            continue;
        const LightProbeOcclusion& r = (*records)[probes[i]];
        for (int j = 0; j < LightProbeOcclusion::kEntryCount; ++j)
        {
            const int channel = r.m_OcclusionMaskChannel[j];
            // An entry whose channel lies outside 0 to 3 is unused.
            if (channel < 0 || channel > 3)
                continue;
            sums[channel] += weights[i] * r.m_Occlusion[j];
            // Records that some probe wrote this channel. Without it an unwritten channel would
            // return its sum of 0, full occlusion, instead of 1. Weights 0.6, 0.4, 0 and 0 with
            // occlusion 0.5 and 1 in channel 0 give 0.7 there, and the other three channels stay
            // 1.
            marked[channel] = true;
        }
    }
    return Vector4f(marked[0] ? sums[0] : 1.0f, marked[1] ? sums[1] : 1.0f, marked[2] ? sums[2] : 1.0f, marked[3] ? sums[3] : 1.0f);
}

float InterpolateLightOcclusion(const LightProbeContext& context, const LightProbeSamplingCoordinates& q, int light)
{
    const LightProbeOcclusionArray* records = ContextOcclusion(context);
    if (light < 0 || records == nullptr || records->empty())
        return 1.0f;
    if (!q.valid)
        return ProbeOcclusionOfLight(*records, q.index, light);
    const LightProbeData* data = GetContextLightProbeData(context);
    if (data == nullptr || q.index < 0 || (size_t)q.index >= data->m_Tetrahedralization.m_Tetrahedra.size())
        return 1.0f;
    const Tetrahedron& t = data->m_Tetrahedralization.m_Tetrahedra[q.index];
    // A corner that does not name the light counts as 1 here. With weights 0.6 and 0.4, where only
    // the first corner names it with 0.5, the result is 0.3 + 0.4 = 0.7.
    float sum = 0.0f;
    for (int i = 0, n = ProbeCellCornerCount(t); i < n; ++i)
        sum += q.weights[i] * ProbeOcclusionOfLight(*records, t.indices[i], light);
    return sum;
}

// ---- render nodes ----

namespace
{
    static_assert(sizeof(((RenderNode*)nullptr)->m_LightProbeSample) == 6 * sizeof(float), "four weights, the index, the valid flag");
    // The probe usage takes three bits of the node flags, 15 to 17, so usage 3 is stored as
    // 0x18000.
    enum : uint32_t { kProbeUsageShift = 15, kProbeUsageMask = 7u << kProbeUsageShift };
}

LightProbeSamplingCoordinates GetNodeLightProbeSample(const RenderNode& node)
{
    LightProbeSamplingCoordinates q;
    std::memcpy(q.weights, node.m_LightProbeSample, sizeof(q.weights));
    int32_t index, valid;
    // The index and the flag are stored as integer bits inside float slots. Copying bytes keeps
    // them exact, whereas converting to float would round an index above 2^24.
    // SetNodeLightProbeSample must use the same slots.
    std::memcpy(&index, &node.m_LightProbeSample[4], sizeof(index));
    std::memcpy(&valid, &node.m_LightProbeSample[5], sizeof(valid));
    q.index = index;
    q.valid = valid != 0;
    return q;
}

void SetNodeLightProbeSample(RenderNode& node, const LightProbeSamplingCoordinates& q)
{
    std::memcpy(node.m_LightProbeSample, q.weights, sizeof(q.weights));
    const int32_t index = q.index, valid = q.valid ? 1 : 0;
    std::memcpy(&node.m_LightProbeSample[4], &index, sizeof(index));
    std::memcpy(&node.m_LightProbeSample[5], &valid, sizeof(valid));
}

void FillNodeLightProbeSample(const LightProbeContext& context, const Vector3f* anchorPosition, int& tetrahedronHint, RenderNode& node)
{
    uint32_t usage = (node.m_Flags & kProbeUsageMask) >> kProbeUsageShift;
    // Usage 0 or above 4 leaves both the node's sample and the hint untouched.
    if (usage == 0 || usage > 4)
        return;
    // Proxy index 0xFFFF means there is no proxy, so the node falls back to usage 1. The flags are
    // rewritten too, so later readers of the node see the same choice.
    if (usage == 2 && node.m_LightProbeProxyIndex == 0xFFFF)
    {
        usage = 1;
        node.m_Flags = (node.m_Flags & ~kProbeUsageMask) | (usage << kProbeUsageShift);
    }
    if (usage == 3)
    {
        // For usage 3 the hint is not a starting cell but the index of the probe to use, and it is
        // left unchanged.
        SetNodeLightProbeSample(node, LightProbes::MakeSingleProbeCoordinates(tetrahedronHint));
        return;
    }
    const Vector3f position = anchorPosition != nullptr ? *anchorPosition : node.m_WorldAABB.GetCenter();
    // Starts from the stored sample because a failed search sets only the index; the other fields
    // go back into the node as they were.
    LightProbeSamplingCoordinates q = GetNodeLightProbeSample(node);
    LightProbes::FindTetrahedron(context, position, tetrahedronHint, q);
    SetNodeLightProbeSample(node, q);
    // After a failure the old hint is kept, so the next search still starts near the last good
    // cell.
    if (q.index >= 0)
        tetrahedronHint = q.index;
}

void FillRendererLightProbeSample(Renderer& renderer, RenderNode& node)
{
    if ((node.m_Flags & kProbeUsageMask) == 0)
        return;
    LightProbeContext context;
    // The ambient part stays zero, since placing the sample needs only the probe fields.
    std::memset(&context, 0, sizeof(context));
    SetupLightProbeContext(context, GetSceneLightProbeSource());

    // The anchor only when it is in memory: filling never loads objects.
    Vector3f anchor;
    const Vector3f* anchorPosition = nullptr;
    const InstanceID anchorID = renderer.GetProbeAnchor().GetInstanceID();
    if (anchorID != kInstanceIDNone)
        if (Transform* transform = dynamic_zolva_cast<Transform>(Object::IDToPointerThreadSafe(anchorID)))
        {
            anchor = transform->GetPosition();
            anchorPosition = &anchor;
        }
    // The hint lives in the renderer between fills; writing it back is what keeps later walks
    // short.
    int hint = renderer.GetLightProbeTetrahedronHint();
    FillNodeLightProbeSample(context, anchorPosition, hint, node);
    renderer.SetLightProbeTetrahedronHint(hint);
}

void InterpolateNodeLightProbeSH(const LightProbeContext& context, const RenderNode& node, SphericalHarmonicsL2& sh)
{
    const LightProbeSamplingCoordinates q = GetNodeLightProbeSample(node);
    const LightProbeData* data = GetContextLightProbeData(context);
    const uint32_t usage = (node.m_Flags & kProbeUsageMask) >> kProbeUsageShift;
    if (data != nullptr && (context.flags & AmbientRenderRecord::kHasTetrahedra) != 0 && usage != 3 && !q.valid && q.index == -1)
    {
        // The walk found no cell with probes present: the point was not a number. (Usage 3 names
        // its probe itself; -1 there is no probe and no light.)
        sh = context.ambientProbe;
        return;
    }
    InterpolateLightProbeSH(context, q, kLightProbeSHBakedAndRealtime, sh);
}

namespace
{
    LightProbeContext SceneLightProbeContext()
    {
        LightProbeContext context;
        std::memset(&context, 0, sizeof(context));
        // The ambient probe has to be in place before SetupLightProbeContext, which reads it from
        // the context and carries it over.
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            context.ambientProbe = settings->GetEffectiveAmbientProbe();
        SetupLightProbeContext(context, GetSceneLightProbeSource());
        return context;
    }

    void SceneProbeInterpolateSH(const RenderNode& node, SphericalHarmonicsL2& sh)
    {
        SphericalHarmonicsL2 probes;
        InterpolateNodeLightProbeSH(SceneLightProbeContext(), node, probes);
        // Adds to what the caller already holds in sh instead of replacing it, so sh must be
        // initialised before the call.
        sh += probes;
    }

    float SceneProbeInterpolateOcclusion(const RenderNode& node, int occlusionLightIndex)
    {
        return InterpolateLightOcclusion(SceneLightProbeContext(), GetNodeLightProbeSample(node), occlusionLightIndex);
    }
}

const ForwardLightProbeContext& GetSceneForwardLightProbeContext()
{
    // Built once on first use and the same for every caller. The hooks hold no scene data: each
    // call builds a new context, so a change of probes or settings takes effect without resetting
    // them.
    static const ForwardLightProbeContext hooks = [] {
        ForwardLightProbeContext c;
        c.interpolateSH = &SceneProbeInterpolateSH;
        c.interpolateOcclusion = &SceneProbeInterpolateOcclusion;
        return c;
    }();
    return hooks;
}
