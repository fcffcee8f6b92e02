#pragma once

// The vertex of the UI vertex stream that script code builds meshes from, and the stream
// functions that split it into channel lists and put it back together.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>

struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
    ColorRGBA color;
    Vector2f uv0;
    Vector2f uv1;
    Vector2f uv2;
    Vector2f uv3;

    // Normal (0, 0, -1), tangent (1, 0, 0, -1), opaque white, zero texture coordinates.
    static UIVertex Default()
    {
        UIVertex v;
        v.position = Vector3f(0.0f, 0.0f, 0.0f);
        v.normal = Vector3f(0.0f, 0.0f, -1.0f);
        v.tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
        v.color = ColorRGBA(255, 255, 255, 255);
        v.uv0 = v.uv1 = v.uv2 = v.uv3 = Vector2f(0.0f, 0.0f);
        return v;
    }
};
static_assert(sizeof(UIVertex) == 76, "UIVertex is the 76-byte script record");
static_assert(offsetof(UIVertex, normal) == 12 && offsetof(UIVertex, tangent) == 24 && offsetof(UIVertex, color) == 40, "UIVertex layout");
static_assert(offsetof(UIVertex, uv0) == 44 && offsetof(UIVertex, uv1) == 52 && offsetof(UIVertex, uv2) == 60 && offsetof(UIVertex, uv3) == 68, "UIVertex layout");

// The most vertices one UI mesh may have: canvas indices are 16-bit and relative to the first
// vertex of their draw call, so a bigger mesh fits no draw call.
constexpr int kUIMaxMeshVertices = 65535;
