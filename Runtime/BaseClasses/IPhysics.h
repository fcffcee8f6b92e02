#pragma once

// The 3D physics module's interface as the engine's other classes call it. No such module is
// built into this program (GetPhysicsInterface answers null); meshes reach it for their kit
// collision meshes when one is registered.

#include <cstdint>

class Mesh;
class Matrix4x4f;

class IPhysics
{
public:
    virtual ~IPhysics() = default;
    // A kit mesh of the kind (0 triangles, 1 convex) from the mesh's geometry; null on failure.
    virtual void* CreateSharedMesh(Mesh& mesh, int kind, uint32_t options, const Matrix4x4f& transform, int32_t vertexLimit, float skinWidth) = 0;
    virtual void DestroyTriangleMesh(void* mesh) = 0;
    virtual void DestroyConvexMesh(void* mesh) = 0;
};
