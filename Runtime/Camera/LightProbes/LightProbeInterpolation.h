#pragma once

// Lighting a renderer from the light probes: the walk through the probe cells to the one holding
// a point (starting from the cell found the frame before), the weights of its corners (an outer
// cell solves for the push of its hull face along the hull rays), and the spherical-harmonics
// lighting and occlusion blended from them. The light-probe part of the ambient record is the
// context: the scene's probe data and its baked, occlusion and realtime arrays.

#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Math/Vector4.h"

class Renderer;
struct ForwardLightProbeContext;
struct RenderNode;

// Where a render node samples the probes: the corner weights and the cell (valid), or a single
// probe index (not valid), or -1.
struct LightProbeSamplingCoordinates
{
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int index = -1;
    bool valid = false;
};

// The light-probe context is the ambient record of the render run.
typedef AmbientRenderRecord LightProbeContext;

enum LightProbeSHMode
{
    kLightProbeSHBaked = 2,
    kLightProbeSHRealtime = 3,
    kLightProbeSHBakedAndRealtime = 4,
};

// The scene's probes for the ambient record: the lightmap settings' LightProbes (with probes) and
// the realtime output scale of their global-illumination settings.
AmbientLightProbeSource GetSceneLightProbeSource();
AmbientLightProbeSource GetLightProbeSource(const LightProbes* probes, float indirectOutputScale);
// Only the light-probe fields of a record (the ambient probe is left as it is).
void SetupLightProbeContext(LightProbeContext& context, const AmbientLightProbeSource& source);

const LightProbeData* GetContextLightProbeData(const LightProbeContext& context);

// The walk from cell index (out of range: cell 0), stopping in the cell whose four weights are
// all >= 0, on a back-and-forth between two cells, or after as many steps as there are cells.
void GetTetrahedronWeights(const LightProbeData& data, const Vector3f& position, int& index, float weights[4]);
// Weights (u, v, w, 0) of p in the hull face (c0, c1, c2) pushed out along the rays to reach p;
// (0, 0, 0, -1) when p lies on the inner side of the face.
void GetOuterCellWeights(const Vector3f corners[3], const Vector3f hullRays[3], const Vector3f& position, const Tetrahedron& tetrahedron,
                         float weights[4]);
// The root t >= 0 of the outer cell's polynomial with coefficients (a, b, c): t^3 + a t^2 + b t + c
// when cubic, a t^2 + b t + c otherwise.
double SolveOuterCellPolynomial(double a, double b, double c, bool cubic);
// (u, v, w) of p in the triangle (a, b, c): p = u a + v b + w c for p in its plane.
Vector3f BarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);

void InterpolateLightProbeSH(const LightProbeContext& context, const LightProbeSamplingCoordinates& coordinates, int mode, SphericalHarmonicsL2& sh);
void GetLightProbeSH(const LightProbeContext& context, int probeIndex, int mode, SphericalHarmonicsL2& sh);
// Per shadow-mask channel; 1 where no probe writes the channel.
Vector4f InterpolateLightProbeOcclusion(const LightProbeContext& context, const LightProbeSamplingCoordinates& coordinates);
// The occlusion of the light with that probe occlusion index; 1 without one.
float InterpolateLightOcclusion(const LightProbeContext& context, const LightProbeSamplingCoordinates& coordinates, int occlusionLightIndex);

// The node's sample as render-node filling stored it.
LightProbeSamplingCoordinates GetNodeLightProbeSample(const RenderNode& node);
void SetNodeLightProbeSample(RenderNode& node, const LightProbeSamplingCoordinates& coordinates);
// The light-probe step of filling a renderer's node: by light-probe usage, none (0, above 4),
// the single probe kept in the hint (3), or the walk at the probe anchor (or the bounds' centre)
// from the hint, the cell found kept as the next hint (1, 2, 4). Usage 2 without a proxy volume
// becomes 1.
void FillNodeLightProbeSample(const LightProbeContext& context, const Vector3f* anchorPosition, int& tetrahedronHint, RenderNode& node);
// The same for a renderer with the scene's probes.
void FillRendererLightProbeSample(Renderer& renderer, RenderNode& node);

// The probe lighting for a node: its interpolated lighting, or the ambient probe when its sample
// point was not a number and so found no cell.
void InterpolateNodeLightProbeSH(const LightProbeContext& context, const RenderNode& node, SphericalHarmonicsL2& sh);
// The forward light setup's hooks over the scene's current probes.
const ForwardLightProbeContext& GetSceneForwardLightProbeContext();
