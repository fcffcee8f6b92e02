/*
 * Builds joints of the kind a definition names in block allocator memory, and gives that memory
 * back. Create and Destroy are a pair: a joint made by one must go back through the other with the
 * same allocator, because plain delete does not fit memory obtained this way.
 */
#include "Modules/Physics2D/Solver/b2Joint.h"

#include "Modules/Physics2D/Solver/b2BlockAllocator.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2DistanceJoint.h"
#include "Modules/Physics2D/Solver/b2FrictionJoint.h"
#include "Modules/Physics2D/Solver/b2MotorJoint.h"
#include "Modules/Physics2D/Solver/b2MouseJoint.h"
#include "Modules/Physics2D/Solver/b2PrismaticJoint.h"
#include "Modules/Physics2D/Solver/b2PulleyJoint.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Modules/Physics2D/Solver/b2WeldJoint.h"
#include "Modules/Physics2D/Solver/b2WheelJoint.h"

#include <new>

// Takes over the part common to the joint kinds. The list links and edges start out null, so a new
// joint is not yet attached to its bodies' or the world's lists.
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
    // No island slot yet; b2Island::PrepareIndices fills these in.
    m_islandIndexA = -1;
    m_islandIndexB = -1;
}

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    if (def == nullptr || allocator == nullptr)
        return nullptr;
    // The type field alone decides the cast, so it must match the definition's real struct. A
    // wrong value would read fields that are not there.
    switch (def->type)
    {
        case e_revoluteJoint:
            return new (allocator->Allocate(sizeof(b2RevoluteJoint))) b2RevoluteJoint(static_cast<const b2RevoluteJointDef*>(def));
        case e_distanceJoint:
            return new (allocator->Allocate(sizeof(b2DistanceJoint))) b2DistanceJoint(static_cast<const b2DistanceJointDef*>(def));
        case e_ropeJoint:
            return new (allocator->Allocate(sizeof(b2RopeJoint))) b2RopeJoint(static_cast<const b2RopeJointDef*>(def));
        case e_mouseJoint:
            return new (allocator->Allocate(sizeof(b2MouseJoint))) b2MouseJoint(static_cast<const b2MouseJointDef*>(def));
        case e_frictionJoint:
            return new (allocator->Allocate(sizeof(b2FrictionJoint))) b2FrictionJoint(static_cast<const b2FrictionJointDef*>(def));
        case e_pulleyJoint:
            return new (allocator->Allocate(sizeof(b2PulleyJoint))) b2PulleyJoint(static_cast<const b2PulleyJointDef*>(def));
        case e_wheelJoint:
            return new (allocator->Allocate(sizeof(b2WheelJoint))) b2WheelJoint(static_cast<const b2WheelJointDef*>(def));
        case e_weldJoint:
            return new (allocator->Allocate(sizeof(b2WeldJoint))) b2WeldJoint(static_cast<const b2WeldJointDef*>(def));
        case e_prismaticJoint:
            return new (allocator->Allocate(sizeof(b2PrismaticJoint))) b2PrismaticJoint(static_cast<const b2PrismaticJointDef*>(def));
        case e_motorJoint:
            return new (allocator->Allocate(sizeof(b2MotorJoint))) b2MotorJoint(static_cast<const b2MotorJointDef*>(def));
        default:
            // Kind 0, kind 6 and the kinds not built here have no joint class.
            return nullptr;
    }
}

// Accepts null and then does nothing.
void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    if (joint == nullptr)
        return;
    // The size is asked for before the destructor runs, since the virtual call needs a live
    // object. The allocator needs the same size that Create requested.
    int32 size = joint->GetRecordSize();
    joint->~b2Joint();
    allocator->Free(joint, size);
}
