/*
 * Sweeps particles as circles against the fixtures of the 2D world, records the earliest hit of
 * each particle, and separately applies forces to bodies and flags particles that touch given
 * colliders. A collision pass first runs one box query around the whole motion; the query calls
 * ReportProxy, which fills the candidate list, and only then does Run sweep the particles against
 * that list. The pass appends records and forces to the caller's lists and leaves the bodies
 * unchanged. ApplyParticleForces2D is the step that changes bodies, so it has to run while the
 * body pointers stored in the forces are still valid.
 */
#include "Modules/Physics2D/ParticleCollision2D.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2ChainShape.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2TimeOfImpact.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"

#include <algorithm>
#include <cmath>

namespace
{
// A particle must be larger than this to be swept at all; the radius test in Run also turns away a
// NaN radius.
const float kParticleMinRadius = 1e-4f;
const float kParticleBoxSlack = 1e-5f;
const float kParticleSeparationLimit = 1.1920929e-6f;

// The manifold of the candidate's child (A) against the circle (B), as a contact between them
// would evaluate it; false for a shape pair without a circle routine.
bool ParticleManifold2D(const b2Fixture& fixture, int32 childIndex, const b2Transform& xfA, const b2CircleShape& circle, const b2Transform& xfB,
                        b2Manifold& manifold)
{
    // The circle always goes in as the second shape, so the world normal built from the manifold
    // points from the collider to the particle in every case.
    const b2Shape* shape = fixture.GetShape();
    switch (shape->GetType())
    {
        case b2Shape::e_polygon:
            b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shape), xfA, &circle, xfB);
            return true;
        case b2Shape::e_circle:
            b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(shape), xfA, &circle, xfB);
            return true;
        case b2Shape::e_edge:
            b2CollideEdgeAndCircle(&manifold, static_cast<const b2EdgeShape*>(shape), xfA, &circle, xfB);
            return true;
        case b2Shape::e_chain:
        {
            // A chain has no circle routine of its own, so the touched child is unpacked into a
            // temporary edge and takes the same path as a single edge.
            b2EdgeShape edge;
            static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, childIndex);
            b2CollideEdgeAndCircle(&manifold, &edge, xfA, &circle, xfB);
            return true;
        }
        default:
            return false;
    }
}

inline b2Vec2 ParticleXY(const Vector3f& v)
{
    // The solver works in the plane, so z is dropped here; Run puts the particle's own z back into
    // the hit position.
    return b2Vec2(v.x, v.y);
}
}

FindParticleCollisions::FindParticleCollisions(const ParticleCollisionRequest2D& request, int particleCount)
    : m_ParticleCount(particleCount), m_Candidates(kMemTempAlloc), m_Request(request)
{
    // The box is only a placeholder until Run computes the real one. Run adds to the candidates
    // without emptying them first, so one object serves one pass.
    m_Box.lowerBound.SetZero();
    m_Box.upperBound.SetZero();
}

bool FindParticleCollisions::ReportProxy(b2FixtureProxy* proxy)
{
    // Called by the world query for every proxy in the box. Returning true goes on to the next
    // proxy, so a rejected fixture also answers true; false ends the query.
    b2Fixture* fixture = proxy->fixture;
    if (fixture->IsSensor())
        return true;
    if (fixture->GetBody()->GetType() == b2_dynamicBody && !m_Request.dynamicBodies)
        return true;
    const Collider2D* collider = static_cast<const Collider2D*>(fixture->m_userData);
    const GameObject* go = collider != nullptr ? collider->GetGameObject() : nullptr;
    // The layer is checked against 31 before the shift, because shifting a 32-bit value by 32 or
    // more is undefined. The unsigned cast keeps a mask of -1 as all ones: layer 5 passes when bit
    // 5 is set.
    if (go == nullptr || go->GetLayer() > 31 || (((uint32_t)m_Request.layerMask >> go->GetLayer()) & 1u) == 0)
        return true;
    Candidate candidate;
    candidate.box = proxy->aabb;
    candidate.fixture = fixture;
    // The child index is kept because a chain reports one proxy per edge, so one fixture can give
    // several candidates.
    candidate.childIndex = proxy->childIndex;
    std::fill(candidate.hitMask, candidate.hitMask + 4, 0);
    m_Candidates.push_back(candidate);
    // Stops the query once the list is full: with a maximum of 1, the first accepted proxy makes
    // the size 1, 1 < 1 is false, and no other is visited.
    return (int)m_Candidates.size() < m_Request.maxCandidates;
}

void FindParticleCollisions::Run(const ParticleGroup2D* groups, int groupCount, float stepTime, dynamic_array<ParticleCollision2D>& collisions,
                                 dynamic_array<ParticleForce2D>& forces)
{
    b2World* world = GetPhysicsManager2D().GetWorld();
    if (world == nullptr || m_Request.maxCandidates <= 0 || groups == nullptr || groupCount <= 0)
        return;
    // The bounds start inverted, so the first valid particle sets both; if they are still inverted
    // after the loop, no entry had a usable index and there is nothing to query.
    b2Vec2 lower(b2_maxFloat, b2_maxFloat), upper(-b2_maxFloat, -b2_maxFloat);
    float largestRadius = 0.0f;
    for (int g = 0; g < groupCount; ++g)
        for (int e = 0; e < 4; ++e)
        {
            if (groups[g].index[e] < 0 || groups[g].index[e] >= m_ParticleCount)
                continue;
            const b2Vec2 a = ParticleXY(groups[g].previous[e]), b = ParticleXY(groups[g].position[e]);
            lower = b2Min(lower, b2Min(a, b));
            upper = b2Max(upper, b2Max(a, b));
            largestRadius = std::max(largestRadius, groups[g].radius[e]);
        }
    if (lower.x > upper.x)
        return;
    // One box serves all particles, so it grows by the largest radius found. The slack keeps
    // shapes that just touch the border inside the query.
    const b2Vec2 grow(largestRadius + kParticleBoxSlack, largestRadius + kParticleBoxSlack);
    m_Box.lowerBound = lower - grow;
    m_Box.upperBound = upper + grow;
    if (!m_Box.IsValid())
        return;
    world->QueryAABB(this, m_Box);
    if (m_Candidates.empty())
        return;

    const bool playing = IsWorldPlaying();
    for (int g = 0; g < groupCount; ++g)
    {
        const ParticleGroup2D& group = groups[g];
        // Each particle's box covers its whole move: from (0, 0) to (3, 0) with radius 0.5 it
        // spans (-0.5, -0.5) to (3.5, 0.5). The masks taken from these boxes are rewritten for
        // each group and spare the costly sweep for pairs that cannot meet.
        b2AABB swept[4];
        for (int e = 0; e < 4; ++e)
        {
            const b2Vec2 a = ParticleXY(group.previous[e]), b = ParticleXY(group.position[e]);
            const b2Vec2 r(group.radius[e], group.radius[e]);
            swept[e].lowerBound = b2Min(a, b) - r;
            swept[e].upperBound = b2Max(a, b) + r;
        }
        for (Candidate& c : m_Candidates)
            for (int e = 0; e < 4; ++e)
                c.hitMask[e] = b2TestOverlap(swept[e], c.box) ? 1 : 0;

        for (int e = 0; e < 4; ++e)
        {
            const float radius = group.radius[e];
            if (group.index[e] < 0 || group.index[e] >= m_ParticleCount || !(radius > kParticleMinRadius))
                continue;
            const b2Vec2 from = ParticleXY(group.previous[e]), to = ParticleXY(group.position[e]);
            b2CircleShape circle;
            circle.m_radius = radius;
            // Starts at the end of the move, and the comparison below is "not later than", so a
            // touch exactly at time 1 still counts. Of two candidates hit at the same time, the
            // later one in the list wins.
            float best = 1.0f;
            const Candidate* hit = nullptr;
            for (const Candidate& c : m_Candidates)
            {
                if (!c.hitMask[e])
                    continue;
                b2TOIInput input;
                input.proxyA.Set(c.fixture->GetShape(), c.childIndex);
                input.proxyB.Set(&circle, 0);
                // Start and end pose of the collider are made equal, so it stands still at its
                // current pose and only the particle moves during the sweep.
                input.sweepA = c.fixture->GetBody()->m_sweep;
                input.sweepA.c0 = input.sweepA.c;
                input.sweepA.a0 = input.sweepA.a;
                input.sweepA.alpha0 = 0.0f;
                input.sweepB.localCenter.SetZero();
                input.sweepB.c0 = from;
                input.sweepB.c = to;
                input.sweepB.a0 = input.sweepB.a = 0.0f;
                input.sweepB.alpha0 = 0.0f;
                input.tMax = 1.0f;
                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);
                // An overlapped result means the particle began its move inside the shape; it
                // counts as a hit just like a touch. Separated and failed results are ignored.
                if ((output.state == b2TOIOutput::e_overlapped || output.state == b2TOIOutput::e_touching) && output.t <= best)
                {
                    best = output.t;
                    hit = &c;
                }
            }
            if (hit == nullptr)
                continue;

            // The circle's centre at the time of impact: with best 0.25, a move from (0, 0) to (4,
            // 0) gives (1, 0).
            b2Vec2 centre = (1.0f - best) * from + best * to;
            b2Transform xfB;
            xfB.Set(centre, 0.0f);
            const b2Transform& xfA = hit->fixture->GetBody()->m_xf;
            b2Manifold manifold;
            manifold.pointCount = 0;
            // A sweep hit without a manifold point has no normal to report, so it leaves no
            // record.
            if (!ParticleManifold2D(*hit->fixture, hit->childIndex, xfA, circle, xfB, manifold) || manifold.pointCount == 0)
                continue;
            b2WorldManifold wm;
            wm.Initialize(&manifold, xfA, hit->fixture->GetShape()->m_radius, xfB, radius);
            const b2Vec2 normal = wm.normal;  // from the collider toward the particle
            // Kept before the correction below moves the centre, because the force is applied at
            // the uncorrected contact.
            const b2Vec2 impact = centre;
            if (wm.separations[0] < kParticleSeparationLimit)
            {
                // Pushes the centre out along the normal by part of the penetration. The clamped
                // value is zero or negative, so subtracting it moves away from the collider. With
                // a factor of 0.2 and a slop of 0.005, a separation of -0.02 gives -0.003, a push
                // of 0.003.
                const float correction = b2Clamp(b2_baumgarte * (wm.separations[0] + b2_linearSlop), -b2_maxLinearCorrection, 0.0f);
                centre -= correction * normal;
            }
            const b2Vec2 moved = to - from;
            const float length = moved.Length();
            const b2Vec2 direction = length > 1e-5f ? (1.0f / length) * moved : b2Vec2(0.0f, 0.0f);
            const Collider2D* collider = static_cast<const Collider2D*>(hit->fixture->m_userData);

            ParticleCollision2D& record = collisions.emplace_back();
            record = ParticleCollision2D();
            record.particleIndex = group.index[e];
            record.previous = group.previous[e];
            record.direction = Vector3f(direction.x, direction.y, 0.0f);
            record.normal = Vector3f(normal.x, normal.y, 0.0f);
            record.hitPosition = Vector3f(centre.x, centre.y, group.position[e].z);
            record.collider = collider != nullptr ? collider->GetInstanceID() : 0;
            record.rigidbody = record.collider;  // no rigid-body component exists in this program

            // Forces go only to dynamic rigid bodies, which no collider has in this program.
            b2Body* body = hit->fixture->GetBody();
            const bool dynamicRigidbody = collider != nullptr && collider->FindAttachedRigidbody(false) != nullptr && body->GetType() == b2_dynamicBody;
            // The step time must be positive because the speed divides by it.
            if (playing && dynamicRigidbody && m_Request.colliderForce > 0.0f && stepTime > 0.0f)
            {
                // With a collider force of 2, a move of 0.5 in 0.02 seconds is a speed of 25, so
                // scaling by speed gives 50. Scaling by angle keeps all of it head-on, half at 60
                // degrees from the normal, and none for a particle moving away.
                const float speed = length / stepTime;
                float force = m_Request.colliderForce;
                if (m_Request.scaleByAngle)
                    force *= std::max(0.0f, -b2Dot(direction, normal));
                if (m_Request.scaleBySpeed)
                    force *= speed;
                if (m_Request.scaleBySize)
                    force *= b2_pi * radius * radius;
                const b2Vec2 applied = force * direction;
                // The point on the circle's rim that faces the collider, one radius back from the
                // centre against the normal.
                const b2Vec2 at = impact - radius * normal;
                ParticleForce2D& f = forces.emplace_back();
                f.force = Vector3f(applied.x, applied.y, 0.0f);
                f.point = Vector3f(at.x, at.y, 0.0f);
                f.body = body;
            }
        }
    }
}

void CollideParticles2D(const ParticleCollisionRequest2D& request, const ParticleGroup2D* groups, int groupCount, int particleCount, float stepTime,
                        dynamic_array<ParticleCollision2D>& collisions, dynamic_array<ParticleForce2D>& forces)
{
    if (request.maxCandidates <= 0 || GetPhysicsManager2D().IsWorldEmpty())
        return;
    // A fresh query object for each call starts with an empty candidate list.
    FindParticleCollisions query(request, particleCount);
    query.Run(groups, groupCount, stepTime, collisions, forces);
}

void ApplyParticleForces2D(const ParticleForce2D* forces, size_t count)
{
    for (size_t i = 0; i < count && forces != nullptr; ++i)
    {
        b2Body* body = forces[i].body;
        if (body == nullptr || body->GetType() != b2_dynamicBody)
            continue;
        // A sleeping body is woken first; one that stays asleep gets no force.
        if (!body->IsAwake())
            body->SetAwake(true);
        if (!body->IsAwake())
            continue;
        const b2Vec2 force(forces[i].force.x, forces[i].force.y);
        const b2Vec2 point(forces[i].point.x, forces[i].point.y);
        body->m_force += force;
        // The lever arm runs from the centre of mass: a force of (0, 3) applied 2 to its right
        // adds a torque of 2 * 3 = 6.
        body->m_torque += b2Cross(point - body->GetWorldCenter(), force);
    }
}

void TestParticlesInColliders2D(ParticleGroup2D* groups, int groupCount, const Collider2D* const* colliders, size_t colliderCount)
{
    if (groups == nullptr || colliders == nullptr || GetPhysicsManager2D().IsWorldEmpty())
        return;
    for (int g = 0; g < groupCount; ++g)
        for (int e = 0; e < 4; ++e)
        {
            ParticleGroup2D& group = groups[g];
            const b2Vec2 p1 = ParticleXY(group.position[e]), p2 = ParticleXY(group.previous[e]);
            // Flags are only ever set here, never cleared, so an entry that arrives flagged is not
            // tested again and the caller resets it between tests.
            for (size_t c = 0; c < colliderCount && !group.flagged[e]; ++c)
            {
                const Collider2D* collider = colliders[c];
                if (collider == nullptr || collider->GetIsTrigger())
                    continue;
                for (const b2Fixture* fixture : collider->GetShapes())
                {
                    const b2Shape* shape = fixture->GetShape();
                    const b2Transform& xf = fixture->GetBody()->m_xf;
                    // The particle is tested as a point, without its radius. This finds one that
                    // is inside now; the ray back to its previous position finds one that passed
                    // through, and it is the test that can catch edges and chains, which have no
                    // inside.
                    if (shape->TestPoint(xf, p1))
                    {
                        group.flagged[e] = true;
                        break;
                    }
                    b2RayCastInput input;
                    input.p1 = p1;
                    input.p2 = p2;
                    // A fraction of 1 ends the ray at the previous position, so nothing beyond the
                    // particle's own path counts.
                    input.maxFraction = 1.0f;
                    bool crossed = false;
                    for (int32 child = 0; child < shape->GetChildCount() && !crossed; ++child)
                    {
                        b2RayCastOutput output;
                        crossed = shape->RayCast(&output, input, xf, child);
                    }
                    if (crossed)
                    {
                        group.flagged[e] = true;
                        break;
                    }
                }
            }
        }
}
