#pragma once

// What a scene drawn through the engine's frame path on the OpenGL ES device needs around it: the
// device (installed as the main one), the render buffers, built-in textures, quality and graphics
// settings (every tier on the forward path), render settings, the game objects the test makes and
// a unit box mesh (one normal per face, counter-clockwise seen from outside). Torn down in the
// engine's order, the device last.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/UnitBoxMesh.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

struct ForwardSceneGLES
{
    std::unique_ptr<GfxDeviceGLES> device;
    glestest::MadeObjectsGLES made;
    QualitySettings* quality = nullptr;
    GraphicsSettings* graphics = nullptr;
    RenderSettings* settings = nullptr;
    Mesh* mesh = nullptr;
    std::vector<InstanceID> objects;

    // False (with a test failure) when the device cannot be made.
    bool Create(int size)
    {
        EnsureObjectLayerForMeshTests();
        glestest::EnsureShaderRuntimeForTests();
        // The renderers' transform updates and the culling dispatch through the job system.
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
        // Forward: a base pass, then one additive pass per further pixel light.
        for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            graphics->GetTierSettings(tier).renderingPath = Camera::kRenderPathForward;
        SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
        settings = CreateObjectFromCode<RenderSettings>();
        SetManagerInContext(ManagerContext::kRenderSettings, settings);
        return true;
    }

    // The test's game objects, last made first; Destroy starts with them.
    void DestroyObjects()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        objects.clear();
    }

    void Destroy()
    {
        DestroyObjects();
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
        settings = nullptr;
        graphics = nullptr;
        quality = nullptr;
        if (device == nullptr)
            return;
        CleanupBuiltinTextures();
        CleanupRenderBufferManager();
        // What was made on this device goes with it, as the engine's device teardown does.
        ReleaseSkyboxMeshes();
        GetMeshVertexFormatManager().OnGfxDeviceDestroyed();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
    }

    GameObject& NewObject(const char* name, const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetPositionAndRotation(position, rotation);
        return *go;
    }

    Material* MakeMaterial(const char* source) { return made.MakeMaterial(source); }

    // The unit box into mesh; false (with a test failure) when it cannot be made.
    bool MakeUnitBox()
    {
        const bool ok = MakeUnitBoxMesh(*device, MakeUnitBoxGeometry(), mesh);
        EXPECT_TRUE(ok) << "the unit box mesh";
        return ok;
    }
};
