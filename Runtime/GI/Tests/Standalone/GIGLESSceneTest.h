#pragma once

// The set-up the realtime-GI tests on the OpenGL ES device share: the forward scene on an 8 x 8
// target, lightmap settings installed as the active ones, and a unit quad whose second UV set
// covers the UV square (the meta pass draws it there), uploaded. Renderers of the quad come from
// NewQuadRenderer; everything is taken down again in TearDown.

#include "Runtime/Camera/Tests/ForwardSceneGLES.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

#include <gtest/gtest.h>

class GIGLESSceneTest : public testing::Test
{
protected:
    static constexpr int kSceneSide = 8;

    void SetUp() override
    {
        ASSERT_TRUE(scene.Create(kSceneSide));
        lightmaps = CreateObjectFromCode<LightmapSettings>();
        SetManagerInContext(ManagerContext::kLightmapSettings, lightmaps);
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        quad = CreateObjectFromCode<Mesh>();
        ASSERT_TRUE(quad->SetVertices(positions, 4));
        quad->SetUVs(1, uvs, 2, 4);
        ASSERT_TRUE(quad->SetSubMeshIndices(indices, 6, 0, kPrimitiveTriangles, 0));
        quad->RecalculateBounds();
        ASSERT_TRUE(quad->UploadToGpu(*scene.device));
    }

    void TearDown() override
    {
        scene.DestroyObjects();
        if (quad != nullptr)
        {
            const_cast<SharedMeshRenderingData&>(quad->GetSharedMeshRenderingData()).ReleaseBuffers(*scene.device);
            DestroySingleObject(quad);
            quad = nullptr;
        }
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        if (lightmaps != nullptr)
            DestroySingleObject(lightmaps);
        lightmaps = nullptr;
        // The renderers registered a hidden identity transform; it would outlive the program.
        Renderer::DestroyInternalIdentityTransform();
        scene.Destroy();
    }

    // A renderer of the quad with the one material, on a new game object at the origin.
    MeshRenderer* NewQuadRenderer(const char* name, Material* material)
    {
        GameObject& go = scene.NewObject(name, Vector3f(0, 0, 0), Quaternionf::identity());
        MeshRenderer* renderer = static_cast<MeshRenderer*>(::AddComponent(go, TypeOf<MeshRenderer>()));
        renderer->SetSharedMesh(quad->GetInstanceID());
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        return renderer;
    }

    ForwardSceneGLES scene;
    LightmapSettings* lightmaps = nullptr;
    Mesh* quad = nullptr;
};
