/*
 * Finds the first time at which two moving convex shapes come within a small target distance. An
 * outer loop measures the closest features at the current time t1 and builds a separating axis
 * from them. An inner loop then looks for a time when the separation along that axis equals the
 * target, and t1 advances to it. The simplex cache links the two stages: the distance query fills
 * it, and the separation function reads it to choose its axis.
 */
#include "Modules/Physics2D/Solver/b2TimeOfImpact.h"

namespace
{
// Measures the gap between the shapes along one axis as a function of time. Initialize must run
// first; the axis is then carried by a face of A or B, or stays fixed in world space when the
// closest features are two points.
struct b2SeparationFunction
{
    enum Type { e_points = 0, e_faceA = 1, e_faceB = 2 };

    float Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA,
                     const b2DistanceProxy* proxyB, const b2Sweep& sweepB, float t1)
    {
        m_proxyA = proxyA;
        m_proxyB = proxyB;
        int32 count = cache->count;
        m_sweepA = sweepA;
        m_sweepB = sweepB;

        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t1);
        m_sweepB.GetTransform(&xfB, t1);

        // A single vertex pair gives no face to take a normal from, so the axis is the direction
        // between the two points at t1, and its length is the separation.
        if (count == 1)
        {
            m_type = e_points;
            b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
            b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
            m_axis = pointB - pointA;
            return m_axis.Normalize();
        }
        if (cache->indexA[0] == cache->indexA[1])
        {
            // Two points on B and one on A: B's face.
            m_type = e_faceB;
            b2Vec2 localPointB1 = proxyB->GetVertex(cache->indexB[0]);
            b2Vec2 localPointB2 = proxyB->GetVertex(cache->indexB[1]);
            // Perpendicular to the edge and kept in B's frame, so the axis turns with B as time
            // changes.
            m_axis = b2Cross(localPointB2 - localPointB1, 1.0f);
            m_axis.Normalize();
            b2Vec2 normal = b2Mul(xfB.q, m_axis);
            m_localPoint = 0.5f * (localPointB1 + localPointB2);
            b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            b2Vec2 pointA = b2Mul(xfA, proxyA->GetVertex(cache->indexA[0]));
            float s = b2Dot(pointA - pointB, normal);
            // The perpendicular may point into B. Flipping it makes the axis point from B towards
            // A, so positive values mean a gap.
            if (s < 0.0f)
            {
                m_axis = -m_axis;
                s = -s;
            }
            return s;
        }
        m_type = e_faceA;
        b2Vec2 localPointA1 = m_proxyA->GetVertex(cache->indexA[0]);
        b2Vec2 localPointA2 = m_proxyA->GetVertex(cache->indexA[1]);
        m_axis = b2Cross(localPointA2 - localPointA1, 1.0f);
        m_axis.Normalize();
        b2Vec2 normal = b2Mul(xfA.q, m_axis);
        m_localPoint = 0.5f * (localPointA1 + localPointA2);
        b2Vec2 pointA = b2Mul(xfA, m_localPoint);
        b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
        float s = b2Dot(pointB - pointA, normal);
        if (s < 0.0f)
        {
            m_axis = -m_axis;
            s = -s;
        }
        return s;
    }

    // Picks the deepest vertices at time t and returns their separation, which is negative on
    // overlap. The indices go back to the caller so that Evaluate can follow the same vertices at
    // other times; -1 marks the side represented by its face.
    float FindMinSeparation(int32* indexA, int32* indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        switch (m_type)
        {
            case e_points:
            {
                *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, m_axis));
                *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -m_axis));
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
                return b2Dot(pointB - pointA, m_axis);
            }
            case e_faceA:
            {
                // The supporting vertex of B is the one farthest against A's normal, hence the
                // negated direction.
                b2Vec2 normal = b2Mul(xfA.q, m_axis);
                b2Vec2 pointA = b2Mul(xfA, m_localPoint);
                *indexA = -1;
                *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -normal));
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
                return b2Dot(pointB - pointA, normal);
            }
            default:
            {
                b2Vec2 normal = b2Mul(xfB.q, m_axis);
                b2Vec2 pointB = b2Mul(xfB, m_localPoint);
                *indexB = -1;
                *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, -normal));
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
                return b2Dot(pointA - pointB, normal);
            }
        }
    }

    // Separation of a fixed vertex choice at time t. Keeping the vertices fixed gives the root
    // finder one continuous function instead of one that switches vertices as the shapes turn.
    float Evaluate(int32 indexA, int32 indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        switch (m_type)
        {
            case e_points:
            {
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
                return b2Dot(pointB - pointA, m_axis);
            }
            case e_faceA:
            {
                b2Vec2 normal = b2Mul(xfA.q, m_axis);
                b2Vec2 pointA = b2Mul(xfA, m_localPoint);
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
                return b2Dot(pointB - pointA, normal);
            }
            default:
            {
                b2Vec2 normal = b2Mul(xfB.q, m_axis);
                b2Vec2 pointB = b2Mul(xfB, m_localPoint);
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
                return b2Dot(pointA - pointB, normal);
            }
        }
    }

    const b2DistanceProxy* m_proxyA;
    const b2DistanceProxy* m_proxyB;
    b2Sweep m_sweepA, m_sweepB;
    Type m_type;
    // Midpoint of the face edge in its owner's frame; left unset and unread for e_points.
    b2Vec2 m_localPoint;
    // World space for e_points, otherwise local to the body that owns the face.
    b2Vec2 m_axis;
};
}

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input)
{
    output->state = b2TOIOutput::e_unknown;
    output->t = input->tMax;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    // An empty shape has no vertex to measure from, so the query ends as failed at time zero.
    if (proxyA->m_count <= 0 || proxyB->m_count <= 0)
    {
        output->state = b2TOIOutput::e_failed;
        output->t = 0.0f;
        return;
    }

    // Normalizing changes the sweeps, so copies are used and the caller's input stays as it was.
    b2Sweep sweepA = input->sweepA;
    b2Sweep sweepB = input->sweepB;
    // Whole turns only cost precision in the sine and cosine.
    sweepA.Normalize();
    sweepB.Normalize();

    float tMax = input->tMax;
    float totalRadius = proxyA->m_radius + proxyB->m_radius;
    // The aim is a slight overlap of the rounded skins, so that contact exists at the reported
    // time. Radii of 0.5 and 0.01 give a target of 0.495; small radii fall back to the linear
    // slop, which keeps the target positive.
    float target = b2Max(b2_linearSlop, totalRadius - 3.0f * b2_linearSlop);
    float tolerance = 0.25f * b2_linearSlop;

    float t1 = 0.0f;
    int32 iter = 0;

    b2SimplexCache cache;
    // No earlier simplex exists for the first distance query; later rounds start from the previous
    // one.
    cache.count = 0;
    b2DistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    // The radii are already part of the target, so distances are taken between the bare cores.
    distanceInput.useRadii = false;

    for (;;)
    {
        b2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);

        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        b2DistanceOutput distanceOutput;
        b2Distance(&distanceOutput, &cache, &distanceInput);

        // Touching or crossing cores leave no direction to separate along, so no axis can be
        // built.
        if (distanceOutput.distance <= 0.0f)
        {
            output->state = b2TOIOutput::e_overlapped;
            output->t = 0.0f;
            break;
        }
        if (distanceOutput.distance < target + tolerance)
        {
            output->state = b2TOIOutput::e_touching;
            output->t = t1;
            break;
        }

        b2SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);

        bool done = false;
        // Each new axis is tested from the end of the interval, and t2 is then pulled back towards
        // t1.
        float t2 = tMax;
        int32 pushBackIter = 0;
        for (;;)
        {
            int32 indexA, indexB;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);

            // Even the deepest vertices stay clear of the target at tMax or at the pulled-back t2,
            // so this axis separates the shapes and the whole interval is reported free.
            if (s2 > target + tolerance)
            {
                output->state = b2TOIOutput::e_separated;
                output->t = tMax;
                done = true;
                break;
            }
            // The gap at t2 matches the target, so time can advance there. The outer loop then
            // measures the true distance again, because another feature may now be closest.
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }

            float s1 = fcn.Evaluate(indexA, indexB, t1);
            // The chosen vertices are already too close at t1, so there is no crossing between t1
            // and t2 to search for.
            if (s1 < target - tolerance)
            {
                output->state = b2TOIOutput::e_failed;
                output->t = t1;
                done = true;
                break;
            }
            if (s1 <= target + tolerance)
            {
                output->state = b2TOIOutput::e_touching;
                output->t = t1;
                done = true;
                break;
            }

            // Mixed secant and bisection: the secant converges fast, bisection guarantees progress.
            int32 rootIterCount = 0;
            // From here s1 lies above the target and s2 below it, so the crossing is bracketed by
            // a1 and a2.
            float a1 = t1, a2 = t2;
            for (;;)
            {
                float t;
                // Even rounds bisect and odd rounds interpolate. With a gap of 0.4 at time 0, 0 at
                // time 1 and a target of 0.1, the secant gives t = 0.75.
                if (rootIterCount & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);
                ++rootIterCount;

                float s = fcn.Evaluate(indexA, indexB, t);
                if (std::fabs(s - target) < tolerance)
                {
                    t2 = t;
                    break;
                }
                // Replacing the end on the same side of the target keeps the crossing bracketed.
                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }
                if (rootIterCount == b2_maxTOIRootIterations)
                    break;
            }

            // Another vertex may be deeper at the new t2, so the search repeats, with a cap on the
            // number of repeats.
            ++pushBackIter;
            if (pushBackIter == b2_maxPolygonVertices)
                break;
        }

        ++iter;
        if (done)
            break;
        // Time has stopped advancing usefully; t1 is the last time reached and is returned with
        // the failure.
        if (iter == b2_maxTOIIterations)
        {
            output->state = b2TOIOutput::e_failed;
            output->t = t1;
            break;
        }
    }
}
