#pragma once

// The type record of an engine class (or of a plain value type used as a message parameter).
// Every class has one in static storage; before its class registers it holds the placeholder
// values below, so code can take the address of a record long before the registry is filled.

#include "Runtime/Memory/MemoryManager.h"

#include <cstdint>

class Object;

// Registration mode handed to a class factory and to Object::CreateObjectOfType.
enum ObjectCreationMode : int
{
    // Registered under the object-registry lock.
    kCreateObjectDefault = 0,
    // Not registered: the caller registers it later (objects made on loading threads).
    kCreateObjectFromNonMainThread = 1,
    // Registered without taking the lock (the caller holds it).
    kCreateObjectDefaultNoLock = 2
};

// One attribute a class carries: the key is the address of the attribute's static record.
struct ClassAttributeEntry
{
    const void* key;
    const void* value;
};

// Static record naming an attribute kind (its address is the key).
struct ClassAttributeKey
{
    const char* name;
};

struct RTTI
{
    typedef Object* FactoryFunction(MemLabelId label, ObjectCreationMode mode);

    enum : uint32_t
    {
        kUndefinedRuntimeTypeIndex = 0x80000000u,
        kMaxRuntimeTypeCount = 1024
    };

    const RTTI* base;
    FactoryFunction* factory;
    const char* className;
    const char* classNamespace;
    const char* module;
    int32_t classID;
    int32_t size;
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
    bool isAbstract;
    bool isSealed;
    bool isEditorOnly;
    bool isExcluded;
    const ClassAttributeEntry* attributes;
    uint64_t attributeCount;

    // Whether this class is other or derives from it: one subtraction and one unsigned compare.
    bool IsDerivedFrom(const RTTI& other) const
    {
        return (runtimeTypeIndex - other.runtimeTypeIndex) < other.descendantCount;
    }
    bool IsDerivedFrom(const RTTI* other) const { return IsDerivedFrom(*other); }

    // Whether the class carries an attribute with that key (walks its entries).
    bool HasAttribute(const void* key) const
    {
        for (uint64_t i = 0; i < attributeCount; ++i)
            if (attributes[i].key == key)
                return true;
        return false;
    }
};

// The values every record holds before its class registers.
#define ZOLVA_RTTI_PLACEHOLDER_INITIALIZER \
    { nullptr, nullptr, "[UNREGISTERED]", "", "undefined", -1, -1, RTTI::kUndefinedRuntimeTypeIndex, 0, \
      false, false, false, false, nullptr, 0 }

// Filled by a class's registration function and handed to ClassRegistry::RegisterClass.
struct ClassRegistrationRecord
{
    typedef void CallbackFunction();

    RTTI rtti;
    RTTI* storage;
    CallbackFunction* initialize;
    CallbackFunction* postInitialize;
    CallbackFunction* cleanup;
};

// 1024 bits (one per runtime type index) telling which classes carry one attribute. Modules define
// them statically; the constructor links the set into the process-wide list, and the registry
// fills the bits when it assigns runtime type indices.
class ClassAttributeBitset
{
public:
    // Links the set into the process-wide list.
    explicit ClassAttributeBitset(const void* key);
    // Links the set into another list (registries built by tests keep their own).
    ClassAttributeBitset(const void* key, ClassAttributeBitset*& listHead);

    bool Test(uint32_t runtimeTypeIndex) const
    {
        return runtimeTypeIndex < RTTI::kMaxRuntimeTypeCount && (m_Bits[runtimeTypeIndex >> 5] >> (runtimeTypeIndex & 31)) & 1u;
    }
    bool Test(const RTTI& type) const { return Test(type.runtimeTypeIndex); }
    void Set(uint32_t runtimeTypeIndex)
    {
        if (runtimeTypeIndex < RTTI::kMaxRuntimeTypeCount)
            m_Bits[runtimeTypeIndex >> 5] |= 1u << (runtimeTypeIndex & 31);
    }
    void ClearAll()
    {
        for (uint32_t& word : m_Bits)
            word = 0;
    }
    const void* GetKey() const { return m_Key; }
    ClassAttributeBitset* GetNext() const { return m_Next; }

    // Head of the process-wide list.
    static ClassAttributeBitset* GetListHead();

private:
    uint32_t m_Bits[RTTI::kMaxRuntimeTypeCount / 32];
    const void* m_Key;
    ClassAttributeBitset* m_Next;
};
