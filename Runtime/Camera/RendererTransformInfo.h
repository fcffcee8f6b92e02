#pragma once

// What the core's geometry code asks of renderers: bring a renderer's cached transform data up to
// date (the renderer update of its type) and hand it out - its world matrix, world- and
// local-space boxes and the Transform it follows. The renderer subsystem installs the query when
// it starts; until then no renderer has transform data.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class Renderer;
class Transform;

struct RendererTransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    Transform* transform;   // normally the renderer's game object's
};

// Updates and returns the renderer's transform data; null when the renderer has none.
typedef const RendererTransformInfo* (*RendererTransformInfoQuery)(Renderer& renderer);

namespace renderer_transform_detail
{
    inline RendererTransformInfoQuery& QuerySlot()
    {
        static RendererTransformInfoQuery query = nullptr;
        return query;
    }
}

inline void SetRendererTransformInfoQuery(RendererTransformInfoQuery query) { renderer_transform_detail::QuerySlot() = query; }

inline const RendererTransformInfo* UpdateAndGetRendererTransformInfo(Renderer& renderer)
{
    RendererTransformInfoQuery query = renderer_transform_detail::QuerySlot();
    return query != nullptr ? query(renderer) : nullptr;
}
