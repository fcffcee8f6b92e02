/*
 * Walks strong references depth first: GenerateID records an id, then sends a transfer without
 * write-back through the object, which calls GenerateID again for the references it meets.
 */
#include "Runtime/Serialization/IDCollectorFunctor.h"

IDCollectorFunctor::IDCollectorFunctor(DereferenceFunction dereference)
    : m_Dereference(dereference != nullptr ? dereference : &Object::IDToPointer), m_Collected(kMemSerialization)
{
}

void IDCollectorFunctor::CollectFrom(Object* object)
{
    if (object != nullptr)
        GenerateID(object->GetInstanceID(), kTransferMetaStrongReference);
}

int32_t IDCollectorFunctor::GenerateID(int32_t oldInstanceID, uint32_t metaFlags)
{
    if ((metaFlags & kTransferMetaStrongReference) == 0 || oldInstanceID == 0)
        return oldInstanceID;
    Object* object = m_Dereference(oldInstanceID);
    // Inserting before the walk ends cycles: an id met again fails the insert and is not walked
    // twice.
    if (object == nullptr || !m_Collected.insert(oldInstanceID).second)
        return oldInstanceID;
    PPtrRemapTransfer transfer(0, this, false);
    object->TransferPPtrRemap(transfer);
    return oldInstanceID;
}
