#pragma once

// The engine-wide face of the 2D physics module: other subsystems reach the module's manager
// through it (ModuleInterfaces.h) without depending on the module.

#include "Runtime/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Collider2D;
class GameObject;
struct ParticleCollision2D;
struct ParticleCollisionRequest2D;
struct ParticleForce2D;
struct ParticleGroup2D;

class PhysicsManager2D;
class Ray;
class Rigidbody2D;
struct RaycastHit2D;

class IPhysics2D
{
public:
    IPhysics2D() = default;
    virtual ~IPhysics2D() {}
    IPhysics2D(const IPhysics2D&) = delete;
    IPhysics2D& operator=(const IPhysics2D&) = delete;

    // One fixed step when the settings simulate automatically.
    virtual void FixedUpdate() = 0;
    // Writes interpolated poses of the interpolated bodies to their transforms.
    virtual void Interpolate() = 0;
    // The first collider the 3D ray meets at its depth (hit written); false when none.
    virtual bool GetRayIntersection(const Ray& ray, int32_t layerMask, RaycastHit2D& hit, float distance) = 0;
    // The game object of the hit collider's rigid body, else of the collider; null when the
    // collider no longer exists.
    virtual GameObject* GetRayIntersectionGameObject(const RaycastHit2D& hit) = 0;
    // The body's linear velocity; zero without a solver body.
    virtual void GetRigidbodyVelocity(const Rigidbody2D* body, float velocity[2]) = 0;
    virtual bool IsRigidbodyKinematic(const Rigidbody2D* body) = 0;
    virtual void AutoSyncTransforms() = 0;
    // The particle operations: the first collider each particle hits during a step (and the
    // forces of those hits), applying such forces, and flagging particles in given colliders.
    virtual void CollideParticles(const ParticleCollisionRequest2D& request, const ParticleGroup2D* groups, int groupCount, int particleCount,
                                  float stepTime, dynamic_array<ParticleCollision2D>& collisions, dynamic_array<ParticleForce2D>& forces) = 0;
    virtual void ApplyParticleForces(const ParticleForce2D* forces, size_t count) = 0;
    virtual void TestParticlesInColliders(ParticleGroup2D* groups, int groupCount, const Collider2D* const* colliders, size_t colliderCount) = 0;
    virtual void SetAutoSyncTransforms(bool value) = 0;
    virtual bool GetAutoSyncTransforms() const = 0;
    virtual PhysicsManager2D& GetManager() = 0;
};
