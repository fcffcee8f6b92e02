/*
 * Keeps one solver body in step with a component's lifetime and settings. Loading on an active
 * game object creates the body or refreshes its values, while deactivation and destruction remove
 * it. Both directions go through ReattachColliders, which moves fixtures to the body after it
 * exists and away from it before it dies. m_Body is null whenever there is no solver body, so
 * setters store their value first and touch the solver only when the link is set.
 */
#include "Modules/Physics2D/Rigidbody2DComponent.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

ZOLVA_IMPLEMENT_CLASS_INTERNAL(Rigidbody2DComponent, Rigidbody2D, "", 50, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2DComponent)
INSTANTIATE_TEMPLATE_TRANSFER(Rigidbody2DComponent)

namespace
{
// The floor keeps a clamped mass above zero, while drag may go down to 0.
const float kRigidbody2DMinMass = 0.0001f;
const float kRigidbody2DMaxValue = 1000000.0f;

// NaN is tested first because std::clamp compares with < and would hand it back unchanged.
// Infinities end at the nearer limit.
float ClampRigidbody2DValue(float value, float low, float high, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return std::clamp(value, low, high);
}

// A plain cast would be wrong: 0 is dynamic here but static in Box2D. Values outside the enum
// become dynamic.
int32 SolverTypeOfRigidbody2D(int type)
{
    switch (type)
    {
        case Rigidbody2DComponent::kKinematic: return b2_kinematicBody;
        case Rigidbody2DComponent::kStatic: return b2_staticBody;
        default: return b2_dynamicBody;
    }
}

// Every collider on the object and on its descendants, in hierarchy order.
void CollectRigidbody2DColliders(Transform& transform, std::vector<Collider2D*>& out)
{
    // The walk doesn't stop at nested rigid bodies, so callers must filter out colliders that
    // belong to those.
    GameObject* go = transform.GetGameObject();
    if (go != nullptr)
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            if (Collider2D* collider = dynamic_zolva_cast<Collider2D>(go->GetComponentAtIndex(i)))
                out.push_back(collider);
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild((int)i))
            CollectRigidbody2DColliders(*child, out);
}
}

float Rigidbody2DAngleOf(float z, float w)
{
    // A quaternion and its negation are the same rotation, so flipping to w >= 0 keeps the result
    // within -pi to pi. For z = 0.7071, w = -0.7071 this gives 2 * atan2(-0.7071, 0.7071), about
    // -pi/2, rather than 3pi/2.
    return 2.0f * std::atan2(w < 0.0f ? -z : z, std::fabs(w));
}

Rigidbody2DComponent::Rigidbody2DComponent(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_OutputPosition(0.0f, 0.0f),
      m_OutputAngle(0.0f),
      m_DepthList(-1),
      m_Body(nullptr),
      m_BodyType(kDynamic),
      m_Simulated(true),
      m_LinearDrag(0.0f),
      m_AngularDrag(0.05f),
      m_GravityScale(1.0f),
      m_Interpolate(0),
      m_SleepingMode(kStartAwake),
      m_CollisionDetection(0),
      m_Constraints(0)
{
}

Rigidbody2DComponent::~Rigidbody2DComponent()
{
    // Does nothing when deactivation has already removed the body.
    DestroyBody();
}

template<class TransferFunction>
void Rigidbody2DComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BodyType, "m_BodyType");
    transfer.Transfer(m_Simulated, "m_Simulated");
    transfer.Transfer(useAutoMass, "m_UseAutoMass");
    // Pads after the flags so that the following values start aligned.
    transfer.Align();
    transfer.Transfer(mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Transfer(m_Constraints, "m_Constraints");
}

void Rigidbody2DComponent::Reset()
{
    // Restores stored settings only; a live body isn't touched here. mass and useAutoMass are
    // inherited from the solver part.
    Super::Reset();
    m_BodyType = kDynamic;
    m_Simulated = true;
    useAutoMass = false;
    mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Interpolate = 0;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

void Rigidbody2DComponent::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_BodyType < kDynamic || m_BodyType > kStatic)
        m_BodyType = kDynamic;
    if (m_SleepingMode < kNeverSleep || m_SleepingMode > kStartAsleep)
        m_SleepingMode = kStartAwake;
    if (m_Interpolate < 0 || m_Interpolate > 2)
        m_Interpolate = 0;
    if (m_CollisionDetection < 0 || m_CollisionDetection > 1)
        m_CollisionDetection = 0;
    // Drops unknown bits: 13 (8 + 4 + 1) becomes 5, which is rotation and X.
    m_Constraints &= kFreezePositionX | kFreezePositionY | kFreezeRotation;
    // A mass of -5 becomes 0.0001 and NaN becomes 1.
    mass = ClampRigidbody2DValue(mass, kRigidbody2DMinMass, kRigidbody2DMaxValue, 1.0f);
    m_LinearDrag = ClampRigidbody2DValue(m_LinearDrag, 0.0f, kRigidbody2DMaxValue, 0.0f);
    m_AngularDrag = ClampRigidbody2DValue(m_AngularDrag, 0.0f, kRigidbody2DMaxValue, 0.0f);
    m_GravityScale = ClampRigidbody2DValue(m_GravityScale, -kRigidbody2DMaxValue, kRigidbody2DMaxValue, 1.0f);
}

// Can run repeatedly: the first call on an active object makes the body, later ones push the
// current values into it. If creation was refused, the next call tries again.
void Rigidbody2DComponent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return;
    if (m_Body == nullptr)
        CreateBody();
    else
        ApplyBodyValues();
}

void Rigidbody2DComponent::Deactivate(int deactivateMode)
{
    DestroyBody();
    Super::Deactivate(deactivateMode);
}

void Rigidbody2DComponent::GameObjectWillBeDestroyed()
{
    DestroyBody();
    Super::GameObjectWillBeDestroyed();
}

Rigidbody2DComponent* Rigidbody2DComponent::FromSolverPart(const Rigidbody2D* part)
{
    // Yields null for null and for a solver part that isn't a component.
    return dynamic_cast<Rigidbody2DComponent*>(const_cast<Rigidbody2D*>(part));
}

Rigidbody2DComponent* Rigidbody2DComponent::FromBody(const b2Body* body)
{
    return body != nullptr ? FromSolverPart(body->m_userData) : nullptr;
}

int Rigidbody2DComponent::GetDepth() const
{
    int depth = 0;
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
    // Counts parents only, so a root has depth 0 and its grandchild 2.
    for (Transform* t = transform != nullptr ? transform->GetParent() : nullptr; t != nullptr; t = t->GetParent())
        ++depth;
    return depth;
}

bool Rigidbody2DComponent::IsAwake() const
{
    return m_Body != nullptr && m_Body->IsAwake();
}

void Rigidbody2DComponent::CreateBody()
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    b2World* world = manager.GetWorld();
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
    // Box2D can't add bodies while it is stepping, so a locked world leaves m_Body null.
    if (world == nullptr || transform == nullptr || world->IsLocked())
        return;
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    b2BodyDef def;
    def.type = SolverTypeOfRigidbody2D(m_BodyType);
    def.position = b2Vec2(position.x, position.y);
    def.angle = Rigidbody2DAngleOf(rotation.z, rotation.w);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.gravityScale = m_GravityScale;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.bullet = m_CollisionDetection == 1;
    def.allowSleep = m_SleepingMode != kNeverSleep;
    def.awake = m_SleepingMode != kStartAsleep;
    def.active = m_Simulated;
    // The back link that FromBody follows from solver body to component.
    def.userData = this;
    m_Body = world->CreateBody(&def);
    if (m_Body == nullptr)
        return;
    m_OutputPosition = Vector2f(position.x, position.y);
    m_OutputAngle = def.angle;
    manager.AddBody(this);
    // Needs m_Body set, because colliders are compared against it to see whether they must move.
    ReattachColliders(nullptr);
    // Comes after the colliders have moved, so that the mass data takes their fixtures into
    // account.
    m_Body->ResetMassData();
}

void Rigidbody2DComponent::DestroyBody()
{
    if (m_Body == nullptr)
        return;
    PhysicsManager2D& manager = GetPhysicsManager2D();
    // The colliders leave first (to the ground body or a rigid body above), so none keeps a
    // fixture of the destroyed body.
    ReattachColliders(this);
    manager.RemoveBody(this);
    b2World* world = manager.GetWorld();
    // A body is handed only to the world that made it; otherwise just the link is dropped.
    if (world != nullptr && m_Body->m_world == world)
        world->DestroyBody(m_Body);
    // Cleared last: the steps above still need the pointer, ReattachColliders to recognise the
    // colliders sitting on this body.
    m_Body = nullptr;
}

void Rigidbody2DComponent::ReattachColliders(Rigidbody2DComponent* excluded)
{
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    std::vector<Collider2D*> colliders;
    CollectRigidbody2DColliders(*transform, colliders);
    for (Collider2D* collider : colliders)
    {
        if (!collider->GetEnabled() || collider->GetGameObject() == nullptr || !collider->GetGameObject()->IsActive())
            continue;
        // With an excluded body, colliders on it are rebuilt elsewhere. Without one, colliders
        // whose nearest rigid body is this component are pulled in, and those already on m_Body
        // are left alone, so no fixtures are rebuilt needlessly.
        if (excluded != nullptr)
        {
            if (collider->GetAttachedBody() == excluded->m_Body)
                collider->Recreate(excluded);
        }
        else if (collider->FindAttachedRigidbody(true) == this && collider->GetAttachedBody() != m_Body)
            collider->Recreate(nullptr);
    }
}

void Rigidbody2DComponent::ApplyBodyValues()
{
    if (m_Body == nullptr)
        return;
    m_Body->m_linearDamping = m_LinearDrag;
    m_Body->m_angularDamping = m_AngularDrag;
    m_Body->m_gravityScale = m_GravityScale;
    m_Body->SetBullet(m_CollisionDetection == 1);
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation) != 0);
}

void Rigidbody2DComponent::SetBodyType(int type)
{
    // Unknown kinds are ignored, and an unchanged one returns early to avoid a costly rebuild.
    if (type < kDynamic || type > kStatic || type == m_BodyType)
        return;
    // Stored before the rebuild because CreateBody reads it, and kept for a later creation when
    // there is no body.
    m_BodyType = type;
    if (m_Body == nullptr)
        return;
    // A new kind changes the body's arrays and its contacts: the body is made again and its
    // colliders with it.
    DestroyBody();
    CreateBody();
}

void Rigidbody2DComponent::SetGravityScale(float scale)
{
    m_GravityScale = ClampRigidbody2DValue(scale, -kRigidbody2DMaxValue, kRigidbody2DMaxValue, 1.0f);
    if (m_Body == nullptr)
        return;
    m_Body->m_gravityScale = m_GravityScale;
    // The solver doesn't integrate sleeping bodies, so without this a resting body would ignore
    // its new gravity.
    m_Body->SetAwake(true);
}

void Rigidbody2DComponent::ApplyConstraints(bool fromComponent)
{
    (void)fromComponent;
    if (m_Body == nullptr)
        return;
    const bool fixed = (m_Constraints & kFreezeRotation) != 0;
    // SetFixedRotation resets the mass data, which calls back into this method. Acting only on a
    // difference ends that recursion, since the flag already matches on the nested call.
    if (fixed != ((m_Body->m_flags & b2Body::e_fixedRotationFlag) != 0))
        m_Body->SetFixedRotation(fixed);
}
