#include "Modules/Physics2D/Solver/b2Joint.h"

#include "Modules/Physics2D/Solver/b2BlockAllocator.h"
#include "Modules/Physics2D/Solver/b2Body.h"

b2Joint::b2Joint(const b2JointDef* def)
{
    m_type = def->type;
    m_prev = nullptr;
    m_next = nullptr;
    m_bodyA = def->bodyA;
    m_bodyB = def->bodyB;
    m_collideConnected = def->collideConnected;
    m_userData = def->userData;
    m_edgeA = b2JointEdge{nullptr, nullptr, nullptr, nullptr};
    m_edgeB = b2JointEdge{nullptr, nullptr, nullptr, nullptr};
    m_islandFlag = false;
    m_islandIndexA = -1;
    m_islandIndexB = -1;
}

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    (void)allocator;
    // No joint kinds are built yet: every request is refused.
    if (def == nullptr)
        return nullptr;
    return nullptr;
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    if (joint == nullptr)
        return;
    int32 size = joint->GetRecordSize();
    joint->~b2Joint();
    allocator->Free(joint, size);
}
