#pragma once

// Frustum corners, frustum-slice spheres and the polygon clipping that culling and shadow bounds
// build on.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"

#include <cstdint>

class Matrix4x4f;

// Each corner c of the cube [-1, 1]^3 in cube corner order (round the z = -1 face, then round the
// z = +1 face) through matrix × (c, 1), divided by w; (0, 0, 0) when |w| <= 1e-7. With the
// inverse of a view-projection matrix: the near rectangle, then the far rectangle.
void GetCubeCornersThroughMatrix(const Matrix4x4f& matrix, Vector3f outCorners[8]);

// The near and far rectangles of the slice at depth fractions a and b of the frustum.
void LerpFrustumCorners(const Vector3f corners[8], Vector3f outCorners[8], float a, float b);

// Apex (the matrix position) and the four corners of the pyramid's base at distance range along
// the forward axis (column 2), of half size range / ratio along the right and up axes.
void GetPyramidCorners(const Matrix4x4f& matrix, float range, float ratio, Vector3f outCorners[5]);

// A sphere around a frustum slice from its corners 0, 3, 5 and 7.
void FrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);

// The sphere through four points, from 4x4 determinants evaluated in double. Four coplanar
// points have no such sphere: they get the sphere around their centroid reaching the farthest.
void CircumsphereOf4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius);

enum { kMaxClipPolygonPoints = 255 };

// Clips a closed polygon (at most 255 points; fewer than 3 give count 0 and false) to the front
// of the plane (signed distance >= 0). outPoints must have room for 2 × count points. Each
// crossing point is also appended to cutPoints at cutCount (when cutPoints is not null, room for
// 2 × count more). True when at least one point was output.
bool ClipPolygonByPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* outPoints, int& outCount,
                        Vector3f* cutPoints, int& cutCount);

// The normalised-device-coordinate box of the parts of the polygons in front of the camera:
// each polygon (counts gives the points of each) is taken to clip space, clipped to w >= 0 and
// z + w >= 0, divided by w and accumulated; a box wholly outside [-1, 1] on an axis becomes
// empty, and the result is clamped to [-1, 1] per axis.
void ClippedPolygonsNDCBox(const Vector3f* points, const uint8_t* counts, int polygonCount, const Matrix4x4f& matrix, MinMaxBox& outBox);

// Clips the six faces of the frustum to the box and adds, for every remaining point, the point
// and where the ray from it along -direction leaves (or else enters) the box.
void ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxBox& box, dynamic_array<Vector3f>& outPoints);
