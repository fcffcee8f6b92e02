#pragma once

// Collects every object reachable from a start object through strong references (meta flag 0x40):
// each newly found object is dereferenced (loaded when the dereference function loads) and its
// own references are walked with a PPtrRemapTransfer that changes nothing.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    typedef Object* (*DereferenceFunction)(InstanceID id);

    // dereference: how an id becomes an object; the persistent manager's loading dereference in
    // the engine, Object::IDToPointer (memory only) when none is given.
    explicit IDCollectorFunctor(DereferenceFunction dereference = nullptr);

    // Collects from object (meta flags 0x40 for the start).
    void CollectFrom(Object* object);
    int32_t GenerateID(int32_t oldInstanceID, uint32_t metaFlags) override;

    const IntHashSet& GetCollected() const { return m_Collected; }
    bool Contains(InstanceID id) const { return m_Collected.contains(id); }

private:
    DereferenceFunction m_Dereference;
    IntHashSet m_Collected;
};
