/*
 * Reads a game object's boxes from the transform info of its renderers, refreshed at each call.
 * The world form asks for one Renderer and takes its box as stored, while the local form walks the
 * components until one has a box with some size.
 */
#include "Runtime/Geometry/RendererBounds.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RendererTransformInfo.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"

bool GetRendererWorldBox(GameObject& gameObject, AABB& outBox)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    const RendererTransformInfo* info = renderer != nullptr ? UpdateAndGetRendererTransformInfo(*renderer) : nullptr;
    if (info == nullptr)
    {
        outBox = AABB::zero;
        return false;
    }
    outBox = info->worldAABB;
    return true;
}

AABB GetRendererWorldBox(GameObject& gameObject)
{
    AABB box;
    GetRendererWorldBox(gameObject, box);
    return box;
}

bool GetRendererLocalBox(GameObject& gameObject, AABB& outBox)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zolva::Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !component->Is<Renderer>())
            continue;
        const RendererTransformInfo* info = UpdateAndGetRendererTransformInfo(*static_cast<Renderer*>(component));
        // Only an extent of zero on all three axes is skipped; a flat box such as (1, 0, 1) still
        // counts.
        if (info == nullptr || info->localAABB.m_Extent == Vector3f(0.0f, 0.0f, 0.0f))
            continue;
        Matrix4x4f localToTransform;
        if (info->transform != nullptr)
        {
            const Matrix4x4f worldToLocal = info->transform->GetWorldToLocalMatrix();
            MultiplyMatrices4x4(worldToLocal, info->worldMatrix, localToTransform);
        }
        else
        {
            // With no Transform to go back through, the box comes out in world space.
            localToTransform = info->worldMatrix;
        }
        TransformBoxAffine(info->localAABB, localToTransform, outBox);
        return true;
    }
    outBox = AABB::zero;
    return false;
}
