#pragma once

// The 2D rigid-body component (registered as "Rigidbody2D"): while its game object is active it
// owns a solver body placed at its transform, and the colliders on its game object and below it
// (down to the next rigid body) put their fixtures on that body instead of the world's ground
// body. After each step the manager writes the body's pose back to the transform. The component
// also is the solver's mass source (the solver part it derives from). Main thread.

#include "Modules/Physics2D/Solver/Rigidbody2D.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class b2Body;
class Collider2D;
class Transform;

class Rigidbody2DComponent : public Zolva::Component, public Rigidbody2D
{
    ZOLVA_DECLARE_CLASS(Rigidbody2DComponent, Zolva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    // The component's numbering of body kinds (the solver numbers them differently).
    enum BodyType { kDynamic = 0, kKinematic = 1, kStatic = 2 };
    enum SleepMode { kNeverSleep = 0, kStartAwake = 1, kStartAsleep = 2 };
    enum Constraints { kFreezePositionX = 1, kFreezePositionY = 2, kFreezeRotation = 4 };

    Rigidbody2DComponent(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody2DComponent() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;
    void GameObjectWillBeDestroyed() override;
    // The solver's mass reset calls this: the rotation constraint follows the component.
    void ApplyConstraints(bool fromComponent) override;

    // The component that owns the solver body, or null (the ground body, a test's own body).
    static Rigidbody2DComponent* FromBody(const b2Body* body);
    // The component a solver mass part belongs to, or null.
    static Rigidbody2DComponent* FromSolverPart(const Rigidbody2D* part);

    b2Body* GetBody() const { return m_Body; }
    // The world went with the body: only the component's link is dropped.
    void ForgetBody()
    {
        m_Body = nullptr;
        m_DepthList = -1;
    }
    int GetBodyType() const { return m_BodyType; }
    void SetBodyType(int type);
    bool GetSimulated() const { return m_Simulated; }
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    bool IsAwake() const;
    // The transform's depth (its number of ancestors) when the body joined the manager.
    int GetDepth() const;

    // The pose last written to the transform by a step (or read from it when the body was made).
    Vector2f m_OutputPosition;
    float m_OutputAngle;
    // Index of the manager's depth list holding the body, -1 when none.
    int m_DepthList;

private:
    void CreateBody();
    void DestroyBody();
    // Rebuilds the fixtures of the colliders on this game object and below that should sit on
    // another body than the one they are on (excluded: the rigid body they must leave).
    void ReattachColliders(Rigidbody2DComponent* excluded);
    void ApplyBodyValues();

    b2Body* m_Body;
    int32_t m_BodyType;
    bool m_Simulated;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    int32_t m_Interpolate;
    int32_t m_SleepingMode;
    int32_t m_CollisionDetection;
    int32_t m_Constraints;
};

// The body's angle about Z of a rotation (the sign of z taken from a rotation with w >= 0).
float Rigidbody2DAngleOf(float z, float w);
