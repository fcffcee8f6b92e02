#pragma once

// Traces the opaque pixels of an RGBA block into closed outlines (outer ones counterclockwise,
// holes clockwise with y up), simplifies them away from the solid side and triangulates them with
// the polygon tessellator. Everything is in pixel units of the block handed in.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

struct OutlineRect
{
    float x = 0, y = 0, width = 0, height = 0;
};

typedef dynamic_array<dynamic_array<Vector2f>> OutlineList;

// One bit per pixel corner of a w x h pixel block.
struct VertexGrid
{
    int32_t width = 0;
    int32_t height = 0;
    dynamic_array<uint32_t> bits;

    void Create(int32_t w, int32_t h);
    bool IsSet(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y);
    void Clear(int32_t x, int32_t y);
    void Toggle(int32_t x, int32_t y);
};

struct OutlinePoint
{
    float x = 0, y = 0;
    float nx = 0, ny = 0;
    int32_t turn = 0;
    float accumulatedCost = 0;
    float cost = 0;
    float offset = 0;
};

struct OutlineShape
{
    dynamic_array<OutlinePoint> points;
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = '+';
    float area = 0;
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    dynamic_array<OutlinePoint> unsimplifiedPoints;
    dynamic_array<int32_t> pendingIndices;

    void SplitSpan(int32_t a, int32_t b, const dynamic_array<OutlinePoint>& contour, dynamic_array<int32_t>& keep) const;
    void Simplify(float simplification);
    bool RemoveCheapestVertex();
    bool SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const;
    void ClipToBounds();
};

// Removes points lying within 1e-4 of the segment joining their neighbours.
void RemoveCollinearPoints(dynamic_array<Vector2f>& outline);

class OutlineGenerator
{
public:
    // At most this many distinct vertices fit 16-bit indices.
    static const int kMaxMeshVertices = 65536;

    void Generate(const uint8_t* pixels, int32_t w, int32_t h, uint32_t alphaTolerance, bool holeDetection, int32_t extrude, float simplification, float outlineOffset);
    OutlineShape GetOutline(int index) const;
    bool GetBounds(OutlineRect& rect) const;
    // False (outputs empty) when the tessellation fails or needs more vertices than 16-bit
    // indices address; without shapes the outputs are left as they are and it returns false.
    bool Triangulate(dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices, bool snapToPixels) const;
    // Every outline, collinear points removed, in the order found.
    void GetOutlines(OutlineList& outlines) const;

    const dynamic_array<OutlineShape>& GetShapes() const { return shapes; }

private:
    bool TraceNextContour(dynamic_array<OutlinePoint>& contour, int32_t& kind, float& area);
    void EraseContour(const dynamic_array<OutlinePoint>& contour);
    void BuildShape(dynamic_array<OutlinePoint>& contour, int32_t kind, float area, int32_t w, int32_t h, float outlineOffset);

    dynamic_array<OutlineShape> shapes;
    VertexGrid reference;
    VertexGrid work;
};
