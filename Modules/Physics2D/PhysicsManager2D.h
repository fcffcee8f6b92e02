#pragma once

// The single object of the 2D physics module: it owns the solver world with its static ground
// body, which carries every collider without a rigid body, and steps it. The world exists from
// the settings' class initialisation to their class cleanup; a scene change that leaves the world
// empty replaces it with a fresh one. Main thread.

#include "Modules/Physics2D/IPhysics2D.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/Solver/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/ListElement.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Transform/TransformAccess.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class Collider2D;
class Transform;
namespace Zolva { class Component; }
class RigidbodyState2D;

// Where an interpolated body was at the start and at the end of the last step, and what was last
// written to its transform.
struct RigidbodyPose2D
{
    int32_t index = -1; // slot in the manager's interpolation list, -1 when absent
    RigidbodyState2D* owner = nullptr;
    Vector3f previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf previousRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f outputPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf outputRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f currentPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf currentRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    bool valid = false; // previous pose captured for the current step
};

// The state a body following a transform keeps for the manager: the manager files it by the
// transform's depth, writes the solver pose back after each step and interpolates between steps.
// No body component exists in this program; the owner of a solver body fills this record in.
class RigidbodyState2D : public Rigidbody2D, public ListElement
{
public:
    enum BodyType
    {
        kDynamic = 0,
        kKinematic = 1,
        kStatic = 2
    };
    enum InterpolationMode
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2
    };

    int32_t bodyType = kDynamic;
    bool simulated = true;
    int32_t interpolation = kNoInterpolation;
    b2Body* body = nullptr;
    RigidbodyState2D* parent = nullptr; // nearest body on an ancestor, or none
    bool interpolatedWrite = false; // the transform was last written by interpolation
    bool hasPendingLinearVelocity = false;
    b2Vec2 pendingLinearVelocity = b2Vec2(0.0f, 0.0f);
    bool hasPendingAngularVelocity = false;
    float pendingAngularVelocity = 0.0f;
    RigidbodyPose2D pose;
    Transform* transform = nullptr;
};

// The part of a joint component the manager tests for breaking after every step. No joint
// component exists in this program; the owner of a solver joint fills this record in, keeps it as
// long as its component lives and destroys its solver joint with the component.
class JointState2D : public ListElement
{
public:
    virtual ~JointState2D() {}
    // The joint component: it receives nothing itself, but its game object gets "OnJointBreak2D"
    // with it as the argument, and it is destroyed when the joint breaks.
    virtual Zolva::Component* GetJointComponent() = 0;

    // Infinity: unbreakable.
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();
    b2Joint* joint = nullptr;
};

// A component called with the step's length after every step (an effector and the like), while
// its link to its solver-side object is set.
class StepCallback2D : public ListElement
{
public:
    virtual ~StepCallback2D() {}
    virtual void OnPhysicsStep(float step) = 0;

    const void* solverLink = nullptr;
};

class PhysicsManager2D : public IPhysics2D
{
public:
    // Decides for the world whether two fixtures may touch: both colliders enabled, at least one
    // dynamic body (or a sensor), the layer collision matrix, then the ignored pairs.
    class WorldContactFilter2D : public b2ContactFilter
    {
    public:
        bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
    };

    PhysicsManager2D() = default;
    ~PhysicsManager2D() override;
    PhysicsManager2D(const PhysicsManager2D&) = delete;
    PhysicsManager2D& operator=(const PhysicsManager2D&) = delete;

    void CreateWorld(const b2Vec2& gravity);
    void DestroyWorld();
    // On the event after a scene's objects are unloaded: an empty world is replaced by a new one
    // with the settings' gravity.
    static void ResetWorldIfEmpty();

    b2World* GetWorld() const { return m_World; }
    b2Body* GetGroundBody() const { return m_GroundBody; }
    // True without a world, or when the world holds only the bare ground body and no joint.
    bool IsWorldEmpty() const;

    // One step of the world. A negative or NaN step, or a call while a step runs, is refused with
    // a warning and answers false; no world or an empty world answers true without stepping.
    bool Simulate(float step);
    bool IsInSimulation() const { return m_InSimulation; }
    // The time given to the last step (0 before the first one).
    float GetLastStepLength() const { return m_LastStepLength; }

    // Outside play with automatic simulation on, drops every contact so that the next step finds
    // them anew (after shapes are destroyed or the settings are applied).
    void ResetContactsOutsidePlay();

    // IPhysics2D.
    void FixedUpdate() override;
    // Between steps: moves the transforms of interpolated bodies to the pose at the time elapsed
    // since the last step began (nothing after a step shorter than 2^-23 seconds).
    void Interpolate() override;
    bool GetRayIntersection(const Ray& ray, int32_t layerMask, RaycastHit2D& hit, float distance) override;
    GameObject* GetRayIntersectionGameObject(const RaycastHit2D& hit) override;
    // For a RigidbodyState2D: a pending velocity wins; a static body or one without a solver body
    // stands still.
    void GetRigidbodyVelocity(const Rigidbody2D* body, float velocity[2]) override;
    bool IsRigidbodyKinematic(const Rigidbody2D* body) override;
    void CollideParticles(const ParticleCollisionRequest2D& request, const ParticleGroup2D* groups, int groupCount, int particleCount, float stepTime,
                          dynamic_array<ParticleCollision2D>& collisions, dynamic_array<ParticleForce2D>& forces) override;
    void ApplyParticleForces(const ParticleForce2D* forces, size_t count) override;
    void TestParticlesInColliders(ParticleGroup2D* groups, int groupCount, const Collider2D* const* colliders, size_t colliderCount) override;
    void SetAutoSyncTransforms(bool value) override;
    bool GetAutoSyncTransforms() const override;
    PhysicsManager2D& GetManager() override { return *this; }

    // Installs the native functions of "FixedUpdate/Physics2DFixedUpdate" and
    // "PreUpdate/Physics2DUpdate".
    static void InstallPlayerLoopSteps();
    // Gives cameras their 2D pointer ray (the first collider the ray meets at its depth) unless
    // another one is installed.
    static void InstallCameraRaycast();
    static GameObject* CameraRaycast2D(const Ray& ray, float distance, uint32_t layerMask);

    // Collider pairs that never collide, keyed with the lower instance id first. A collider paired
    // with itself or with null is never ignored.
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool IsCollisionIgnored(const Collider2D* a, const Collider2D* b) const;
    // Forgets every pair holding the collider (it is being deactivated).
    void RemoveIgnoredCollisions(const Collider2D* collider);
    size_t GetIgnoredCollisionCount() const { return m_IgnoredPairs.size(); }

    // How many registered colliders each game object holds (keyed by its instance id).
    void AddCollider(const Collider2D* collider);
    void RemoveCollider(const Collider2D* collider);
    int GetColliderCount(InstanceID gameObject) const;
    // Drops a destroyed collider from the synchronisation set.
    void ForgetCollider(Collider2D* collider) { m_Colliders.erase(collider); }

    // Pushes transform changes into the solver. Bodies first: a body whose transform was moved or
    // turned since the last sync is teleported to it (a write of the interpolation itself is not a
    // move). Then every registered collider whose collider-to-body matrix moved by more than 1e-5
    // in any element since its shapes were made is rebuilt.
    void SyncTransforms();
    // SyncTransforms when the settings synchronise automatically (before queries).
    void AutoSyncTransforms() override;

    // Bodies filed by the depth of their transform (root 0; 63 and deeper share the last list) so
    // that the write-back after a step reaches parents before children. A filed body's transform
    // is watched for moves, turns, scaling, animation and parent changes; a parent change files
    // it again under its new depth.
    enum { kDepthListCount = 64 };
    // The body's transform must outlive its filing.
    void AddBody(RigidbodyState2D& body);
    void RemoveBody(RigidbodyState2D& body);
    // The first filed body following the transform, or null.
    RigidbodyState2D* FindBody(const Transform* transform) const;
    // The nearest filed body on an ancestor of the transform, or null.
    RigidbodyState2D* FindParentBody(const Transform* transform) const;
    List<RigidbodyState2D>& GetDepthList(int index) { return m_DepthLists[index]; }
    const dynamic_array<RigidbodyPose2D*>& GetInterpolationList() const { return m_InterpolationList; }
    bool GetBodiesChanged() const { return m_BodiesChanged; }

    // The two passes over the interpolation list, on the poses [begin, end). The manager runs them
    // as jobs of these ranges; each pose is touched by one job only.
    static void StorePreviousPoseRange(RigidbodyPose2D* const* poses, size_t begin, size_t end);
    static void InterpolatePoseRange(RigidbodyPose2D* const* poses, size_t begin, size_t end, double elapsed, float t);
    // How many jobs the last previous-pose and interpolation passes were split into (0: the pass
    // found an empty list).
    int GetLastPreviousPoseJobCount() const { return m_LastPreviousPoseJobCount; }
    int GetLastInterpolationJobCount() const { return m_LastInterpolationJobCount; }

    // Joints tested for breaking after every step, in the order they were added. A joint record
    // leaves the list when it is destroyed.
    void AddJoint(JointState2D& joint) { m_Joints.push_back(joint); }
    void RemoveJoint(JointState2D& joint) { joint.RemoveFromList(); }
    List<JointState2D>& GetJointList() { return m_Joints; }
    // Whether the joint breaks after a step of that length: its solver joint's reaction force is
    // longer than a finite break force, or else its reaction torque (signed) is greater than a
    // finite break torque. Below 1e-4 seconds, or without a solver joint, both reactions are zero.
    static bool JointBreaks(const JointState2D& joint, float step);
    // Components called after every step, in the order they were added. A callback may remove
    // itself from the list while it is called.
    void AddStepCallback(StepCallback2D& callback) { m_StepCallbacks.push_back(callback); }
    void RemoveStepCallback(StepCallback2D& callback) { callback.RemoveFromList(); }

    // Contact pairs (keyed by the two colliders, lower instance id first).
    // The collider rebuilds its shapes in place: its pairs survive as staying.
    void ResetContactPairs(const Collider2D* collider);
    // The collider is deactivated or rebuilt elsewhere: its pairs go without messages.
    void RemoveContactPairs(const Collider2D* collider);
    // Turns the pairs (only the collider's when one is given) into messages; sends them when
    // callbacks is set and no messages are being sent already.
    void ReportContacts(const Collider2D* collider, bool callbacks);
    ContactPair2D* FindContactPair(const Collider2D* a, const Collider2D* b) const;
    size_t GetContactPairCount() const { return m_Pairs.size(); }
    bool IsInCallbacks() const { return m_InCallbacks; }

    // Listener entry points.
    void OnBeginContact(b2Contact* contact);
    void OnEndContact(b2Contact* contact);
    void OnPreSolve(b2Contact* contact);
    void OnPostSolve(b2Contact* contact, const b2ContactImpulse* impulse);

private:
    typedef std::pair<const Collider2D*, const Collider2D*> ColliderPair;
    static ColliderPair MakeColliderPair(const Collider2D* a, const Collider2D* b);
    struct ColliderPairHash
    {
        size_t operator()(const ColliderPair& p) const
        {
            return std::hash<const void*>()(p.first) * 31u ^ std::hash<const void*>()(p.second);
        }
    };
    void RemovePairAt(size_t index);
    void RemoveSlot(ContactPair2D& pair, int32_t slot);
    void DropEmptySlots(ContactPair2D& pair);
    // The batches of one pass over the interpolation list; lives until the pass's fence is done.
    struct PoseJobs2D
    {
        RigidbodyPose2D* const* poses = nullptr;
        JobRange ranges[kMaxJobRanges];
        int jobCount = 0;
        double elapsed = 0.0;
        float t = 0.0f;
    };
    static void PreviousPoseJob(void* data, unsigned index);
    static void InterpolationJob(void* data, unsigned index);
    // Splits the interpolation list into the settings' batches and schedules the pass; the job
    // count.
    int SchedulePoseJobs(PoseJobs2D& jobs, JobForEachFunc function, JobFence& fence);

    void RegisterChangeSystems();
    void UnregisterChangeSystems();
    void SetBodyInterest(RigidbodyState2D& body, bool interested);
    void SyncBodyTransforms();
    void SyncBodyTransform(RigidbodyState2D& body, Transform& transform, uint64_t mask);
    static void OnBodyParentChanged(const TransformAccess* records, uint32_t count);
    void CallStepCallbacks(float step);
    void BreakJoints(float step);
    void WriteBackBodies();
    void WriteBackBody(RigidbodyState2D& body, int depthList);
    // The manager's own writes are not a user's move: drops the pending marks of its five change
    // systems.
    void DiscardTransformMarks();

    std::unordered_map<ColliderPair, size_t, ColliderPairHash> m_PairMap;
    dynamic_array<ContactPair2D*> m_Pairs{kMemPhysics2D};
    std::unique_ptr<ContactPairPool2D> m_PairPool;
    std::unique_ptr<WorldContactListener2D> m_ContactListener;
    std::unique_ptr<WorldContactFilter2D> m_ContactFilter;
    bool m_InCallbacks = false;

    std::set<ColliderPair> m_IgnoredPairs;
    std::map<InstanceID, int> m_ColliderCounts;
    std::set<Collider2D*> m_Colliders;
    // Transforms of collider objects that moved since the last sync (a change system interested
    // in every transform with a collider); none registered: every collider is checked.
    uint32_t m_ColliderChangeSystem = 0xFFFFFFFFu;
    // Transforms of filed bodies that were moved, turned, scaled or animated (one system each) and
    // whose parent changed.
    enum { kBodyMoved = 0, kBodyTurned = 1, kBodyScaled = 2, kBodyAnimated = 3, kBodyChangeSystemCount = 4 };
    uint32_t m_BodyChangeSystems[kBodyChangeSystemCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t m_BodyHierarchySystem = 0xFFFFFFFFu;
    std::unordered_map<const Transform*, std::vector<RigidbodyState2D*>> m_BodiesByTransform;
    b2World* m_World = nullptr;
    b2Body* m_GroundBody = nullptr;
    List<RigidbodyState2D> m_DepthLists[kDepthListCount];
    List<StepCallback2D> m_StepCallbacks;
    List<JointState2D> m_Joints;
    dynamic_array<RigidbodyPose2D*> m_InterpolationList{kMemPhysics2D};
    bool m_BodiesChanged = true;
    double m_LastStepTimeStamp = 0.0;
    float m_LastStepLength = 0.0f;
    bool m_InSimulation = false;
    PoseJobs2D m_PreviousPoseJobs;
    JobFence m_PreviousPoseFence;
    int m_LastPreviousPoseJobCount = 0;
    int m_LastInterpolationJobCount = 0;
};

// The module's manager; created with the first world and kept for the rest of the run.
PhysicsManager2D& GetPhysicsManager2D();
