#pragma once

// The set-up the render-path pixel tests share on the OpenGL ES device (llvmpipe): the device, the
// temporary pool and built-in textures, quality, graphics and render settings, game objects made
// for the test (destroyed after it, the latest first), a unit box mesh with one normal per face,
// the built-in shaders' sources by name and a mesh renderer on an object.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

struct RenderPathSceneGLES
{
    // Makes the device of size x size and the managers; false (with a failure) without a device.
    bool StartScene(int size)
    {
        EnsureObjectLayerForMeshTests();
        glestest::EnsureShaderRuntimeForTests();
        if (!IsJobSystemCreated())
            CreateJobSystem();
        device = glestest::MakeDevice(kGLLevelES3, size, size);
        EXPECT_NE(device, nullptr);
        if (device == nullptr)
            return false;
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << glestest::kProgramTypeGLES3);
        InitRenderBufferManager();
        InitializeBuiltinTextures();
        quality = CreateObjectFromCode<QualitySettings>();
        quality->Reset();
        SetManagerInContext(ManagerContext::kQualitySettings, quality);
        graphics = CreateObjectFromCode<GraphicsSettings>();
        graphics->Reset();
        SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
        settings = CreateObjectFromCode<RenderSettings>();
        SetManagerInContext(ManagerContext::kRenderSettings, settings);
        return true;
    }

    void StopScene()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        objects.clear();
        if (mesh != nullptr)
        {
            const_cast<SharedMeshRenderingData&>(mesh->GetSharedMeshRenderingData()).ReleaseBuffers(*device);
            DestroySingleObject(mesh);
            mesh = nullptr;
        }
        if (settings != nullptr)
        {
            SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
            DestroySingleObject(settings);
        }
        made.DestroyAll();
        if (graphics != nullptr)
        {
            SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
            DestroySingleObject(graphics);
        }
        if (quality != nullptr)
        {
            SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
            DestroySingleObject(quality);
        }
        if (device == nullptr)
            return;
        CleanupBuiltinTextures();
        CleanupRenderBufferManager();
        GetMeshVertexFormatManager().OnGfxDeviceDestroyed();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
    }

    GameObject& NewObject(const char* name, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetPositionAndRotation(position, rotation);
        return *go;
    }

    // A unit box, one normal per face, counter-clockwise seen from outside; null on failure.
    Mesh* MakeUnitBox()
    {
        std::vector<Vector3f> positions, normals;
        std::vector<uint32_t> indices;
        for (int axis = 0; axis < 3; ++axis)
            for (int sign = 1; sign >= -1; sign -= 2)
            {
                Vector3f n(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
                (&n.x)[axis] = float(sign);
                (&u.x)[(axis + 1) % 3] = 1.0f;
                (&v.x)[(axis + 2) % 3] = 1.0f;
                // u x v = n for the positive side; swapped for the negative one.
                if (sign < 0)
                    std::swap(u, v);
                const uint32_t first = uint32_t(positions.size());
                const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
                for (const auto& c : corners)
                {
                    positions.push_back(n * 0.5f + u * c[0] + v * c[1]);
                    normals.push_back(n);
                }
                for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
                    indices.push_back(first + i);
            }
        mesh = CreateObjectFromCode<Mesh>();
        const bool ok = mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        const bool indexed = mesh->SetSubMeshIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0);
        mesh->RecalculateBounds();
        const bool uploaded = ok && indexed && mesh->UploadToGpu(*device);
        EXPECT_TRUE(uploaded);
        return uploaded ? mesh : nullptr;
    }

    // The box mesh with one material on an object.
    MeshRenderer& AddBoxRenderer(GameObject& go, Material& material)
    {
        static_cast<MeshFilter*>(AddComponent(go, TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(&material), 0);
        return *renderer;
    }

    // A built-in shader loaded from its source and set for a graphics-settings feature; null with a
    // failure when it is missing.
    Shader* UseBuiltinShader(const char* name, int feature)
    {
        const char* source = nullptr;
        for (const ContentBuilder::BuiltinShaderSource& s : ContentBuilder::GetBuiltinShaderSources())
            if (std::strcmp(s.shaderName, name) == 0)
                source = s.source;
        EXPECT_NE(nullptr, source) << name;
        Shader* shader = source != nullptr ? made.LoadShader(source) : nullptr;
        if (shader == nullptr)
            return nullptr;
        BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(feature);
        setting.m_Mode = BuiltinShaderSettings::kModeBuiltin;
        setting.m_Shader = PPtr<Shader>(shader);
        return shader;
    }

    std::unique_ptr<GfxDeviceGLES> device;
    glestest::MadeObjectsGLES made;
    QualitySettings* quality = nullptr;
    GraphicsSettings* graphics = nullptr;
    RenderSettings* settings = nullptr;
    Mesh* mesh = nullptr;
    std::vector<InstanceID> objects;
};
