#pragma once

// The single object of the 2D physics module: it owns the solver world with its static ground
// body, which carries every collider without a rigid body, and steps it. The world exists from
// the settings' class initialisation to their class cleanup; a scene change that leaves the world
// empty replaces it with a fresh one. Main thread.

#include "Modules/Physics2D/Solver/b2World.h"

class PhysicsManager2D
{
public:
    PhysicsManager2D() = default;
    ~PhysicsManager2D();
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

    // Outside play with automatic simulation on, drops every contact so that the next step finds
    // them anew (after shapes are destroyed or the settings are applied).
    void ResetContactsOutsidePlay();

private:
    b2World* m_World = nullptr;
    b2Body* m_GroundBody = nullptr;
    double m_LastStepTimeStamp = 0.0;
    float m_LastStepLength = 0.0f;
    bool m_InSimulation = false;
};

// The module's manager; created with the first world and kept for the rest of the run.
PhysicsManager2D& GetPhysicsManager2D();
