#pragma once

// Builds image meshes from plain inputs into a vertex stream and reads them back for the mesh
// tables of the image tests.

#include "Scripts/UI/ImageMesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace imagemeshtest
{
using ZolvaEngine::Color32;
using ZolvaEngine::Rect;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;
namespace IM = ZolvaEngine::UI::ImageMesh;

struct Mesh
{
    std::vector<Vector3> positions;
    std::vector<Color32> colors;
    std::vector<Vector2> uvs;
    std::vector<int32_t> indices;
};

// The stream the generators write into.
struct RecordingOutput final : IM::Output
{
    void Clear() override { mesh = {}; }
    int32_t VertexCount() override { return static_cast<int32_t>(mesh.positions.size()); }
    void AddVert(Vector3 position, Color32 color, Vector2 uv0) override
    {
        mesh.positions.push_back(position);
        mesh.colors.push_back(color);
        mesh.uvs.push_back(uv0);
    }
    void AddTriangle(int32_t a, int32_t b, int32_t c) override { mesh.indices.insert(mesh.indices.end(), {a, b, c}); }
    Mesh mesh;
};

// Inputs with the image defaults (fill centre, radial 360 clockwise from 0, full amount, white,
// 1 pixel per unit) and counted tiled-cap errors.
struct MeshBuilder
{
    MeshBuilder()
    {
        in.pixelsPerUnit = 1;
        in.fillCenter = true;
        in.fillMethod = IM::kFillRadial360;
        in.fillAmount = 1;
        in.fillClockwise = true;
        in.color = Color32{255, 255, 255, 255};
        in.tooManyTiles = [](void* user) { ++static_cast<MeshBuilder*>(user)->tooManyTiles; };
        in.tooManyTilesUser = this;
        in.vertScratch = vertScratch;
        in.uvScratch = uvScratch;
        in.xy = xy;
        in.uv = uv;
    }
    MeshBuilder(const MeshBuilder&) = delete;
    MeshBuilder& operator=(const MeshBuilder&) = delete;

    // The same rect before and after the pixel snap.
    void SetRect(Rect r, Vector2 pivot)
    {
        in.pixelAdjustedRect = r;
        in.rect = r;
        in.pivot = pivot;
    }
    IM::Output& Out() { return out; }
    Mesh Read() const { return out.mesh; }

    IM::Input in{};
    Vector2 vertScratch[4]{};
    Vector2 uvScratch[4]{};
    Vector3 xy[4]{};
    Vector3 uv[4]{};
    int tooManyTiles = 0;
    RecordingOutput out;
};

// Quad q of the mesh is the rectangle form: (min.x, min.y), (min.x, max.y), (max.x, max.y),
// (max.x, min.y), with the UVs alike.
inline void ExpectQuad(const Mesh& m, int q, Vector2 posMin, Vector2 posMax, Vector2 uvMin, Vector2 uvMax)
{
    SCOPED_TRACE("quad " + std::to_string(q));
    const size_t s = static_cast<size_t>(q) * 4;
    ASSERT_LE(s + 4, m.positions.size());
    const Vector2 p[4] = {{posMin.x, posMin.y}, {posMin.x, posMax.y}, {posMax.x, posMax.y}, {posMax.x, posMin.y}};
    const Vector2 t[4] = {{uvMin.x, uvMin.y}, {uvMin.x, uvMax.y}, {uvMax.x, uvMax.y}, {uvMax.x, uvMin.y}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(p[i].x, m.positions[s + i].x, 1e-3f) << "vertex " << i;
        EXPECT_NEAR(p[i].y, m.positions[s + i].y, 1e-3f) << "vertex " << i;
        EXPECT_EQ(0.0f, m.positions[s + i].z);
        EXPECT_NEAR(t[i].x, m.uvs[s + i].x, 1e-5f) << "uv " << i;
        EXPECT_NEAR(t[i].y, m.uvs[s + i].y, 1e-5f) << "uv " << i;
    }
}
}
