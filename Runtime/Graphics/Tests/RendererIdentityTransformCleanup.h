#pragma once

// The hidden identity transform the first registered renderer makes lives until the renderer
// class is cleaned up, which a test program never does: a program that registers renderers adds
// this environment so that the transform goes with the program.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

class RendererIdentityTransformCleanup : public testing::Environment
{
public:
    void TearDown() override
    {
        if (Transform* identity = Renderer::GetInternalIdentityTransform())
            if (GameObject* go = identity->GetGameObject())
                DestroyObjectHighLevel(go, true);
    }
};
