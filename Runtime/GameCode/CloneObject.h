#pragma once

// Deep copies of engine objects: a whole game-object hierarchy when given a game object or one of
// its components, a single object otherwise. Game objects and transforms are copied field by field
// together with the transform store; every other object is copied by serializing it into memory
// and reading it back into the clone; then every object reference inside the copied set is made
// to point at the copy. The clones are named "... (Clone)" and awakened like freshly loaded
// objects. Main thread.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

// The clone of the source (the matching component of the cloned game object for a component), or
// null when the clone did not survive its awakening or the source cannot be cloned.
Object* CloneObject(Object& source);

// A new, registered, unawakened object of the source's exact class (the caller holds the registry
// lock); a script component also takes the source's script.
Object* ProduceClone(Object& source);

// (source instance id, clone instance id) pairs sorted by source id.
struct CloneRemapPair
{
    InstanceID source;
    InstanceID clone;
};

// Maps an instance id that is a source in the table to its clone; other ids pass unchanged.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const dynamic_array<CloneRemapPair>& table) : m_Table(table) {}
    int32_t GenerateID(int32_t oldInstanceID, uint32_t metaFlags) override;

private:
    const dynamic_array<CloneRemapPair>& m_Table;
};
