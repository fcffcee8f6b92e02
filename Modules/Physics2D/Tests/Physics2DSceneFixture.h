#pragma once

// The scene the 2D physics module's tests run in: the object layer's scene fixture with a fresh
// Physics2DSettings object (reset, applied and published in the manager context) and, after each
// test, a fresh empty world so that no fixture of one test reaches the next.

#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/Transform.h"

class Physics2DSceneFixture : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        Physics2DSettings::InitializeClass();
        m_Settings = CreateObjectFromCode<Physics2DSettings>();
        m_Settings->Reset();
        m_Settings->AwakeFromLoad(kAwakeFromLoadDefault);
        SetManagerInContext(ManagerContext::kPhysics2DSettings, m_Settings);
    }
    void TearDown() override
    {
        SceneFixture::TearDown();
        ClearManagerContext();
        DestroySingleObject(m_Settings);
        GetPhysicsManager2D().CreateWorld(b2Vec2(0.0f, 0.0f));
    }
    // An axis-aligned square polygon collider of the given half size centred on a new object at
    // (x, y, z).
    PolygonCollider2D& AddSquareCollider(const char* name, float x, float y, float z = 0.0f, float half = 1.0f)
    {
        GameObject& go = MakeObject(name);
        go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(x, y, z));
        return AddSquareColliderTo(go, half);
    }
    static PolygonCollider2D& AddSquareColliderTo(GameObject& go, float half = 1.0f)
    {
        PolygonCollider2D& box = *static_cast<PolygonCollider2D*>(::AddComponent(go, TypeOf<PolygonCollider2D>()));
        const Vector2f square[4] = {Vector2f(-half, -half), Vector2f(half, -half), Vector2f(half, half), Vector2f(-half, half)};
        box.SetPath(0, square, 4);
        return box;
    }

    Physics2DSettings* m_Settings = nullptr;
};
