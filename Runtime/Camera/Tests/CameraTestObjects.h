#pragma once

// The objects camera tests make: cameras alone, cameras on active game objects, render textures
// of a size. Every object made is destroyed after the test, the latest first.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <vector>

class CameraObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectLayerForTests(); }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Objects.clear();
    }

    template<class T> T& Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }
    // A camera without a game object: never registered with the render manager.
    Camera& NewCamera() { return Keep(CreateObjectFromCode<Camera>()); }
    RenderTexture& NewTexture(int width, int height)
    {
        RenderTexture& texture = Keep(CreateObjectFromCode<RenderTexture>());
        texture.SetWidth(width);
        texture.SetHeight(height);
        return texture;
    }
    // A camera on an active game object of that name: it joins the render manager at once.
    Camera& CameraOnObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& go = Keep(CreateGameObject(name, "Transform", nullptr));
        go.QueryComponent<Transform>()->SetPosition(position);
        return *static_cast<Camera*>(AddComponent(go, TypeOf<Camera>()));
    }
    // Its aspect follows the texture's size.
    static void RenderInto(Camera& camera, RenderTexture& texture)
    {
        camera.SetTargetTextureID(texture.GetInstanceID());
        camera.CalculateImplicitAspect();
    }

    std::vector<InstanceID> m_Objects;
};
