/*
 * Registers two numbered listeners for transform replacement and lets callers pass a listener's
 * interest from one transform to another. The constructor fills the pair of indices that
 * MoveInterest and the destructor later use. A callback can hand its record to LightOf to get back
 * to the transform and its light.
 */
#include "Runtime/Camera/TransformReplacementSystems.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccess.h"

#include <cstdio>

TransformReplacementSystems::TransformReplacementSystems(const char* nameFormat, TransformHierarchyChangeDispatch::Callback* callback)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    for (int i = 0; i < 2; ++i)
    {
        // Set first, so that without a dispatch both entries stay invalid and MoveInterest returns
        // early.
        m_Systems[i] = TransformHierarchyChangeDispatch::kInvalidSystem;
        if (dispatch == nullptr)
            continue;
        char name[96];
        // A format ending in %d gives names ending in 0 and 1; names over 95 characters are cut.
        std::snprintf(name, sizeof(name), nameFormat, i);
        m_Systems[i] = dispatch->RegisterSystem(name, kHierarchyChangeTransformReplaced, callback);
    }
}

TransformReplacementSystems::~TransformReplacementSystems()
{
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        for (TransformHierarchyChangeDispatch::SystemIndex& system : m_Systems)
            dispatch->UnregisterSystem(system);
}

void TransformReplacementSystems::MoveInterest(int system, Transform* from, Transform* to)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    const TransformHierarchyChangeDispatch::SystemIndex index = m_Systems[system == 0 ? 0 : 1];
    if (dispatch == nullptr || index == TransformHierarchyChangeDispatch::kInvalidSystem || from == to)
        return;
    // Either side may be null: a null from only adds interest, a null to only removes it.
    if (from != nullptr)
        dispatch->SetSystemInterested(from->GetTransformAccess(), index, false);
    if (to != nullptr)
        dispatch->SetSystemInterested(to->GetTransformAccess(), index, true);
}

Light* TransformReplacementSystems::LightOf(const TransformAccess& record, Transform*& transform)
{
    transform = record.hierarchy != nullptr ? record.hierarchy->transforms[record.index] : nullptr;
    GameObject* go = transform != nullptr ? transform->GetGameObject() : nullptr;
    return go != nullptr ? go->QueryComponent<Light>() : nullptr;
}
