/*
 * Lets code outside the solver filter contacts, follow their life and collect query or ray
 * results. The world holds the filter and listener as plain pointers, and its collision step skips
 * whichever is null. Queries and ray casts instead take a callback object per call, and its pure
 * virtual method receives the hits.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Settings.h"
#include "Modules/Physics2D/Solver/b2Math.h"

class b2Fixture;
class b2Contact;
struct b2FixtureProxy;
struct b2Manifold;

// The parallel step asks the filter from worker threads, several calls at once: an override must
// read only data that does not change while a step runs.
class b2ContactFilter
{
public:
    virtual ~b2ContactFilter() {}
    virtual bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

struct b2ContactImpulse
{
    float normalImpulses[b2_maxManifoldPoints];
    float tangentImpulses[b2_maxManifoldPoints];
    int32 count;
};

class b2ContactListener
{
public:
    virtual ~b2ContactListener() {}
    virtual void BeginContact(b2Contact* contact) { (void)contact; }
    virtual void EndContact(b2Contact* contact) { (void)contact; }
    // In the job-parallel step this arrives on the calling thread, once the workers have finished,
    // with the contact's own stored previous manifold.
    virtual void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) { (void)contact; (void)oldManifold; }
    virtual void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) { (void)contact; (void)impulse; }
};

class b2QueryCallback
{
public:
    virtual ~b2QueryCallback() {}
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

class b2QueryProxyCallback
{
public:
    virtual ~b2QueryProxyCallback() {}
    virtual bool ReportProxy(b2FixtureProxy* proxy) = 0;
};

class b2RayCastCallback
{
public:
    virtual ~b2RayCastCallback() {}
    virtual float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) = 0;
};

extern b2ContactFilter b2_defaultFilter;
extern b2ContactListener b2_defaultListener;
