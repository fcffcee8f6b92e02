/*
 * Turns a light's shared data and the camera data in a job header into the matrices its shadow map
 * is drawn and read with. ComputeShadowMatricesJob copies the light's values into the header,
 * clears the world-to-shadow matrices and branches by light type into cascades, six cube faces or
 * one spot frustum. The header is the shared state, so the helpers rely on those copies and on the
 * atlas layout being written before they run. CalculateCasterCascadeMasks is a later stage that
 * reads the finished cascades from the same header and gives each caster a bit mask of cascades.
 */
#include "Runtime/Camera/Shadows/ShadowMapJob.h"

#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Cube faces in the engine's order +X, -X, +Y, -Y, +Z, -Z: the direction each face looks along and
// its up axis.
const float kShadowCubeFaceForward[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Each up axis is perpendicular to the forward axis in the same row, which the cross product that
// builds the right axis needs. Both tables are indexed by one face number, so they have to be
// reordered together.
const float kShadowCubeFaceUp[6][3] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};

bool ShadowMatVectorFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A view matrix looking along forward from eye (view space looks down -z).
Matrix4x4f ShadowMatLookAlong(const Vector3f& eye, const Vector3f& right, const Vector3f& up, const Vector3f& forward)
{
    // The rows are the view axes and the last column moves eye to the origin. With eye (0, 0, 5)
    // and forward (0, 0, 1) the third row is (0, 0, -1, 5), so world point (0, 0, 8) gets view z
    // -3, three units in front. The axes must be perpendicular unit vectors, or the matrix also
    // scales or skews.
    Matrix4x4f view;
    view.SetIdentity();
    const Vector3f back = -forward;
    const Vector3f rows[3] = {right, up, back};
    for (int r = 0; r < 3; ++r)
    {
        view.Get(r, 0) = rows[r].x;
        view.Get(r, 1) = rows[r].y;
        view.Get(r, 2) = rows[r].z;
        view.Get(r, 3) = -Dot(rows[r], eye);
    }
    return view;
}

// Corners of the camera slice between view depths nearDist and farDist, in world space.
void ShadowMatSliceCorners(const ShadowCameraData& camera, float nearDist, float farDist, Vector3f out[8])
{
    // The four corners at nearDist fill out[0] to out[3] and the four at farDist fill the rest.
    Matrix4x4f inverseProjection, cameraToWorld;
    InvertMatrix4x4Full(camera.projection, inverseProjection);
    InvertMatrix4x4Full(camera.worldToCamera, cameraToWorld);
    int n = 0;
    for (int d = 0; d < 2; ++d)
    {
        const float depth = d == 0 ? nearDist : farDist;
        for (int y = -1; y <= 1; y += 2)
            for (int x = -1; x <= 1; x += 2)
            {
                Vector3f p;
                inverseProjection.PerspectiveMultiplyPoint3(Vector3f((float)x, (float)y, -1.0f), p);
                // In perspective a near-plane corner slides along its ray to the wanted depth:
                // (0.1, 0.1, -0.3) at depth 30 is scaled by 100 to (10, 10, -30). An orthographic
                // camera keeps x and y and only z changes. The zero test keeps the division
                // defined.
                Vector3f atDepth = camera.orthographic || p.z == 0.0f ? Vector3f(p.x, p.y, -depth) : p * (depth / -p.z);
                out[n++] = cameraToWorld.MultiplyPoint3(atDepth);
            }
    }
}

// A skipped cascade gets a valid placeholder view and projection instead of stale ones. Its
// distances, sphere and worldToShadow entry are not reset here, so rendered is the flag to test
// before using them.
void ShadowMatMarkNotRendered(ShadowCascadeInfo& cascade)
{
    cascade.rendered = false;
    cascade.viewMatrix.SetIdentity();
    cascade.projMatrix.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    cascade.texelSize = Vector2f(0.0f, 0.0f);
}

// One percent of the range, capped at 0.1, is the floor for the light's own near plane. With a
// near plane of 0.02, range 5 gives 0.05 and range 50 gives 0.1.
float ShadowMatLocalNear(const ShadowMapJobHeader& h)
{
    return std::max(h.shadowNearPlane, std::min(h.lightRange * 0.01f, 0.1f));
}

// Fits an orthographic box around one camera slice. Depth comes from the caster bounds, so casters
// outside the slice but towards the light are kept; width and height come from the slice's
// bounding sphere or from its clipped rectangle. The layout must already be in the header, because
// the texel size depends on the cell size.
void ShadowMatDirectionalCascade(ShadowMapJobHeader& h, int index, float fraction, const Vector3f& right, const Vector3f& up, const Vector3f& forward)
{
    ShadowCascadeInfo& cascade = h.cascades[index];
    const ShadowCameraData& cam = h.camera;
    const float N = cam.nearPlane, F = cam.farPlane;
    // The split fractions divide only the shadowed part of the view. With near 1, far 101,
    // fraction 0.5 and split fractions 0 and 0.2, the slice runs from depth 1 to 11.
    cascade.nearDistance = N + (F - N) * fraction * h.splits.fractions[index];
    cascade.farDistance = N + (F - N) * fraction * h.splits.fractions[index + 1];
    Vector3f corners[8];
    ShadowMatSliceCorners(cam, cascade.nearDistance, cascade.farDistance, corners);

    const Matrix4x4f lightBasis = ShadowMatLookAlong(Vector3f(0, 0, 0), right, up, forward);
    // Light space here: x right, y up, z towards the light (view convention).
    Vector3f minLS(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    // An inverted infinite box lets the first point set both ends without a special case.
    Vector3f maxLS = -minLS;
    const MinMaxBox& casters = h.casterBounds;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f c((i & 1) ? casters.m_Max.x : casters.m_Min.x, (i & 2) ? casters.m_Max.y : casters.m_Min.y, (i & 4) ? casters.m_Max.z : casters.m_Min.z);
        const Vector3f p = lightBasis.MultiplyPoint3(c);
        minLS.z = std::min(minLS.z, p.z);
        maxLS.z = std::max(maxLS.z, p.z);
        // Only the close fit needs the casters' x and y extent; the sphere fit overwrites x and y
        // below.
        if (h.shadowProjection == 0)
        {
            minLS.x = std::min(minLS.x, p.x);
            maxLS.x = std::max(maxLS.x, p.x);
            minLS.y = std::min(minLS.y, p.y);
            maxLS.y = std::max(maxLS.y, p.y);
        }
    }

    if (h.shadowProjection == 1)
    {
        Vector3f centre(0, 0, 0);
        for (const Vector3f& c : corners)
            centre += c;
        centre = centre / 8.0f;
        float radius = 0.0f;
        for (const Vector3f& c : corners)
            radius = std::max(radius, Magnitude(c - centre));
        // The sphere reaches deeper than the slice it encloses, so the far distance grows to the
        // sphere's far side, limited by the shadow distance. The caster masks later build their
        // culling planes from this widened value.
        const float centreDepth = std::fabs(cam.worldToCamera.MultiplyPoint3(centre).z);
        cascade.farDistance = std::min(h.shadowDistance, radius + centreDepth);
        // The fourth component is the squared radius, and readers have to take the root or compare
        // squares.
        cascade.sphere = Vector4f(centre.x, centre.y, centre.z, radius * radius);
        const Vector3f c = lightBasis.MultiplyPoint3(centre);
        // The radius depends on the slice's shape and not on where the camera points, so turning
        // the camera leaves the map's world size unchanged.
        minLS.x = c.x - radius;
        maxLS.x = c.x + radius;
        minLS.y = c.y - radius;
        maxLS.y = c.y + radius;
        // The depth range covers both the casters and the sphere.
        minLS.z = std::min(minLS.z, c.z - radius);
        maxLS.z = std::max(maxLS.z, c.z + radius);
    }
    else
    {
        // Close fit: the slice's light-space rectangle clipped to the casters'.
        Vector3f sliceMin = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0.0f);
        Vector3f sliceMax = -sliceMin;
        for (const Vector3f& c : corners)
        {
            const Vector3f p = lightBasis.MultiplyPoint3(c);
            sliceMin.x = std::min(sliceMin.x, p.x);
            sliceMax.x = std::max(sliceMax.x, p.x);
            sliceMin.y = std::min(sliceMin.y, p.y);
            sliceMax.y = std::max(sliceMax.y, p.y);
        }
        minLS.x = std::max(minLS.x, sliceMin.x);
        maxLS.x = std::min(maxLS.x, sliceMax.x);
        minLS.y = std::max(minLS.y, sliceMin.y);
        maxLS.y = std::min(maxLS.y, sliceMax.y);
        // Disjoint rectangles leave min above max: casters at x 0 to 10 and a slice at 20 to 30
        // give min 20 and max 10. Writing the test as a negation also rejects NaN.
        if (!(minLS.x < maxLS.x && minLS.y < maxLS.y))
        {
            ShadowMatMarkNotRendered(cascade);
            return;
        }
        const Vector3f mid = (minLS + maxLS) * 0.5f;
        Matrix4x4f lightToWorld;
        InvertMatrix4x4Full(lightBasis, lightToWorld);
        const Vector3f centre = lightToWorld.MultiplyPoint3(Vector3f(mid.x, mid.y, mid.z));
        // Half the diagonal of the light-space rectangle; a 6 by 8 rectangle gives radius 5 and a
        // stored 25. Depth does not enter it.
        const float radius = 0.5f * std::sqrt((maxLS.x - minLS.x) * (maxLS.x - minLS.x) + (maxLS.y - minLS.y) * (maxLS.y - minLS.y));
        cascade.sphere = Vector4f(centre.x, centre.y, centre.z, radius * radius);
    }

    float width = maxLS.x - minLS.x;
    float height = maxLS.y - minLS.y;
    // The lower bound of 1 keeps the texel divisions below defined when a cell has no size.
    const float cellW = (float)std::max(h.layout.cellWidth, 1);
    const float cellH = (float)std::max(h.layout.cellHeight, 1);
    // With several cascades sharing the atlas, the covered area is widened by a border measured in
    // texels. This has to happen before texelSize is taken, so that the texel size matches the
    // projection built from the same width and height.
    if (h.cascadeCount >= 2)
    {
        width += width / cellW * (float)kShadowCascadeBorderTexels;
        height += height / cellH * (float)kShadowCascadeBorderTexels;
    }
    cascade.texelSize = Vector2f(width / cellW, height / cellH);

    Matrix4x4f lightToWorld;
    InvertMatrix4x4Full(lightBasis, lightToWorld);
    Vector3f centre = lightToWorld.MultiplyPoint3((minLS + maxLS) * 0.5f);
    // Keep the map's texel grid fixed in world space so edges do not crawl as the camera moves.
    const double dx = std::fmod((double)Dot(centre, right), (double)cascade.texelSize.x);
    // Removing the remainder moves the centre to a whole number of texels along each axis. With a
    // texel of 0.25, position 10.3 has remainder 0.05 and becomes 10.25. Double precision keeps
    // the remainder usable far from the world origin.
    const double dy = std::fmod((double)Dot(centre, up), (double)cascade.texelSize.y);
    centre = centre - right * (float)dx - up * (float)dy;
    // The minimum keeps near and far apart when the casters have no depth along the light.
    const float halfDepth = std::max((maxLS.z - minLS.z) * 0.5f, 0.0001f);
    const Vector3f eye = centre - forward * (halfDepth * kShadowEyeDistanceFactor);
    cascade.viewMatrix = ShadowMatLookAlong(eye, right, up, forward);
    // A positive offset pulls the near plane back towards the light, and a negative one counts as
    // zero.
    const float nearPlane = kShadowNearFactor * halfDepth - kShadowNearPlaneOffsetFactor * std::max(h.shadowNearPlaneOffset, 0.0f);
    cascade.projMatrix.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, nearPlane, kShadowFarFactor * halfDepth);
    // This matrix still maps the cascade to the whole 0 to 1 square; ShadowMatDirectional moves it
    // into its atlas cell after all cascades are done.
    h.worldToShadow[index] = CalculateWorldToShadowMatrix(cascade.viewMatrix, cascade.projMatrix, h.reversedDepth);
    h.cascadeSpheres[index] = cascade.sphere;
    cascade.rendered = true;
}

void ShadowMatDirectional(ShadowMapJobHeader& h)
{
    // The layout comes first because each cascade divides by the cell size.
    h.layout = CalculateShadowCascadeLayout(h.cascadeCount, h.shadowMapWidth, h.shadowMapHeight);
    const Vector3f forward = NormalizeSafe(h.lightDirection);
    const Vector3f right = NormalizeSafe(h.lightToWorld.GetAxisX());
    const Vector3f up = NormalizeSafe(h.lightToWorld.GetAxisY());
    // A normalised axis has squared length 1, so 0.5 separates a usable axis from one that
    // collapsed to zero.
    const bool validLight = ShadowMatVectorFinite(h.lightDirection) && SqrMagnitude(forward) > 0.5f && SqrMagnitude(right) > 0.5f && SqrMagnitude(up) > 0.5f;
    if (!validLight)
        ErrorString("Directional light has no valid direction; its shadow cascades are skipped");

    const ShadowCameraData& cam = h.camera;
    float a = 1.0f;
    if (h.shadowProjection == 1)
    {
        Matrix4x4f inverseProjection;
        InvertMatrix4x4Full(cam.projection, inverseProjection);
        // Unprojects the far corner of clip space to get the corner ray's length relative to the
        // far plane.
        const Vector4f corner = inverseProjection.MultiplyVector4(Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        if (std::fabs(corner.w) > kShadowMinClipW && cam.farPlane > 0.0f)
        {
            const Vector3f p(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
            const float r = Magnitude(p) / cam.farPlane;
            float g = kShadowCullingSphereFactor;
            if (!cam.orthographic)
                g *= std::clamp(1.0f - cam.fieldOfView / 180.0f, 0.0f, 1.0f);
            const float r2 = r * r;
            // Finds the depth scale a at which the view's corner lies on a sphere centred at g
            // along the view axis with radius 1 - g, in units of the shadow distance. It is the
            // larger root of r2 * a * a - 2 * g * a + g * g = (1 - g) * (1 - g). With g = 0 this
            // is 1 / r, so r = 1.25 and a shadow distance of 100 end the cascades at depth 80.
            if (r2 > 0.0f)
                a = (g + std::sqrt(g * g + r2 * ((1.0f - g) * (1.0f - g) - g * g))) / r2;
        }
    }
    // The shadowed depth as a part of the camera's range: near 1, far 101, distance 51 and a = 1
    // give 0.5.
    const float fraction = (h.shadowDistance * a - cam.nearPlane) / (cam.farPlane - cam.nearPlane);

    for (int row = 0, index = 0; row < h.layout.rows; ++row)
        for (int column = 0; column < h.layout.columns && index < h.cascadeCount; ++column, ++index)
        {
            ShadowCascadeInfo& cascade = h.cascades[index];
            // The negated comparison also skips the cascade when the fraction is NaN.
            if (h.casterBounds.IsEmpty() || !validLight || !(fraction > kShadowMinCascadeFraction))
            {
                ShadowMatMarkNotRendered(cascade);
                continue;
            }
            ShadowMatDirectionalCascade(h, index, fraction, right, up, forward);
        }

    // Each cascade takes its cell of the atlas.
    for (int index = 0; index < h.cascadeCount; ++index)
    {
        if (!h.cascades[index].rendered)
            continue;
        const int column = index % h.layout.columns, row = index / h.layout.columns;
        Matrix4x4f cell;
        cell.SetIdentity();
        // Scales the 0 to 1 map coordinates to one cell and shifts them there. In a 2 by 2 layout
        // cascade 3 has column 1 and row 1, so both coordinates end up in 0.5 to 1.
        cell.Get(0, 0) = 1.0f / (float)h.layout.columns;
        cell.Get(1, 1) = 1.0f / (float)h.layout.rows;
        cell.Get(0, 3) = (float)column / (float)h.layout.columns;
        cell.Get(1, 3) = (float)row / (float)h.layout.rows;
        Matrix4x4f placed;
        MultiplyMatrices4x4(cell, h.worldToShadow[index], placed);
        h.worldToShadow[index] = placed;
    }
}
} // namespace

Matrix4x4f CalculateWorldToShadowMatrix(const Matrix4x4f& view, const Matrix4x4f& proj, bool reversedDepth)
{
    // Maps clip coordinates from -1..1 to 0..1 after the projection. With reversed depth the z
    // scale is negative, so clip z -1 becomes 1 and clip z 1 becomes 0.
    Matrix4x4f texture;
    texture.SetIdentity();
    texture.Get(0, 0) = texture.Get(1, 1) = 0.5f;
    texture.Get(0, 3) = texture.Get(1, 3) = 0.5f;
    texture.Get(2, 2) = reversedDepth ? -0.5f : 0.5f;
    texture.Get(2, 3) = 0.5f;
    Matrix4x4f viewProj, result;
    MultiplyMatrices4x4(proj, view, viewProj);
    MultiplyMatrices4x4(texture, viewProj, result);
    return result;
}

// Fills the header in place. A null header is ignored, but lightData is read without a test and
// must be set. Light types other than directional, point and spot get only the copied values and
// the cleared matrices.
void ComputeShadowMatricesJob(ShadowMapJobHeader* header)
{
    if (header == nullptr)
        return;
    ShadowMapJobHeader& h = *header;
    const SharedLightData& light = *h.lightData;
    h.lightType = light.m_Type;
    h.lightRange = light.GetRange();
    h.shadowType = light.m_Shadows.m_Type;
    h.shadowBias = light.m_Shadows.m_Bias;
    h.shadowNormalBias = light.m_Shadows.m_NormalBias;
    h.shadowNearPlane = light.m_Shadows.m_NearPlane;
    h.spotAngle = light.m_SpotAngle;
    h.lightToWorld = light.lightToWorld;
    h.lightPosition = light.lightToWorld.GetPosition();
    h.lightDirection = light.lightToWorld.GetAxisZ();

    // Until a cascade is computed every point lands on the map's clear depth.
    for (Matrix4x4f& m : h.worldToShadow)
    {
        // Every point then maps to (0, 0, 0), or to (0, 0, 1) with reversed depth, which is the
        // near end of the range CalculateWorldToShadowMatrix produces. Skipped cascades and point
        // lights keep these values.
        m.SetZero();
        m.Get(3, 3) = 1.0f;
        if (h.reversedDepth)
            m.Get(2, 3) = 1.0f;
    }

    // Directional lights leave before the range and position checks, which concern only local
    // lights.
    if (h.lightType == kLightDirectional)
    {
        ShadowMatDirectional(h);
        return;
    }
    if (!(h.lightRange > 0.0f && std::isfinite(h.lightRange)) || !ShadowMatVectorFinite(h.lightPosition))
    {
        ErrorString("Shadowed light has no valid range or position; its shadow matrices are skipped");
        return;
    }
    const float nearPlane = ShadowMatLocalNear(h);
    if (h.lightType == kLightPoint)
    {
        for (int face = 0; face < 6; ++face)
        {
            const Vector3f forward(kShadowCubeFaceForward[face][0], kShadowCubeFaceForward[face][1], kShadowCubeFaceForward[face][2]);
            const Vector3f up(kShadowCubeFaceUp[face][0], kShadowCubeFaceUp[face][1], kShadowCubeFaceUp[face][2]);
            // Crossing up with the backward axis gives a right-handed view basis. For face +X, up
            // (0, -1, 0) and backward (-1, 0, 0) give right (0, 0, -1).
            const Vector3f right = Cross(up, -forward);
            h.cubeFaces[face].viewMatrix = ShadowMatLookAlong(h.lightPosition, right, up, forward);
            // Six square 90 degree frusta meet edge to edge and cover all directions around the
            // light.
            h.cubeFaces[face].projMatrix.SetPerspective(90.0f, 1.0f, nearPlane, h.lightRange * kShadowSplitExtensionFactor);
        }
        return;
    }
    if (h.lightType == kLightSpot)
    {
        Matrix4x4f worldToLight;
        InvertMatrix4x4Full(h.lightToWorld, worldToLight);
        // The light shines along its own +z while view space looks down -z, so the third row is
        // negated: a point 5 units ahead gets view z -5.
        for (int c = 0; c < 4; ++c)
            worldToLight.Get(2, c) = -worldToLight.Get(2, c);
        h.spot.viewMatrix = worldToLight;
        h.spot.projMatrix.SetPerspective(h.spotAngle, 1.0f, nearPlane, h.lightRange);
        h.worldToShadow[0] = CalculateWorldToShadowMatrix(h.spot.viewMatrix, h.spot.projMatrix, h.reversedDepth);
    }
}

// Returns how far a caster's bounding sphere is swept along the light. For a plane 4 away
// approached at sine 0.5, the ray travels 8; a radius of 1 adds about 1.73, giving roughly 9.73.
float CasterSphereReachDistance(const Plane cameraPlanes[6], const Vector3f& centre, float radius, const Vector3f& lightDirection)
{
    // The nearest frustum plane the ray leaves through (the sphere sweeps until it leaves the view).
    float best = 0.0f;
    int bestPlane = -1;
    for (int i = 0; i < 6; ++i)
    {
        const float denom = Dot(cameraPlanes[i].normal, lightDirection);
        // Only planes whose normal opposes the light can be crossed outwards; skipping the others
        // also avoids dividing by zero for parallel planes.
        if (denom >= 0.0f)
            continue;
        const float t = -cameraPlanes[i].GetDistanceToPoint(centre) / denom;
        // A centre already behind such a plane gives a negative t and is ignored.
        if (t > 0.0f && (bestPlane < 0 || t < best))
        {
            best = t;
            bestPlane = i;
        }
    }
    if (bestPlane < 0)
        return 0.0f;
    // Distance over travel is the sine of the angle to the plane. The cap below 1 keeps the square
    // root in the next line above zero when the light hits the plane head on.
    const float sinTheta = std::min(std::fabs(cameraPlanes[bestPlane].GetDistanceToPoint(centre)) / (best + 0.0001f), 0.9999f);
    return best + radius / (sinTheta / std::sqrt(1.0f - sinTheta * sinTheta) + 0.0001f);
}

// Tests both ends of the sweep with squared lengths. With w = 100, radius 6 and distance 7, 36 +
// 49 = 85 passes, although 6 + 7 exceeds the cascade radius of 10; this differs from strict
// containment.
bool SphereReachesCascade(const Vector4f& cascadeSphere, const Vector3f& start, const Vector3f& end, float casterRadius)
{
    const Vector3f centre(cascadeSphere.x, cascadeSphere.y, cascadeSphere.z);
    const float r2 = casterRadius * casterRadius;
    return cascadeSphere.w > r2 + SqrMagnitude(start - centre) && cascadeSphere.w > r2 + SqrMagnitude(end - centre);
}

// Needs a header that ComputeShadowMatricesJob has finished, since it reads the cascades, their
// spheres and the light axes. With a null array or no casters, outMasks is left untouched.
void CalculateCasterCascadeMasks(const ShadowMapJobHeader& h, const AABB* casters, int casterCount, const Plane cameraPlanes[6], uint8_t* outMasks)
{
    if (casters == nullptr || outMasks == nullptr || casterCount <= 0)
        return;
    const int count = std::clamp(h.cascadeCount, 1, (int)kMaxShadowCascades);
    // One bit per cascade: four cascades give 15.
    const uint8_t all = (uint8_t)((1u << count) - 1u);
    const Vector3f forward = NormalizeSafe(h.lightDirection);
    const Vector3f right = NormalizeSafe(h.lightToWorld.GetAxisX());
    const Vector3f up = NormalizeSafe(h.lightToWorld.GetAxisY());

    Plane cascadePlanes[kMaxShadowCascades][kMaxShadowCullingPlanes];
    int cascadePlaneCounts[kMaxShadowCascades] = {};
    if (count > 1)
    {
        Matrix4x4f viewProj, inverseViewProj;
        MultiplyMatrices4x4(h.camera.projection, h.camera.worldToCamera, viewProj);
        InvertMatrix4x4Full(viewProj, inverseViewProj);
        const float range = h.camera.farPlane - h.camera.nearPlane;
        for (int k = 0; k < count; ++k)
        {
            // A count of zero planes means no plane test for that cascade, not that its casters
            // are rejected.
            if (!h.cascades[k].rendered || !(range > 0.0f))
                continue;
            // The slice is passed as fractions of the camera's depth range: near 1, far 101 and a
            // cascade from 11 to 51 give 0.1 and 0.5.
            cascadePlaneCounts[k] = CalculateShadowCullingPlanes(h.camera.orthographic, cameraPlanes, inverseViewProj, h.camera.position, kLightDirectional,
                forward, cascadePlanes[k], nullptr, (h.cascades[k].nearDistance - h.camera.nearPlane) / range,
                (h.cascades[k].farDistance - h.camera.nearPlane) / range);
        }
    }

    for (int i = 0; i < casterCount; ++i)
    {
        const AABB& box = casters[i];
        // Outside the sphere fit the mask starts full, so it can keep the bit of a cascade that is
        // not rendered.
        uint8_t mask = all;
        if (h.shadowProjection == 1)
        {
            mask = 0;
            const Vector3f start = box.GetCenter();
            const float radius = Magnitude(box.GetExtent());
            const Vector3f end = start + forward * CasterSphereReachDistance(cameraPlanes, start, radius, forward);
            for (int k = 0; k < count; ++k)
            {
                if (!h.cascades[k].rendered)
                    continue;
                const Vector4f& s = h.cascadeSpheres[k];
                const Vector3f centre(s.x, s.y, s.z);
                const float cascadeRadius = std::sqrt(std::max(s.w, 0.0f));
                // Closest point of the sweep to the cascade centre, in the light's view plane.
                const Vector3f toCentre = centre - start;
                const float along = std::clamp(Dot(toCentre, forward), 0.0f, Magnitude(end - start));
                const Vector3f closest = start + forward * along;
                const float dx = Dot(centre - closest, right), dy = Dot(centre - closest, up);
                const bool overlaps = dx * dx + dy * dy < (cascadeRadius + radius) * (cascadeRadius + radius);
                // A caster that starts beyond the sphere along the light cannot shade it. With
                // radii 10 and 2, one that starts 13 past the centre is dropped.
                const bool notPassed = Dot(start - centre, forward) <= cascadeRadius + radius;
                if (overlaps && notPassed)
                    mask |= (uint8_t)(1u << k);
                // Cascades are tried in index order, so a caster whose whole sweep passes this
                // test is left out of the later ones. The bit for the current cascade has to be
                // decided before the break.
                if (SphereReachesCascade(s, start, end, radius))
                    break;
            }
        }
        // The plane test can only clear bits, and with a single cascade it is skipped.
        if (count > 1)
            for (int k = 0; k < count; ++k)
                if (cascadePlaneCounts[k] > 0 && !IntersectAABBPlane(box, cascadePlanes[k], cascadePlaneCounts[k]))
                    mask &= (uint8_t)~(1u << k);
        outMasks[i] = mask;
    }
}
