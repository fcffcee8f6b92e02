/*
 * Owns the solver world and steps it. Simulate pushes changed transforms into the solver, copies
 * the old poses in jobs while the world steps, writes the new poses back, then runs step
 * callbacks, joint breaks and contact messages. Interpolate later places transforms between or
 * beyond the last poses. Bodies are filed by transform depth, for the write order, and by
 * transform, to get from a change record to its body. The manager's own transform writes leave
 * change marks too, so both writing passes sync first and discard the marks afterwards.
 */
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
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <new>

// Built on the first call and destroyed at program exit, where the destructor takes the world
// down. The change dispatches may be gone by then, so the teardown asks for them by pointer and
// tests for null.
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
    // The world is built in memory from the solver's allocator, so DestroyWorld has to call the
    // destructor by hand and return the memory with b2Free; a plain delete would not match this
    // allocation.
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
    // The ground counts as a body of the world, so an empty world has a body count of 1, not 0.
    // IsWorldEmpty and the reservation in Simulate both allow for it.
    m_GroundBody = m_World->CreateBody(&ground);
    RegisterChangeSystems();
}

void PhysicsManager2D::RegisterChangeSystems()
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Each kind of change gets its own system so that SyncBodyTransform can tell from the mask
    // bits whether a body was moved, turned or animated. These systems see a transform only after
    // SetBodyInterest has marked it.
    m_BodyChangeSystems[kBodyMoved] = dispatch.RegisterSystem("m_RigidbodyTransformChangeSystemHandle_T", kTransformChangeTranslationMask);
    m_BodyChangeSystems[kBodyTurned] = dispatch.RegisterSystem("m_RigidbodyTransformChangeSystemHandle_R", kTransformChangeRotationMask);
    m_BodyChangeSystems[kBodyScaled] = dispatch.RegisterSystem("m_RigidbodyTransformChangeSystemHandle_S", kTransformChangeScaleMask);
    m_BodyChangeSystems[kBodyAnimated] = dispatch.RegisterSystem("m_RigidbodyTransformChangeSystemHandle_Anim", kTransformChangeAnimatedMask);
    // For colliders all four changes, a new parent included, lead to the same check, so one system
    // is enough. It is registered for the component type and needs no marking per transform.
    m_ColliderChangeSystem = dispatch.RegisterSystemForType(
        "m_ColliderTransformChangeSystemHandle_TRS", TypeOf<Collider2D>(),
        kTransformChangeTranslationMask | kTransformChangeRotationMask | kTransformChangeScaleMask | kTransformChangeParentMask);
    m_BodyHierarchySystem = GetTransformHierarchyChangeDispatch().RegisterSystem("m_RigidbodyTransformChangeParentHierarchy", kHierarchyChangeParent,
                                                                                 &PhysicsManager2D::OnBodyParentChanged);
    // Bodies filed while there was no world (or under the systems of the world before) are
    // watched by the new systems.
    for (List<RigidbodyState2D>& list : m_DepthLists)
        for (RigidbodyState2D& body : list)
            SetBodyInterest(body, true);
}

void PhysicsManager2D::UnregisterChangeSystems()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr();
    // A later system may take a freed index: the filed bodies' transforms must not keep its bit.
    if (dispatch != nullptr && hierarchyDispatch != nullptr)
        for (List<RigidbodyState2D>& list : m_DepthLists)
            for (RigidbodyState2D& body : list)
                SetBodyInterest(body, false);
    // Has to come after the loop over the filed bodies: SetBodyInterest passes over invalid
    // handles, so resetting them first would leave the interest bits set. The handles are reset
    // even when the dispatch is already gone.
    for (uint32_t& system : m_BodyChangeSystems)
    {
        if (dispatch != nullptr)
            dispatch->UnregisterSystem(system);
        system = TransformChangeDispatch::kInvalidSystem;
    }
    if (dispatch != nullptr)
        dispatch->UnregisterSystem(m_ColliderChangeSystem);
    m_ColliderChangeSystem = TransformChangeDispatch::kInvalidSystem;
    if (hierarchyDispatch != nullptr)
        hierarchyDispatch->UnregisterSystem(m_BodyHierarchySystem);
    m_BodyHierarchySystem = TransformHierarchyChangeDispatch::kInvalidSystem;
}

void PhysicsManager2D::DestroyWorld()
{
    if (m_World == nullptr)
        return;
    // The pose jobs read the interpolation list and the body records behind it, so they must have
    // finished before anything is taken down.
    SyncFence(m_PreviousPoseFence);
    UnregisterChangeSystems();
    // Contacts destroyed with the world report to no one; the pair records go with their pool.
    m_World->SetContactListener(nullptr);
    // The world keeps plain pointers to the listener and the filter. Both are detached before
    // their owners release them, because destroying the ground body and the world below may still
    // end contacts.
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

// Rebuilds the world with the gravity of the settings, or with zero gravity when there are none. A
// world that still holds a body, a joint or a collider on the ground is kept as it is. Having no
// world counts as empty, so this also creates the first one.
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

// True when only the ground body is left and nothing hangs on it. The fixtures of the ground
// matter because colliders without a rigid body live there: one such collider leaves the body
// count at 1, yet the world is not empty.
bool PhysicsManager2D::IsWorldEmpty() const
{
    if (m_World == nullptr)
        return true;
    if (m_World->GetBodyCount() != 1 || m_World->GetJointCount() != 0)
        return false;
    return m_GroundBody == nullptr || (m_GroundBody->GetFixtureList() == nullptr && m_GroundBody->m_jointList == nullptr);
}

// Runs one step and returns false, with a warning, when the request is refused. The empty test
// comes first, so a step of -1 on an empty world returns true without a warning and leaves the
// time stamps alone. A step of 0 is accepted and goes through the whole sequence.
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
    // Changes made to transforms since the last sync must reach the solver before it steps;
    // otherwise the write-back below would overwrite them with the solver's old poses.
    SyncTransforms();
    // Interpolate measures its elapsed time from this stamp. Without a time manager the previous
    // stamp stays.
    if (TimeManager* time = GetTimeManagerPtr())
        m_LastStepTimeStamp = time->GetFixedTime();
    m_LastStepLength = step;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const int32 velocityIterations = settings != nullptr ? settings->m_VelocityIterations : 8;
    const int32 positionIterations = settings != nullptr ? settings->m_PositionIterations : 3;
    // The poses the interpolation starts from are taken, in jobs, while the world steps: the jobs
    // touch only the pose records, which the step does not read.
    m_LastPreviousPoseJobCount = SchedulePoseJobs(m_PreviousPoseJobs, &PhysicsManager2D::PreviousPoseJob, m_PreviousPoseFence);
    m_World->Step(step, velocityIterations, positionIterations);
    // The jobs copy each current pose into the previous one and index the interpolation list. The
    // code below clears that list and the write-back replaces the current poses, so the jobs have
    // to be done by here.
    SyncFence(m_PreviousPoseFence);
    // The list is emptied only when bodies were added or removed since the last step;
    // WriteBackBodies then refills it and gives out new indices. The reservation leaves out the
    // ground: 11 solver bodies reserve 10 entries.
    if (m_BodiesChanged)
    {
        m_InterpolationList.clear();
        m_InterpolationList.reserve((size_t)std::max(m_World->GetBodyCount() - 1, 0));
    }
    WriteBackBodies();
    // Cleared only after the write-back, which tests it for each body to decide whether the pose
    // is to be listed again.
    m_BodiesChanged = false;
    // The write-back has marked the transforms it wrote. If the marks stayed, the next sync would
    // take the solver's own results for outside moves, teleport the bodies and end their
    // interpolation.
    DiscardTransformMarks();
    // Callbacks, joint messages and contact messages run after the marks are dropped, so a
    // transform moved by one of them keeps its mark and reaches the solver with the next sync.
    CallStepCallbacks(step);
    BreakJoints(step);
    // Still inside the simulation: a step asked for from a contact message is refused.
    ReportContacts(nullptr, IsWorldPlaying());
    m_InSimulation = false;
    return true;
}

void PhysicsManager2D::CallStepCallbacks(float step)
{
    for (List<StepCallback2D>::iterator it = m_StepCallbacks.begin(); it != m_StepCallbacks.end();)
    {
        StepCallback2D& callback = *it;
        // Moved on first: the callback may leave the list.
        ++it;
        if (callback.solverLink != nullptr)
            callback.OnPhysicsStep(step);
    }
}

// Tells whether the joint's reaction to the step exceeds one of its limits. A limit that is not
// finite cannot be exceeded, and with neither finite the solver is not asked at all. The
// comparison is strict: a force of 100 against a limit of 100 holds.
bool PhysicsManager2D::JointBreaks(const JointState2D& joint, float step)
{
    const bool finiteForce = std::isfinite(joint.breakForce);
    const bool finiteTorque = std::isfinite(joint.breakTorque);
    if (!finiteForce && !finiteTorque)
        return false;
    b2Vec2 force(0.0f, 0.0f);
    float torque = 0.0f;
    // The reaction is worked out from the inverse step, 50 for a step of 0.02, which would grow
    // without bound as the step nears zero. Below 0.0001, or without a solver joint, force and
    // torque stay 0.
    if (joint.joint != nullptr && step >= 1e-4f)
    {
        const float inverseStep = 1.0f / step;
        force = joint.joint->GetReactionForce(inverseStep);
        torque = joint.joint->GetReactionTorque(inverseStep);
    }
    if (finiteForce && force.Length() > joint.breakForce)
        return true;
    return finiteTorque && torque > joint.breakTorque;
}

void PhysicsManager2D::BreakJoints(float step)
{
    if (m_Joints.IsEmpty())
        return;
    // Messages and destruction change the list: it is walked from a copy, each joint looked up
    // again by its component's id before it is touched.
    struct JointEntry2D
    {
        InstanceID component;
        JointState2D* joint;
    };
    std::vector<JointEntry2D> joints;
    for (JointState2D& joint : m_Joints)
        if (Zolva::Component* component = joint.GetJointComponent())
            joints.push_back(JointEntry2D{component->GetInstanceID(), &joint});
    for (const JointEntry2D& entry : joints)
    {
        Zolva::Component* component = dynamic_zolva_cast<Zolva::Component>(Object::IDToPointer(entry.component));
        if (component == nullptr || !JointBreaks(*entry.joint, step))
            continue;
        if (GameObject* go = component->GetGameObject())
        {
            // The flag is added to the mode in force, not put in its place, so other restrictions
            // remain. Receivers cannot destroy objects immediately while the message is on its way
            // through the object's components.
            ObjectCreationModeScope creationMode(GetObjectCreationMode() | kObjectCreationModeForbidImmediateDestroy);
            MessageData data;
            data.SetPointer(component, &UnregisteredTypeRecord::Joint2D);
            go->SendMessageAny(kOnJointBreak2D, data);
        }
        // The receivers may have destroyed the joint or taken it off its object.
        component = dynamic_zolva_cast<Zolva::Component>(Object::IDToPointer(entry.component));
        if (component != nullptr && component->GetGameObject() != nullptr)
            DestroyObjectHighLevel(component);
    }
}

// Drops the solver's contacts while the world is not playing, and only under automatic simulation.
// With that turned off the contacts stay, since the world is then stepped by whoever calls
// Simulate.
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
    // The query gathers its hits in temporary memory and the first of them is handed out. When
    // nothing is met, hit keeps whatever the caller had in it.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (GetPhysicsQuery2D().GetRayIntersection(ray.GetOrigin(), ray.GetDirection(), layerMask, nullptr, hits, distance) == 0)
        return false;
    hit = hits[0];
    return true;
}

GameObject* PhysicsManager2D::GetRayIntersectionGameObject(const RaycastHit2D& hit)
{
    // The hit stores an id and not a pointer, so a collider destroyed since the cast yields null
    // here.
    Collider2D* collider = dynamic_zolva_cast<Collider2D>(Object::IDToPointer(hit.collider));
    return collider != nullptr ? collider->GetGameObject() : nullptr;
}

namespace
{
// Reads the record and its solver body only: safe from the interpolation jobs.
void BodyVelocityOf2D(const RigidbodyState2D& state, float velocity[2])
{
    velocity[0] = 0.0f;
    velocity[1] = 0.0f;
    // A pending velocity wins over the solver's, because it is what the body will get when it is
    // next applied: with (3, 0) pending and (0, 0) in the solver, the answer is (3, 0). The test
    // comes before the one for a solver body, so a body without one can still report it.
    if (state.hasPendingLinearVelocity)
    {
        velocity[0] = state.pendingLinearVelocity.x;
        velocity[1] = state.pendingLinearVelocity.y;
        return;
    }
    if (state.body == nullptr || state.bodyType == RigidbodyState2D::kStatic)
        return;
    velocity[0] = state.body->GetLinearVelocity().x;
    velocity[1] = state.body->GetLinearVelocity().y;
}
}

void PhysicsManager2D::GetRigidbodyVelocity(const Rigidbody2D* body, float velocity[2])
{
    velocity[0] = 0.0f;
    velocity[1] = 0.0f;
    // The cast gives null both for a null body and for one that is not a RigidbodyState2D; the
    // zeros set above are then the answer.
    if (const RigidbodyState2D* state = dynamic_cast<const RigidbodyState2D*>(body))
        BodyVelocityOf2D(*state, velocity);
}

bool PhysicsManager2D::IsRigidbodyKinematic(const Rigidbody2D* body)
{
    const RigidbodyState2D* state = dynamic_cast<const RigidbodyState2D*>(body);
    return state != nullptr && state->bodyType == RigidbodyState2D::kKinematic;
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
    // Stepping is tied to the fixed phase and interpolation to PreUpdate, so poses are stored per
    // step and blended per frame.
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
    // A raycast that is already installed is kept, so calling this again changes nothing.
    if (CameraScripting::GetPhysicsRaycast(true) == nullptr)
        CameraScripting::SetPhysicsRaycast(true, &PhysicsManager2D::CameraRaycast2D);
}

// Puts the lower instance id first, so that both orders of the arguments give one key: colliders
// with ids 12 and 7 become the pair (7, 12) either way. Inserting, erasing and looking up must all
// build their key here.
PhysicsManager2D::ColliderPair PhysicsManager2D::MakeColliderPair(const Collider2D* a, const Collider2D* b)
{
    return a->GetInstanceID() <= b->GetInstanceID() ? ColliderPair(a, b) : ColliderPair(b, a);
}

// Edits only the set of ignored pairs; contacts the solver already holds are not touched here. One
// call with false ends the ignoring, however often the pair was added.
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

// Walks the whole set, since the collider may be either half of a pair. The keys are raw pointers:
// a pair left behind after its collider is destroyed could match a later collider at the same
// address.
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
    // The count rises with each call, while the set of colliders is keyed by the collider itself.
    // Calls therefore have to be paired with RemoveCollider for GetColliderCount to agree with the
    // set.
    if (gameObject != nullptr)
        ++m_ColliderCounts[gameObject->GetInstanceID()];
}

void PhysicsManager2D::RemoveCollider(const Collider2D* collider)
{
    m_Colliders.erase(const_cast<Collider2D*>(collider));
    // The count is found through the game object, so the collider has to be removed while it is
    // still attached; without an object only the set is updated.
    const GameObject* gameObject = collider != nullptr ? collider->GetGameObject() : nullptr;
    if (gameObject == nullptr)
        return;
    auto it = m_ColliderCounts.find(gameObject->GetInstanceID());
    // The entry is erased when the count reaches zero, so the map does not gather objects that
    // have lost their colliders.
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
    // Bodies go before colliders, so that any rebuild below runs with the bodies already at their
    // new poses.
    SyncBodyTransforms();
    auto syncOne = [](Collider2D* collider) {
        if (!collider->GetEnabled() || collider->GetGameObject() == nullptr || !collider->GetGameObject()->IsActive())
            return;
        // A changed transform alone does not cause a rebuild; the collider itself decides whether
        // its shapes still fit.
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
        // The change record names only a transform, so the components of its object are searched
        // for colliders. An object may carry several, and those not registered with this manager
        // are passed over.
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

namespace
{
// Counts the ancestors: a root or a null transform gives 0, a grandchild of a root gives 2.
int TransformDepth2D(const Transform* transform)
{
    int depth = 0;
    for (const Transform* t = transform != nullptr ? transform->GetParent() : nullptr; t != nullptr; t = t->GetParent())
        ++depth;
    return depth;
}

// The twist about Z of a rotation, in radians (sign taken so that w >= 0).
float ZAngleOfRotation2D(const Quaternionf& q)
{
    // The components hold the sine and cosine of half the angle: a quarter turn has z = w =
    // 0.7071, atan2 gives 0.7854 and doubling gives 1.5708. A quaternion and its negative are the
    // same rotation, so with w = z = -0.7071 both signs flip and the result is again 1.5708. The
    // angle stays between minus pi and pi.
    return 2.0f * std::atan2(q.w < 0.0f ? -q.z : q.z, std::fabs(q.w));
}

Quaternionf ZRotation2D(float radians)
{
    return Quaternionf(0.0f, 0.0f, std::sin(radians * 0.5f), std::cos(radians * 0.5f));
}

bool BodyIsAwake2D(const RigidbodyState2D* state)
{
    return state != nullptr && state->body != nullptr && state->body->IsAwake();
}

void ApplyPendingVelocities2D(RigidbodyState2D& state)
{
    // Without a solver body the velocities stay pending, flags included, for a later call.
    if (state.body == nullptr)
        return;
    if (state.hasPendingLinearVelocity)
        state.body->SetLinearVelocity(state.pendingLinearVelocity);
    if (state.hasPendingAngularVelocity)
        state.body->SetAngularVelocity(state.pendingAngularVelocity);
    state.hasPendingLinearVelocity = false;
    state.hasPendingAngularVelocity = false;
}
}

// Files a body for the first time or again after its parent changed, so each part has to stand
// repetition: the body is unlinked before it is inserted and entered only once under its
// transform. Depths beyond the last list share that list.
void PhysicsManager2D::AddBody(RigidbodyState2D& body)
{
    const int depth = std::min(TransformDepth2D(body.transform), (int)kDepthListCount - 1);
    List<RigidbodyState2D>& list = m_DepthLists[depth];
    // At the front of the list: unlinked first, so a body that is already first stays there.
    body.RemoveFromList();
    if (list.IsEmpty())
        list.push_back(body);
    else
        body.InsertBefore(*list.begin());
    // Makes the next step rebuild the interpolation list, which is where the body's pose gets its
    // slot.
    m_BodiesChanged = true;
    if (body.transform == nullptr)
        return;
    // A transform can have several bodies; FindBody returns the one that was entered first.
    std::vector<RigidbodyState2D*>& onTransform = m_BodiesByTransform[body.transform];
    if (std::find(onTransform.begin(), onTransform.end(), &body) == onTransform.end())
        onTransform.push_back(&body);
    SetBodyInterest(body, true);
}

void PhysicsManager2D::RemoveBody(RigidbodyState2D& body)
{
    body.RemoveFromList();
    const int32_t index = body.pose.index;
    // The slot is emptied and not erased, because the poses after it keep their own index into the
    // list. The last test makes sure that the slot still belongs to this pose, since the index may
    // date from an earlier list.
    if (index >= 0 && (size_t)index < m_InterpolationList.size() && m_InterpolationList[index] == &body.pose)
        m_InterpolationList[index] = nullptr;
    body.pose.index = -1;
    m_BodiesChanged = true;
    auto it = body.transform != nullptr ? m_BodiesByTransform.find(body.transform) : m_BodiesByTransform.end();
    if (it == m_BodiesByTransform.end())
        return;
    it->second.erase(std::remove(it->second.begin(), it->second.end(), &body), it->second.end());
    if (!it->second.empty())
        return;
    m_BodiesByTransform.erase(it);
    // The last body leaves: its transform is no longer watched.
    SetBodyInterest(body, false);
}

RigidbodyState2D* PhysicsManager2D::FindBody(const Transform* transform) const
{
    auto it = transform != nullptr ? m_BodiesByTransform.find(transform) : m_BodiesByTransform.end();
    return it != m_BodiesByTransform.end() && !it->second.empty() ? it->second.front() : nullptr;
}

// Finds the nearest ancestor with a body. The walk starts at the parent, so a body on the
// transform itself is not returned.
RigidbodyState2D* PhysicsManager2D::FindParentBody(const Transform* transform) const
{
    for (const Transform* t = transform != nullptr ? transform->GetParent() : nullptr; t != nullptr; t = t->GetParent())
        if (RigidbodyState2D* body = FindBody(t))
            return body;
    return nullptr;
}

void PhysicsManager2D::SetBodyInterest(RigidbodyState2D& body, bool interested)
{
    if (body.transform == nullptr || (!interested && body.transform->GetHierarchyInternal() == nullptr))
        return;
    const TransformAccess access = body.transform->GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Invalid handles are passed over, so a body filed while there is no world gets no interest
    // yet; RegisterChangeSystems returns to the filed bodies once the systems exist.
    for (uint32_t system : m_BodyChangeSystems)
        if (system != TransformChangeDispatch::kInvalidSystem)
            dispatch.SetSystemInterested(access, system, interested);
    if (m_BodyHierarchySystem != TransformHierarchyChangeDispatch::kInvalidSystem)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(access, m_BodyHierarchySystem, interested);
}

// Called by the hierarchy dispatch with the transforms whose parent changed; being static, it
// fetches the manager itself. Each body looks up its parent body afresh, because the nearest
// ancestor with a body may now be a different one or none.
void PhysicsManager2D::OnBodyParentChanged(const TransformAccess* records, uint32_t count)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (records[i].hierarchy == nullptr)
            continue;
        RigidbodyState2D* body = manager.FindBody(records[i].hierarchy->transforms[records[i].index]);
        if (body == nullptr)
            continue;
        body->parent = manager.FindParentBody(body->transform);
        // Filed again under its new depth, so that parents are still written before children.
        manager.AddBody(*body);
        // With the flag down, the next recorded move counts as a teleport and is no longer
        // compared with the pose interpolation wrote under the old parent.
        body->interpolatedWrite = false;
    }
}

void PhysicsManager2D::SyncBodyTransforms()
{
    uint64_t systems = 0;
    for (uint32_t system : m_BodyChangeSystems)
        systems |= TransformChangeDispatch::SystemBit(system);
    // The change collection runs as jobs; without a job system no change is recorded.
    if (systems == 0 || !IsJobSystemCreated())
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    // One query covers all four body systems. The two arrays run in parallel: masks[i] holds the
    // system bits that apply to changed[i].
    GetTransformChangeDispatch().GetChangedTransformsAndMasks(systems, changed, masks);
    for (size_t i = 0; i < changed.size(); ++i)
    {
        if (changed[i].hierarchy == nullptr)
            continue;
        Transform* transform = changed[i].hierarchy->transforms[changed[i].index];
        RigidbodyState2D* body = FindBody(transform);
        if (body != nullptr && body->body != nullptr)
            SyncBodyTransform(*body, *transform, masks[i]);
    }
}

void PhysicsManager2D::SyncBodyTransform(RigidbodyState2D& state, Transform& transform, uint64_t mask)
{
    const bool moved = (mask & TransformChangeDispatch::SystemBit(m_BodyChangeSystems[kBodyMoved])) != 0;
    const bool turned = (mask & TransformChangeDispatch::SystemBit(m_BodyChangeSystems[kBodyTurned])) != 0;
    const bool animated = (mask & TransformChangeDispatch::SystemBit(m_BodyChangeSystems[kBodyAnimated])) != 0 && state.body->GetType() != b2_staticBody;
    // A change of scale alone does not concern the body's pose; the collider system picks it up
    // separately.
    if (!moved && !turned)
        return;
    const Vector3f position = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    bool teleport = turned;
    if (moved)
    {
        // The interpolation's own write is not a move; a write elsewhere is.
        teleport = true;
        // Up to 0.0001 from the last output the position counts as the one interpolation wrote.
        // With an output of (2, 3), a transform at (2.00005, 3) is no teleport, while one at
        // (2.01, 3) is.
        if (state.interpolation == RigidbodyState2D::kInterpolate && state.interpolatedWrite)
            teleport = std::fabs(position.x - state.pose.outputPosition.x) > 1e-4f || std::fabs(position.y - state.pose.outputPosition.y) > 1e-4f;
    }
    // Stored only after the comparison above, which needs the old output position.
    state.pose.outputPosition = position;
    state.pose.outputRotation = rotation;
    if (teleport)
    {
        // The half that did not change is taken from the solver: a transform that was only turned
        // may still show an interpolated position, and that must not replace the body's real one.
        const b2Vec2 target = moved ? b2Vec2(position.x, position.y) : state.body->GetPosition();
        const float angle = turned ? ZAngleOfRotation2D(rotation) : state.body->GetAngle();
        // The body's fixtures follow it in the broad phase.
        state.body->SetTransform(target, angle);
    }
    // An animated body that is not static stops here: its poses are kept, so interpolation runs on
    // across the move, and pending velocities wait for the write-back.
    if (animated)
        return;
    if (teleport)
    {
        // No interpolation across a teleport.
        state.interpolatedWrite = false;
        // With the previous pose equal to the current one, blending gives the new place for every
        // t, so nothing slides in from the old one.
        state.pose.currentPosition = state.pose.previousPosition = state.pose.outputPosition;
        state.pose.currentRotation = state.pose.previousRotation = state.pose.outputRotation;
    }
    // A velocity set along with the move is handed over now, so that the coming step already uses
    // it.
    if (moved && state.hasPendingLinearVelocity)
    {
        state.body->SetLinearVelocity(state.pendingLinearVelocity);
        state.hasPendingLinearVelocity = false;
    }
    if (turned && state.hasPendingAngularVelocity)
    {
        state.body->SetAngularVelocity(state.pendingAngularVelocity);
        state.hasPendingAngularVelocity = false;
    }
}

// Splits the interpolation list into ranges, runs the function once per range and returns the
// number of ranges. The fence is synced first because jobs still running may read the struct
// refilled here. Until the caller syncs the fence again, the struct must stay alive and the list
// must not change.
int PhysicsManager2D::SchedulePoseJobs(PoseJobs2D& jobs, JobForEachFunc function, JobFence& fence)
{
    SyncFence(fence);
    jobs.poses = m_InterpolationList.data();
    jobs.jobCount = 0;
    if (m_InterpolationList.empty())
        return 0;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings the solver's copy supplies the size. The lower bound of 1 keeps a zero or
    // negative value from reaching the split.
    const int perJob = std::max(1, settings != nullptr ? settings->m_JobOptions.m_InterpolationPosesPerJob : b2_jobOptions.m_InterpolationPosesPerJob);
    jobs.jobCount = SplitJobRangesWithMinItems(jobs.ranges, (int64_t)m_InterpolationList.size(), perJob);
    // Without a job system the ranges run here one after another, and the work is complete on
    // return.
    if (!IsJobSystemCreated())
    {
        for (int i = 0; i < jobs.jobCount; ++i)
            function(&jobs, (unsigned)i);
        return jobs.jobCount;
    }
    ScheduleJobForEach(fence, function, &jobs, jobs.jobCount);
    return jobs.jobCount;
}

void PhysicsManager2D::PreviousPoseJob(void* data, unsigned index)
{
    const PoseJobs2D& jobs = *static_cast<const PoseJobs2D*>(data);
    const JobRange& range = jobs.ranges[index];
    StorePreviousPoseRange(jobs.poses, range.startIndex, range.startIndex + range.rangeSize);
}

void PhysicsManager2D::InterpolationJob(void* data, unsigned index)
{
    const PoseJobs2D& jobs = *static_cast<const PoseJobs2D*>(data);
    const JobRange& range = jobs.ranges[index];
    InterpolatePoseRange(jobs.poses, range.startIndex, range.startIndex + range.rangeSize, jobs.elapsed, jobs.t);
}

void PhysicsManager2D::StorePreviousPoseRange(RigidbodyPose2D* const* poses, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
    {
        RigidbodyPose2D* pose = poses[i];
        // Slots of bodies removed since the list was built stay empty until the next rebuild.
        if (pose == nullptr || pose->owner == nullptr || !pose->owner->simulated)
            continue;
        // The pose after the last step becomes the previous one before the write-back stores a new
        // current one, so the two enclose exactly one step. With interpolation off, the pose is
        // marked invalid and Interpolate passes it over.
        if (pose->owner->interpolation != RigidbodyState2D::kNoInterpolation)
        {
            pose->previousPosition = pose->currentPosition;
            pose->previousRotation = pose->currentRotation;
            pose->valid = true;
        }
        else
            pose->valid = false;
    }
}

void PhysicsManager2D::WriteBackBodies()
{
    // Parents first: a child's transform is written after its parent has moved.
    for (int depth = 0; depth < kDepthListCount; ++depth)
        for (RigidbodyState2D& body : m_DepthLists[depth])
            WriteBackBody(body, depth);
}

void PhysicsManager2D::WriteBackBody(RigidbodyState2D& state, int depthList)
{
    if (!state.simulated)
        return;
    // A sleeping body without a parent body has not moved and is skipped. Under a parent body it
    // goes on, since the parent's write has just carried its transform along. A static body also
    // goes on when it lies below the root level, where an ancestor may have moved its transform;
    // at depth 0 it is skipped.
    if (state.parent == nullptr && !BodyIsAwake2D(&state) && !(state.bodyType == RigidbodyState2D::kStatic && depthList > 0))
        return;
    b2Body* body = state.body;
    if (body != nullptr && state.transform != nullptr)
    {
        Transform& transform = *state.transform;
        if (state.bodyType == RigidbodyState2D::kKinematic && state.parent != nullptr && BodyIsAwake2D(state.parent))
        {
            // Carried by its parent: the transform drives the body.
            const Vector3f position = transform.GetPosition();
            const Quaternionf rotation = transform.GetRotation();
            body->SetTransform(b2Vec2(position.x, position.y), ZAngleOfRotation2D(rotation));
            // The record says kinematic, but the solver body may be static. It then has no motion
            // of its own, so the awake flag, velocities and forces are cleared directly.
            if (body->GetType() == b2_staticBody)
            {
                body->m_flags &= ~b2Body::e_awakeFlag;
                body->m_sleepTime = 0.0f;
                body->m_linearVelocity.SetZero();
                body->m_angularVelocity = 0.0f;
                body->m_force.SetZero();
                body->m_torque = 0.0f;
            }
            else if (!body->IsAwake())
            {
                // A carried body is kept awake, because its own kinematic children test whether
                // their parent is awake before they let themselves be carried.
                body->m_flags |= b2Body::e_awakeFlag;
                body->m_sleepTime = 0.0f;
            }
            state.pose.currentPosition = state.pose.outputPosition = position;
            state.pose.currentRotation = state.pose.outputRotation = rotation;
        }
        else
        {
            b2Vec2 solverPosition = body->GetPosition();
            float solverAngle = body->GetAngle();
            if (!std::isfinite(solverPosition.x) || !std::isfinite(solverPosition.y) || !std::isfinite(solverAngle))
            {
                // A body the solver lost is put back at the origin rather than poisoning the transform.
                body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
                if (body->GetType() != b2_staticBody)
                {
                    body->m_linearVelocity.SetZero();
                    if ((body->m_flags & b2Body::e_fixedRotationFlag) == 0)
                        body->m_angularVelocity = 0.0f;
                }
                solverPosition = body->GetPosition();
                solverAngle = body->GetAngle();
            }
            // The solver works in the plane, so the transform keeps its own z.
            const Vector3f position(solverPosition.x, solverPosition.y, transform.GetPosition().z);
            // Keep the tilt about X and Y; replace only the twist about Z.
            Quaternionf rotation = transform.GetRotation();
            // Negating all components leaves the rotation the same and makes w positive, which
            // keeps the twist below between minus pi and pi.
            if (rotation.w < 0.0f)
                rotation = rotation * -1.0f;
            const float twist = 2.0f * std::atan2(rotation.z, rotation.w);
            // Only the difference is added: with a twist of 0.5 and a solver angle of 0.8 the
            // rotation turns by a further 0.3. Multiplying on the right turns about the body's own
            // Z axis, so the tilt is left alone.
            rotation = rotation * ZRotation2D(solverAngle - twist);
            transform.SetPositionAndRotation(position, rotation);
            state.pose.currentPosition = state.pose.outputPosition = position;
            state.pose.currentRotation = state.pose.outputRotation = rotation;
        }
    }
    // Velocities still pending after the step are applied here, so they take effect from the next
    // step on.
    ApplyPendingVelocities2D(state);
    if (m_BodiesChanged && state.interpolation != RigidbodyState2D::kNoInterpolation)
    {
        state.pose.owner = &state;
        // The index is the slot the pose is about to take. RemoveBody needs it to empty that slot,
        // so it is set together with the push.
        state.pose.index = (int32_t)m_InterpolationList.size();
        m_InterpolationList.push_back(&state.pose);
    }
}

void PhysicsManager2D::Interpolate()
{
    // The step length is a divisor below, so before the first real step, or after a step of 0,
    // there is nothing to interpolate.
    if (IsWorldEmpty() || m_InterpolationList.empty() || m_LastStepLength < 1.1920929e-7f)
        return;
    // Outside moves are taken in first: a teleport resets the poses, and the blend then keeps the
    // new place where it would otherwise overwrite it.
    SyncTransforms();
    const TimeManager* time = GetTimeManagerPtr();
    const double elapsed = (time != nullptr ? time->GetFrameTime() : m_LastStepTimeStamp) - m_LastStepTimeStamp;
    // With a step of 0.02 stamped at 1.000 and a frame time of 1.015, elapsed is 0.015 and t is
    // 0.75. Only t is limited to the range from 0 to 1; extrapolation uses elapsed as it is.
    const float t = std::clamp((float)(elapsed / (double)m_LastStepLength), 0.0f, 1.0f);
    PoseJobs2D jobs;
    jobs.elapsed = elapsed;
    jobs.t = t;
    JobFence fence;
    m_LastInterpolationJobCount = SchedulePoseJobs(jobs, &PhysicsManager2D::InterpolationJob, fence);
    // The job data and the fence are locals and the outputs are read just below, so the jobs must
    // finish here.
    SyncFence(fence);
    // Transforms are written on the main thread only.
    for (RigidbodyPose2D* pose : m_InterpolationList)
    {
        if (pose == nullptr || !pose->valid || pose->owner == nullptr)
            continue;
        RigidbodyState2D& state = *pose->owner;
        if (state.interpolation == RigidbodyState2D::kNoInterpolation || !BodyIsAwake2D(&state) || !state.simulated || state.transform == nullptr)
            continue;
        state.transform->SetPositionAndRotation(pose->outputPosition, pose->outputRotation);
        // Lets SyncBodyTransform compare the next recorded move with the pose written here, and so
        // tell a real move from a write of the same position.
        state.interpolatedWrite = true;
    }
    DiscardTransformMarks();
}

void PhysicsManager2D::InterpolatePoseRange(RigidbodyPose2D* const* poses, size_t begin, size_t end, double elapsed, float t)
{
    for (size_t i = begin; i < end; ++i)
    {
        RigidbodyPose2D* pose = poses[i];
        if (pose == nullptr || !pose->valid || pose->owner == nullptr)
            continue;
        RigidbodyState2D& state = *pose->owner;
        // The awake test also proves that there is a solver body, which the extrapolation below
        // reads without a further check.
        if (!state.simulated || !BodyIsAwake2D(&state))
            continue;
        if (state.interpolation == RigidbodyState2D::kInterpolate)
        {
            // Blends between the last two solver poses: from x = 1 to x = 2 with t = 0.75 gives
            // 1.75. The shown pose therefore trails the solver by up to one step. The z comes from
            // the previous pose, as the solver has none.
            pose->outputPosition = Vector3f((1.0f - t) * pose->previousPosition.x + t * pose->currentPosition.x,
                                            (1.0f - t) * pose->previousPosition.y + t * pose->currentPosition.y, pose->previousPosition.z);
            pose->outputRotation = Slerp(pose->previousRotation, pose->currentRotation, t);
        }
        else if (state.interpolation == RigidbodyState2D::kExtrapolate)
        {
            float velocity[2];
            BodyVelocityOf2D(state, velocity);
            // Continues from the current pose at the present velocity: x = 2 with a velocity of 5
            // and 0.015 seconds elapsed gives 2.075. The next step may correct this guess.
            pose->outputPosition = Vector3f(pose->currentPosition.x + velocity[0] * (float)elapsed,
                                            pose->currentPosition.y + velocity[1] * (float)elapsed, pose->previousPosition.z);
            const float degreesPerSecond = state.body->GetAngularVelocity() * 57.29578f;
            // Slower turning than this is treated as none and the rotation is copied unchanged.
            // Otherwise the degrees are turned back into radians, and the turn is multiplied on
            // the left, about the world's Z axis.
            if (std::fabs(degreesPerSecond) > 1e-5f)
                pose->outputRotation = ZRotation2D(degreesPerSecond * (float)elapsed * 0.017453292f) * pose->currentRotation;
            else
                pose->outputRotation = pose->currentRotation;
        }
    }
}

void PhysicsManager2D::DiscardTransformMarks()
{
    // The collider system is cleared as well, so colliders on transforms the manager moved are not
    // checked at the next sync. Marks of outside writes go too, which is why both callers sync
    // before they write.
    uint64_t systems = TransformChangeDispatch::SystemBit(m_ColliderChangeSystem);
    for (uint32_t system : m_BodyChangeSystems)
        systems |= TransformChangeDispatch::SystemBit(system);
    if (systems == 0 || !IsJobSystemCreated())
        return;
    // Collecting clears the marks.
    GetTransformChangeDispatch().AnyTransformChanged(systems);
}
