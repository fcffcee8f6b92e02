#pragma once

// The pair of transform-replacement systems that the flare and halo managers register with the
// hierarchy change dispatch (system 0 and 1): each record follows its light's transform when the
// transform component is replaced, so each record's transform keeps its interest in its system.

#include "Runtime/Transform/TransformChangeDispatch.h"

class Light;
class Transform;
struct TransformAccess;

class TransformReplacementSystems
{
public:
    // nameFormat takes the system number (%d).
    TransformReplacementSystems(const char* nameFormat, TransformHierarchyChangeDispatch::Callback* callback);
    ~TransformReplacementSystems();
    TransformReplacementSystems(const TransformReplacementSystems&) = delete;
    TransformReplacementSystems& operator=(const TransformReplacementSystems&) = delete;

    // Moves the interest of system (0, or 1 for any other value) from one transform to another;
    // either may be null.
    void MoveInterest(int system, Transform* from, Transform* to);

    // The transform of a dispatched record and the light on its game object (null when none).
    static Light* LightOf(const TransformAccess& record, Transform*& transform);

private:
    TransformHierarchyChangeDispatch::SystemIndex m_Systems[2];
};
