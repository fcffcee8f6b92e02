#pragma once

// The unit box the scene pixel tests and the scene benchmarks draw: centred on the origin, one
// normal per face, counter-clockwise seen from outside. Free of the test framework, so that a
// benchmark can build the same box (and draw its geometry directly as its anchor).

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <utility>
#include <vector>

struct UnitBoxGeometry
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
};

inline UnitBoxGeometry MakeUnitBoxGeometry()
{
    UnitBoxGeometry box;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = 1; sign >= -1; sign -= 2)
        {
            Vector3f n(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
            (&n.x)[axis] = float(sign);
            (&u.x)[(axis + 1) % 3] = 1.0f;
            (&v.x)[(axis + 2) % 3] = 1.0f;
            // u x v = n for the positive side; swap for the negative one, so that the corners
            // turn counter-clockwise round the outward normal.
            if (sign < 0)
                std::swap(u, v);
            const uint32_t first = uint32_t(box.positions.size());
            const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (const auto& c : corners)
            {
                box.positions.push_back(n * 0.5f + u * c[0] + v * c[1]);
                box.normals.push_back(n);
            }
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
                box.indices.push_back(first + i);
        }
    return box;
}

// The box into a new mesh (stored in mesh before anything can fail, so the caller destroys it
// either way), uploaded to device. False when a step fails.
inline bool MakeUnitBoxMesh(GfxDevice& device, const UnitBoxGeometry& box, Mesh*& mesh)
{
    mesh = CreateObjectFromCode<Mesh>();
    if (!mesh->SetVertices(box.positions.data(), uint32_t(box.positions.size())))
        return false;
    mesh->SetNormals(box.normals.data(), uint32_t(box.normals.size()));
    if (!mesh->SetSubMeshIndices(box.indices.data(), uint32_t(box.indices.size()), 0, kPrimitiveTriangles, 0))
        return false;
    mesh->RecalculateBounds();
    return mesh->UploadToGpu(device);
}
