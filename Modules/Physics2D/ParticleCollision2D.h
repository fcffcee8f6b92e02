#pragma once

// The particle side of the 2D world: the first collider each moving particle hits during a step,
// the forces such hits apply to bodies, and which particles lie in or pass through colliders.
// Particles come in groups of four. Main thread.

#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Collider2D;
class b2Body;
class b2Fixture;

struct ParticleCollisionRequest2D
{
    int32_t layerMask = -1;
    int32_t maxCandidates = 0;  // nothing is done when 0 or less
    float colliderForce = 0.0f;
    bool dynamicBodies = false;
    bool scaleBySize = false;
    bool scaleBySpeed = false;
    bool scaleByAngle = false;
};

struct ParticleGroup2D
{
    int32_t index[4] = {0, 0, 0, 0};  // entries not below the particle count are skipped
    Vector3f previous[4];
    Vector3f position[4];
    float radius[4] = {0, 0, 0, 0};
    bool flagged[4] = {false, false, false, false};  // set by TestParticlesInColliders
};

struct ParticleCollision2D
{
    int32_t particleIndex = 0;
    Vector3f previous;
    Vector3f direction;  // unit; zero for a particle that moved 1e-5 or less
    Vector3f normal;     // out of the collider, z = 0
    Vector3f hitPosition;
    int32_t collider = 0;
    int32_t rigidbody = 0;  // the collider's rigid body, or the collider itself without one
};

struct ParticleForce2D
{
    Vector3f force;
    Vector3f point;
    b2Body* body = nullptr;
};

// Gathers the candidate fixtures of a box once, then sweeps particles against them.
class FindParticleCollisions : public b2QueryProxyCallback
{
public:
    FindParticleCollisions(const ParticleCollisionRequest2D& request, int particleCount);
    bool ReportProxy(b2FixtureProxy* proxy) override;
    void Run(const ParticleGroup2D* groups, int groupCount, float stepTime, dynamic_array<ParticleCollision2D>& collisions,
             dynamic_array<ParticleForce2D>& forces);

    struct Candidate
    {
        b2AABB box;
        b2Fixture* fixture;
        int32_t childIndex;
        uint8_t hitMask[4];
    };
    const dynamic_array<Candidate>& GetCandidates() const { return m_Candidates; }

private:
    b2AABB m_Box;
    int m_ParticleCount;
    dynamic_array<Candidate> m_Candidates;
    ParticleCollisionRequest2D m_Request;
};

// The 2D world's particle operations (through IPhysics2D).
void CollideParticles2D(const ParticleCollisionRequest2D& request, const ParticleGroup2D* groups, int groupCount, int particleCount, float stepTime,
                        dynamic_array<ParticleCollision2D>& collisions, dynamic_array<ParticleForce2D>& forces);
void ApplyParticleForces2D(const ParticleForce2D* forces, size_t count);
void TestParticlesInColliders2D(ParticleGroup2D* groups, int groupCount, const Collider2D* const* colliders, size_t colliderCount);
