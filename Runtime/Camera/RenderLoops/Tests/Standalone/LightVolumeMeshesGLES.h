#pragma once

// The light volume meshes for the pixel tests, which have no resource file: built from the
// volume geometry, uploaded to the test's device and installed in place of the built-in ones.

#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

#include <gtest/gtest.h>

#include <vector>

// False (with a failure) when a mesh cannot be made; what was made stays in meshes for removal.
inline bool InstallLightVolumeMeshes(GfxDevice& device, Mesh* meshes[3])
{
    const DeferredLightShape::Kind kinds[3] = {DeferredLightShape::kSphere, DeferredLightShape::kCoarseSphere, DeferredLightShape::kPyramid};
    for (int i = 0; i < 3; ++i)
    {
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        BuildLightVolumeGeometry(kinds[i], positions, indices);
        meshes[i] = CreateObjectFromCode<Mesh>();
        bool made = meshes[i]->SetVertices(positions.data(), uint32_t(positions.size()));
        made = made && meshes[i]->SetSubMeshIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0);
        if (made)
            meshes[i]->RecalculateBounds();
        made = made && meshes[i]->UploadToGpu(device);
        EXPECT_TRUE(made) << "light volume mesh " << i;
        if (!made)
            return false;
    }
    SetLightVolumeMeshes(meshes[0], meshes[1], meshes[2]);
    return true;
}

// Gives the built-in lookup back and destroys the meshes.
inline void RemoveLightVolumeMeshes(GfxDevice& device, Mesh* meshes[3])
{
    SetLightVolumeMeshes(nullptr, nullptr, nullptr);
    for (int i = 0; i < 3; ++i)
        if (meshes[i] != nullptr)
        {
            const_cast<SharedMeshRenderingData&>(meshes[i]->GetSharedMeshRenderingData()).ReleaseBuffers(device);
            DestroySingleObject(meshes[i]);
            meshes[i] = nullptr;
        }
}
