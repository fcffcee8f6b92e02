#pragma once

// Builds image meshes from plain inputs into a vertex stream and reads them back for the mesh
// tables of the image tests.

#include "Scripts/UI/ImageMeshOutput.h"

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

// The mesh a vertex helper holds.
inline Mesh ReadVertexHelper(ZolvaEngine::UI::VertexHelper* vh)
{
    Mesh m;
    auto copy = [](auto* list, auto& into) {
        const auto* items = kavrin::list_detail::Items(list);
        into.assign(items, items + list->_size);
    };
    copy(vh->m_Positions, m.positions);
    copy(vh->m_Colors, m.colors);
    copy(vh->m_Uv0S, m.uvs);
    copy(vh->m_Indices, m.indices);
    return m;
}

// Inputs with the image defaults (fill centre, radial 360 clockwise from 0, full amount, white,
// 1 pixel per unit) and counted tiled-cap errors.
struct MeshBuilder
{
    // Needs the runtime started (kavrin_init).
    MeshBuilder() : vh(ZolvaEngine::UI::VertexHelper_New()), keep(kavrin_gchandle_new(&vh->header, false)), out(vh)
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
    ~MeshBuilder() { kavrin_gchandle_free(keep); }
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
    Mesh Read() const { return ReadVertexHelper(vh); }

    IM::Input in{};
    Vector2 vertScratch[4]{};
    Vector2 uvScratch[4]{};
    Vector3 xy[4]{};
    Vector3 uv[4]{};
    int tooManyTiles = 0;
    ZolvaEngine::UI::VertexHelper* vh;
    uint32_t keep;
    IM::VertexHelperOutput out;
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
