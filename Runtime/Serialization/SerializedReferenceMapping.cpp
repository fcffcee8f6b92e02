/*
 * Keeps one process-wide pointer to a reference mapping, stored with release order and loaded with
 * acquire order, so a thread that gets the pointer also sees the mapping it points to. While the
 * pointer is null, the getter hands out a built-in mapping that answers zeros.
 */
#include "Runtime/Serialization/SerializedReferenceMapping.h"

#include <atomic>

namespace
{
    class NullReferenceMapping : public SerializedReferenceMapping
    {
    public:
        void InstanceIDToLocalIdentifier(int32_t, int32_t& fileID, int64_t& pathID) const override
        {
            fileID = 0;
            pathID = 0;
        }
        int32_t LocalIdentifierToInstanceID(int32_t, int64_t) const override { return 0; }
    };

    const NullReferenceMapping gNullMapping;
    std::atomic<const SerializedReferenceMapping*> gDefaultMapping{ nullptr };
}

void SetDefaultSerializedReferenceMapping(const SerializedReferenceMapping* mapping)
{
    // Only the pointer is kept, so the mapping must outlive its use through the getter.
    gDefaultMapping.store(mapping, std::memory_order_release);
}

const SerializedReferenceMapping& GetDefaultSerializedReferenceMapping()
{
    const SerializedReferenceMapping* mapping = gDefaultMapping.load(std::memory_order_acquire);
    return mapping != nullptr ? *mapping : gNullMapping;
}
