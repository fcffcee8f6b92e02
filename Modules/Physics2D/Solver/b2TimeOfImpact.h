#pragma once

// Time of impact of two moving convex shapes: conservative advancement along a separating axis.

#include "Modules/Physics2D/Solver/b2Distance.h"

struct b2TOIInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Sweep sweepA;
    b2Sweep sweepB;
    float tMax;
};

struct b2TOIOutput
{
    enum State { e_unknown = 0, e_failed = 1, e_overlapped = 2, e_touching = 3, e_separated = 4 };
    State state;
    float t;
};

const int32 b2_maxTOIIterations = 20;
const int32 b2_maxTOIRootIterations = 50;

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input);
