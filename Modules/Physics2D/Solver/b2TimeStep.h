/*
 * Carries the step settings together with the shared position and velocity arrays, which joints
 * read and write by island index.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Math.h"

struct b2TimeStep
{
    float dt;
    float inv_dt;
    float dtRatio;
    int32 velocityIterations;
    int32 positionIterations;
    bool warmStarting;
};

struct b2Position
{
    b2Vec2 c;
    float a;
};

struct b2Velocity
{
    b2Vec2 v;
    float w;
};

struct b2SolverData
{
    b2TimeStep step;
    b2Position* positions;
    b2Velocity* velocities;
};
