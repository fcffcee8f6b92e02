#include "Modules/Physics2D/PhysicsManager2D.h"

#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/ParticleCollision2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/TimeManager.h"

#include <cmath>
#include <new>

PhysicsManager2D& GetPhysicsManager2D()
{
    static PhysicsManager2D s_Manager;
    return s_Manager;
}

PhysicsManager2D::~PhysicsManager2D()
{
    DestroyWorld();
}

void PhysicsManager2D::CreateWorld(const b2Vec2& gravity)
{
    if (m_World != nullptr)
        DestroyWorld();
    m_PairPool.reset(new ContactPairPool2D());
    void* memory = b2Alloc((int32)sizeof(b2World));
    m_World = new (memory) b2World(gravity);
    m_ContactListener.reset(new WorldContactListener2D(*this));
    m_ContactFilter.reset(new WorldContactFilter2D());
    m_World->SetContactListener(m_ContactListener.get());
    m_World->SetContactFilter(m_ContactFilter.get());
    // Static, at the origin, never sleeping: the body of every collider without a rigid body.
    b2BodyDef ground;
    ground.allowSleep = false;
    ground.awake = true;
    ground.active = true;
    ground.gravityScale = 1.0f;
    m_GroundBody = m_World->CreateBody(&ground);
    m_ColliderChangeSystem = GetTransformChangeDispatch().RegisterSystemForType(
        "m_ColliderTransformChangeSystemHandle_TRS", TypeOf<Collider2D>(),
        kTransformChangeTranslationMask | kTransformChangeRotationMask | kTransformChangeScaleMask | kTransformChangeParentMask);
}

void PhysicsManager2D::DestroyWorld()
{
    if (m_World == nullptr)
        return;
    GetTransformChangeDispatch().UnregisterSystem(m_ColliderChangeSystem);
    // Contacts destroyed with the world report to no one; the pair records go with their pool.
    m_World->SetContactListener(nullptr);
    m_World->SetContactFilter(nullptr);
    m_ContactListener.reset();
    m_ContactFilter.reset();
    if (m_GroundBody != nullptr)
        m_World->DestroyBody(m_GroundBody);
    m_GroundBody = nullptr;
    m_World->~b2World();
    b2Free(m_World);
    m_World = nullptr;
    m_PairMap.clear();
    m_Pairs.clear_dealloc();
    m_PairPool.reset();
}

void PhysicsManager2D::ResetWorldIfEmpty()
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    if (manager.m_World != nullptr && !manager.IsWorldEmpty())
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const b2Vec2 gravity = settings != nullptr ? b2Vec2(settings->m_Gravity.x, settings->m_Gravity.y) : b2Vec2(0.0f, 0.0f);
    manager.DestroyWorld();
    manager.CreateWorld(gravity);
}

bool PhysicsManager2D::IsWorldEmpty() const
{
    if (m_World == nullptr)
        return true;
    if (m_World->GetBodyCount() != 1 || m_World->GetJointCount() != 0)
        return false;
    return m_GroundBody == nullptr || (m_GroundBody->GetFixtureList() == nullptr && m_GroundBody->m_jointList == nullptr);
}

bool PhysicsManager2D::Simulate(float step)
{
    if (IsWorldEmpty())
        return true;
    // A NaN step would reach every body's integration: refused like a negative one.
    if (step < 0.0f || std::isnan(step))
    {
        WarningString("Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.");
        return false;
    }
    if (m_InSimulation)
    {
        WarningString("Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.");
        return false;
    }
    m_InSimulation = true;
    SyncTransforms();
    if (TimeManager* time = GetTimeManagerPtr())
        m_LastStepTimeStamp = time->GetFixedTime();
    m_LastStepLength = step;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const int32 velocityIterations = settings != nullptr ? settings->m_VelocityIterations : 8;
    const int32 positionIterations = settings != nullptr ? settings->m_PositionIterations : 3;
    m_World->Step(step, velocityIterations, positionIterations);
    // Still inside the simulation: a step asked for from a contact message is refused.
    ReportContacts(nullptr, IsWorldPlaying());
    m_InSimulation = false;
    return true;
}

void PhysicsManager2D::ResetContactsOutsidePlay()
{
    if (m_World == nullptr || IsWorldPlaying())
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings == nullptr || !settings->m_AutoSimulation)
        return;
    m_World->m_contactManager.DestroyAllContacts();
}

void PhysicsManager2D::FixedUpdate()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    TimeManager* time = GetTimeManagerPtr();
    if (settings == nullptr || !settings->m_AutoSimulation || time == nullptr)
        return;
    Simulate(time->GetFixedTimestep());
}

bool PhysicsManager2D::GetRayIntersection(const Ray& ray, int32_t layerMask, RaycastHit2D& hit, float distance)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (GetPhysicsQuery2D().GetRayIntersection(ray.GetOrigin(), ray.GetDirection(), layerMask, nullptr, hits, distance) == 0)
        return false;
    hit = hits[0];
    return true;
}

GameObject* PhysicsManager2D::GetRayIntersectionGameObject(const RaycastHit2D& hit)
{
    Collider2D* collider = dynamic_zolva_cast<Collider2D>(Object::IDToPointer(hit.collider));
    return collider != nullptr ? collider->GetGameObject() : nullptr;
}

void PhysicsManager2D::GetRigidbodyVelocity(const Rigidbody2D* body, float velocity[2])
{
    (void)body;
    velocity[0] = 0.0f;
    velocity[1] = 0.0f;
}

bool PhysicsManager2D::IsRigidbodyKinematic(const Rigidbody2D* body)
{
    (void)body;
    return false;
}

void PhysicsManager2D::CollideParticles(const ParticleCollisionRequest2D& request, const ParticleGroup2D* groups, int groupCount, int particleCount,
                                        float stepTime, dynamic_array<ParticleCollision2D>& collisions, dynamic_array<ParticleForce2D>& forces)
{
    CollideParticles2D(request, groups, groupCount, particleCount, stepTime, collisions, forces);
}

void PhysicsManager2D::ApplyParticleForces(const ParticleForce2D* forces, size_t count)
{
    ApplyParticleForces2D(forces, count);
}

void PhysicsManager2D::TestParticlesInColliders(ParticleGroup2D* groups, int groupCount, const Collider2D* const* colliders, size_t colliderCount)
{
    TestParticlesInColliders2D(groups, groupCount, colliders, colliderCount);
}

void PhysicsManager2D::SetAutoSyncTransforms(bool value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetAutoSyncTransforms(value);
}

bool PhysicsManager2D::GetAutoSyncTransforms() const
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->m_AutoSyncTransforms;
}

namespace
{
void Physics2DFixedUpdateStep()
{
    // Outside play nothing steps, but moved colliders still reach the solver for queries.
    if (IsWorldPlaying())
        GetPhysicsManager2D().FixedUpdate();
    else
        GetPhysicsManager2D().SyncTransforms();
}

void Physics2DPreUpdateStep()
{
    if (IsWorldPlaying())
        GetPhysicsManager2D().Interpolate();
}
}

void PhysicsManager2D::InstallPlayerLoopSteps()
{
    PlayerLoopStepTable& steps = PlayerLoopStepTable::Get();
    steps.RegisterNativeStep("FixedUpdate", "Physics2DFixedUpdate", &Physics2DFixedUpdateStep);
    steps.RegisterNativeStep("PreUpdate", "Physics2DUpdate", &Physics2DPreUpdateStep);
}

GameObject* PhysicsManager2D::CameraRaycast2D(const Ray& ray, float distance, uint32_t layerMask)
{
    RaycastHit2D hit;
    PhysicsManager2D& manager = GetPhysicsManager2D();
    if (!manager.GetRayIntersection(ray, (int32_t)layerMask, hit, distance))
        return nullptr;
    return manager.GetRayIntersectionGameObject(hit);
}

void PhysicsManager2D::InstallCameraRaycast()
{
    if (CameraScripting::GetPhysicsRaycast(true) == nullptr)
        CameraScripting::SetPhysicsRaycast(true, &PhysicsManager2D::CameraRaycast2D);
}

PhysicsManager2D::ColliderPair PhysicsManager2D::MakeColliderPair(const Collider2D* a, const Collider2D* b)
{
    return a->GetInstanceID() <= b->GetInstanceID() ? ColliderPair(a, b) : ColliderPair(b, a);
}

void PhysicsManager2D::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    if (ignore)
        m_IgnoredPairs.insert(MakeColliderPair(a, b));
    else
        m_IgnoredPairs.erase(MakeColliderPair(a, b));
}

bool PhysicsManager2D::IsCollisionIgnored(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return m_IgnoredPairs.count(MakeColliderPair(a, b)) != 0;
}

void PhysicsManager2D::RemoveIgnoredCollisions(const Collider2D* collider)
{
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end();)
    {
        if (it->first == collider || it->second == collider)
            it = m_IgnoredPairs.erase(it);
        else
            ++it;
    }
}

void PhysicsManager2D::AddCollider(const Collider2D* collider)
{
    if (collider != nullptr)
        m_Colliders.insert(const_cast<Collider2D*>(collider));
    const GameObject* gameObject = collider != nullptr ? collider->GetGameObject() : nullptr;
    if (gameObject != nullptr)
        ++m_ColliderCounts[gameObject->GetInstanceID()];
}

void PhysicsManager2D::RemoveCollider(const Collider2D* collider)
{
    m_Colliders.erase(const_cast<Collider2D*>(collider));
    const GameObject* gameObject = collider != nullptr ? collider->GetGameObject() : nullptr;
    if (gameObject == nullptr)
        return;
    auto it = m_ColliderCounts.find(gameObject->GetInstanceID());
    if (it != m_ColliderCounts.end() && --it->second <= 0)
        m_ColliderCounts.erase(it);
}

int PhysicsManager2D::GetColliderCount(InstanceID gameObject) const
{
    auto it = m_ColliderCounts.find(gameObject);
    return it != m_ColliderCounts.end() ? it->second : 0;
}

void PhysicsManager2D::SyncTransforms()
{
    if (m_World == nullptr)
        return;
    auto syncOne = [](Collider2D* collider) {
        if (!collider->GetEnabled() || collider->GetGameObject() == nullptr || !collider->GetGameObject()->IsActive())
            return;
        if (collider->NeedsShapeRebuild())
            collider->Recreate(nullptr);
    };
    // The change collection runs as jobs; without a job system every collider is checked.
    if (m_ColliderChangeSystem == TransformChangeDispatch::kInvalidSystem || !IsJobSystemCreated())
    {
        // Rebuilding a collider never adds or removes registrations, so the set is stable here.
        for (Collider2D* collider : m_Colliders)
            syncOne(collider);
        return;
    }
    // Only the colliders whose transforms changed are looked at: a query costs nothing per
    // unmoved collider.
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(m_ColliderChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        if (access.hierarchy == nullptr)
            continue;
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* go = transform != nullptr ? transform->GetGameObject() : nullptr;
        if (go == nullptr)
            continue;
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
        {
            Collider2D* collider = dynamic_zolva_cast<Collider2D>(go->GetComponentAtIndex(i));
            if (collider != nullptr && m_Colliders.count(collider) != 0)
                syncOne(collider);
        }
    }
}

void PhysicsManager2D::AutoSyncTransforms()
{
    if (GetAutoSyncTransforms())
        SyncTransforms();
}
