#pragma once

// Fills closed contours (self-intersecting, overlapping, with holes or coincident points) with
// triangles or convex polygons under a winding rule: a sweep over a half-edge mesh.
// Self-contained: it allocates only through its TessAllocator hooks and calls nothing else of
// the engine. Every allocation failure returns through each level as a false result; nothing
// jumps over frames.

#include <cstdint>

struct TessAllocator
{
    void* (*allocate)(void* userData, uint32_t size) = nullptr;
    void* (*reallocate)(void* userData, void* pointer, uint32_t size) = nullptr;
    void (*release)(void* userData, void* pointer) = nullptr;
    void* userData = nullptr;
    // Items a pool takes at a time; 0 picks the default (512, 512, 256, 512, 256).
    int32_t edgeBlockSize = 0;
    int32_t vertexBlockSize = 0;
    int32_t faceBlockSize = 0;
    int32_t dictionaryBlockSize = 0;
    int32_t regionBlockSize = 0;
    // Slack in the vertex queue for vertices made at intersections.
    int32_t extraVertices = 0;
};

enum TessWindingRule : int32_t
{
    kTessWindingOdd = 0,
    kTessWindingNonZero = 1,
    kTessWindingPositive = 2,
    kTessWindingNegative = 3,
    kTessWindingAbsGeqTwo = 4,
};

enum TessOutputKind : int32_t
{
    kTessPolygons = 0,
    kTessConnectedPolygons = 1,
    kTessBoundaryContours = 2,
};

struct TessMesh;
struct TessVertex;
struct EdgeDictionary;
struct VertexQueue;
struct ItemPool;

struct PolygonTessellator
{
    static PolygonTessellator* Create(const TessAllocator* allocator);
    static void Destroy(PolygonTessellator* tess);

    // Reads vertexCount points from data + i * strideBytes: x, y and, with coordinateCount >= 3, z.
    void AddContour(int coordinateCount, const void* data, int strideBytes, int vertexCount);
    // Returns 1 on success; 0 without contours or after any allocation failure.
    int Tessellate(int32_t windingRule, int32_t outputKind, int32_t polygonSize, int32_t vertexSize, const float* normal);

    const float* GetVertices() const { return vertices; }
    const int32_t* GetVertexIndices() const { return vertexIndices; }
    int GetVertexCount() const { return vertexCount; }
    const int32_t* GetElements() const { return elements; }
    int GetElementCount() const { return elementCount; }

    TessAllocator alloc;
    TessMesh* mesh = nullptr;
    float normal[3] = {0, 0, 0};
    float sUnit[3] = {0, 0, 0};
    float tUnit[3] = {0, 0, 0};
    float bmin[2] = {0, 0};
    float bmax[2] = {0, 0};
    int32_t windingRule = kTessWindingOdd;
    EdgeDictionary* dict = nullptr;
    VertexQueue* queue = nullptr;
    ItemPool* regionPool = nullptr;
    TessVertex* event = nullptr;
    bool outOfMemory = false;
    int32_t vertexIndexCounter = 0;

    float* vertices = nullptr;
    int32_t* vertexIndices = nullptr;
    int32_t vertexCount = 0;
    int32_t* elements = nullptr;
    int32_t elementCount = 0;
};
