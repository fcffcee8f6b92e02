#pragma once

// Object: the root of every engine object that can be looked up by instance id, serialized and
// handed to scripts. Its layout is a contract: the virtual-table pointer at byte 0 and the
// instance id at byte 8 (the script layer reads the id there), then the label word, the event
// list and the script wrapper handle.
//
// Instance ids: 0 is no object; objects made at run time get negative even ids from one atomic
// counter (-12, -14, ...); objects read from files get positive even ids from the persistent
// manager. An id is never reused while the process runs.
//
// Declaring a class (see docs/Objects.md):
//
//   class Foo : public NamedObject
//   {
//       ZOLVA_DECLARE_CLASS(Foo, NamedObject)
//       DECLARE_OBJECT_SERIALIZE()          // only when Foo has persistent fields
//   public:
//       Foo(MemLabelId label, ObjectCreationMode mode);
//   };
//
//   // Foo.cpp
//   ZOLVA_IMPLEMENT_CLASS(Foo, 1234, kClassNoFlags)
//   IMPLEMENT_OBJECT_SERIALIZE(Foo)
//
// and add RegisterClass_Foo with its module name to the registration list (ClassRegistration.cpp).

#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

class ClassRegistry;

typedef int32_t InstanceID;
enum : InstanceID { kInstanceIDNone = 0 };

struct ObjectEventEntry;

// Modes of Object::AwakeFromLoad.
enum AwakeFromLoadMode : int
{
    kAwakeFromLoadDefault = 0,
    kAwakeFromLoadFromFile = 3,
    kAwakeFromLoadAfterClone = 4,
    kAwakeFromLoadActivation = 8
};

// Bits of the process-wide object creation mode (GetObjectCreationMode).
enum ObjectCreationModeBits : int
{
    // Set by modules around their callbacks: components may not be destroyed immediately.
    kObjectCreationModeForbidImmediateDestroy = 1,
    // Set while objects are awakened, checked or validated: message sends warn.
    kObjectCreationModeAwakeRestricted = 4
};

// Class flags of ZOLVA_IMPLEMENT_CLASS.
enum ClassFlags : uint32_t
{
    kClassNoFlags = 0,
    kClassAbstract = 1,
    kClassSealed = 2,
    kClassEditorOnly = 4,
    kClassExcluded = 8
};

class Object
{
public:
    typedef void Super;

    // Label word layout.
    enum : uint32_t
    {
        kMemLabelBits = 0xFFFu,
        kHideFlagsShift = 13,
        kHideFlagsMask = 0x7Fu,
        kPersistentBit = 1u << 20,
        kRuntimeTypeIndexShift = 21,
        kUnassignedRuntimeTypeIndex = 0x7FFu
    };

    explicit Object(MemLabelId label, ObjectCreationMode mode = kCreateObjectDefault);

    // Slot 0 (and 1, the deleting form). Objects are destroyed through the delete functions below,
    // never with delete.
    virtual ~Object();
    // Slot 2: called by destruction before the id is cleared.
    virtual void MainThreadCleanup();
    // Slot 3: after loading (3), cloning (4), activation (8) or attachment (0).
    virtual void AwakeFromLoad(AwakeFromLoadMode mode);
    // Slot 4: on the reading thread right after the fields were read from a file.
    virtual void PostRead();
    // Slot 5.
    virtual void CheckConsistency();
    // Slot 6: restores default field values.
    virtual void Reset();
    // Slot 7.
    virtual void SmartReset();
    // Slot 8: whether this is a script component instance.
    virtual bool ScriptInstanceQuery() const;
    // Slot 9: the class's own type record.
    virtual const RTTI* GetType() const;
    // Slot 10.
    virtual const char* GetName() const;
    // Slot 11.
    virtual void SetName(const char* name);
    // Slot 12: whether the unused-asset collection leaves this object alone.
    virtual bool IgnoreInUnusedAssetScan() const;
    // Slot 13: stores the low 7 bits in bits 13-19 of the label word.
    virtual void SetHideFlags(int flags);
    // Slot 14.
    virtual size_t GetRuntimeMemorySize() const;
    // Slot 15: caches a strong handle on the wrapper, or drops the wrapper (null).
    virtual void SetCachedScriptingObject(ScriptingObjectPtr wrapper);
    // Slot 16: whether this object carries script data.
    virtual bool ScriptDataQuery() const;
    // Slots 17-21: the five transfer backends; Object transfers nothing.
    virtual void TransferBinaryWrite(BinaryWriteTransfer& transfer);
    virtual void TransferBinaryRead(BinaryReadTransfer& transfer);
    virtual void TransferPPtrRemap(PPtrRemapTransfer& transfer);
    virtual void TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer);
    virtual void TransferTypeTreeRead(TypeTreeReadTransfer& transfer);

    // Object's routine: nothing for every backend. Derived routines call it first.
    template<class TransferFunction>
    void Transfer(TransferFunction&) {}

    // ---- fields ----

    InstanceID GetInstanceID() const { return m_InstanceID; }
    // Low-level: callers are the registry and the persistent manager.
    void SetInstanceID(InstanceID id) { m_InstanceID = id; }

    uint32_t GetLabelWord() const { return m_LabelWord; }
    MemLabelId GetMemoryLabel() const { return MakeMemLabel((int32_t)(m_LabelWord & kMemLabelBits)); }
    int GetHideFlags() const { return (int)((m_LabelWord >> kHideFlagsShift) & kHideFlagsMask); }
    bool IsPersistent() const { return (m_LabelWord & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent)
    {
        m_LabelWord = persistent ? (m_LabelWord | kPersistentBit) : (m_LabelWord & ~kPersistentBit);
    }
    uint32_t GetRuntimeTypeIndex() const { return m_LabelWord >> kRuntimeTypeIndexShift; }
    // Writes the index of the object's class (from GetType) into the label word.
    void UpdateRuntimeTypeIndex();

    // The class record at the object's runtime type index (null while unassigned).
    const RTTI* GetTypeFromIndex() const;
    const char* GetClassName() const { return GetType()->className; }
    int32_t GetClassID() const { return GetType()->classID; }

    // Is-a by the unsigned range test on the stored runtime type index.
    bool IsDerivedFrom(const RTTI& type) const
    {
        return (GetRuntimeTypeIndex() - type.runtimeTypeIndex) < type.descendantCount;
    }
    bool IsDerivedFrom(const RTTI* type) const { return type != nullptr && IsDerivedFrom(*type); }
    template<class T>
    bool Is() const { return IsDerivedFrom(*T::GetTypeStatic()); }

    ObjectEventEntry*& GetEventListHead() { return m_EventList; }
    const ScriptingGCHandle& GetScriptingHandle() const { return m_ScriptingHandle; }
    bool HasCachedScriptingObject() const { return m_ScriptingHandle.HasHandle(); }
    // The wrapper: the cached target of a strong handle, else resolved through the handle.
    ScriptingObjectPtr GetCachedScriptingObject() const { return m_ScriptingHandle.Resolve(); }

    // Object's own record and factory (abstract: produces nothing).
    static RTTI s_TypeRecord;
    static const RTTI* GetTypeStatic() { return &s_TypeRecord; }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode);
    static void RegisterWith(ClassRegistry& registry, const char* module);

    // ---- instance ids and the registry ----

    // Stores a fresh run-time id and the type index and registers the object (under the
    // registry lock, or without it). Returns obj. An exhausted id counter is reported and the
    // object is left without an id and unregistered.
    static Object* AllocateAndAssignInstanceID(Object* obj);
    static Object* AllocateAndAssignInstanceIDNoLock(Object* obj);
    // Registers an object that already carries its id (and type index) under the lock; the
    // NoLock form first rewrites the type index from GetType. False when the id is missing or
    // already another object's (logged): the object stays unregistered and the caller, which
    // made it, frees it.
    static bool RegisterInstanceID(Object* obj);
    static bool RegisterInstanceIDNoLock(Object* obj);

    // Creates an object of type with the factory, assigns or stores its id and registers it as
    // registrationMode says. Null when type has no factory, the factory fails, no id could be had,
    // or the object is not of castType (that object is reset and destroyed).
    static Object* CreateObjectOfType(const RTTI* castType, const RTTI* type, InstanceID id, MemLabelId label,
                                      ObjectCreationMode registrationMode);

    // The live object of an id without locking or loading; null when not registered.
    static Object* IDToPointer(InstanceID id);
    // The same under the registry lock.
    static Object* IDToPointerThreadSafe(InstanceID id);

protected:
    // Label word: label, hide flags, persistent bit, runtime type index.
    void SetLabelWord(uint32_t word) { m_LabelWord = word; }

public:
    // The shared first half of every delete path, on the main thread: fires event 2 and releases
    // the event list, erases the object from the id map and its type set, runs MainThreadCleanup,
    // clears the id and drops the script wrapper. Destruction and freeing may follow elsewhere.
    static void DetachForDeletion(Object* obj);

private:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    InstanceID m_InstanceID;
    uint32_t m_LabelWord;
    ObjectEventEntry* m_EventList;
    ScriptingGCHandle m_ScriptingHandle;

    friend struct ObjectLayoutCheck;
};

// ---- the object registry ----

// The registry lock: a recursive mutex guarding insertion and erasure in the id map and the
// per-class sets and the whole of DestroySingleObject. Lookups do not take it.
void LockObjectRegistry();
void UnlockObjectRegistry();

class ObjectRegistryAutoLock
{
public:
    ObjectRegistryAutoLock() { LockObjectRegistry(); }
    ~ObjectRegistryAutoLock() { UnlockObjectRegistry(); }
    ObjectRegistryAutoLock(const ObjectRegistryAutoLock&) = delete;
    ObjectRegistryAutoLock& operator=(const ObjectRegistryAutoLock&) = delete;
};

// The id map: instance id -> Object*, label "BaseObject", 262,144 buckets from start-up.
typedef IntHashMap<Object*> ObjectIDMapType;
class ObjectIDMap
{
public:
    typedef ObjectIDMapType::iterator iterator;
    // The bucket of the id, or End(). No lock.
    static iterator Find(InstanceID id);
    static iterator End();
    static size_t Size();
    // The map itself (for the persistent manager and tests); holds nothing before start-up.
    static ObjectIDMapType& Get();
};

// The set of registered objects whose class has exactly that runtime type index (label
// "HashMap"); an empty set for an index outside the table.
typedef PointerHashSet<Object*> ObjectTypeSet;
const ObjectTypeSet& GetObjectTypeSet(uint32_t runtimeTypeIndex);

// Atomically advances the 64-bit run-time id counter by -2 and returns the new value: -12, -14,
// ... Returns 0, after reporting it, once the ids no longer fit in 32 bits.
InstanceID TakeRuntimeInstanceID();
// Sets the counter so that the next id is value - 2. Only for tests of id exhaustion, which run
// in their own process.
void SetRuntimeInstanceIDCounterForTesting(int64_t value);

// ---- destruction ----

// The persistent manager installs its ForgetPersistentObject (id, record destroyed) here when it
// is created (and null when it goes); destruction of persistent objects calls it.
void SetForgetPersistentObjectFunction(void (*function)(InstanceID id, bool recordDestroyed));

// Forgets a persistent object at the persistent manager, then under the lock unregisters and
// cleans it up, runs its destructor and frees its memory. Null does nothing.
void DestroySingleObject(Object* obj);
// With unpersist set first forgets the id at the persistent manager; then deletes the object the
// id names, if any (an id naming nothing has no further effect).
void DestroyObjectByInstanceID(InstanceID id, bool unpersist);
// Unregister and clean up, destruct and free; with and without the lock. Null does nothing.
void DeleteObjectLocked(Object* obj);
// The unload path's name for the locked delete.
inline void UnloadObjectInstance(Object* obj) { DeleteObjectLocked(obj); }
void DeleteObjectNoLock(Object* obj);
// Destruct and free without unregistering (objects that were never registered).
void DeleteObjectMemoryOnly(Object* obj);

// ---- queries ----

// Appends every registered object of type or a class derived from it: classes in runtime type
// index order, objects in bucket order; sorted by instance id when asked. No lock.
void FindObjectsOfType(const RTTI* type, dynamic_array<Object*>& out, bool sorted = false);
void FindInstanceIDsOfType(const RTTI* type, dynamic_array<InstanceID>& out, bool sorted = false);
// The live object of an id. With lockFlag clear through a persistent reference's dereference
// (which may load it); with lockFlag set under the registry lock, else an object whose read has
// completed but which is not integrated yet; never starts a load then.
Object* LookupObjectByInstanceID(InstanceID id, bool lockFlag);
// True when the id names a live object, else whether the persistent manager can load it.
bool InstanceIDExistsOrLoadable(InstanceID id);
// Sets each of count ids to 0 when it already names a registered object.
void ClearResidentInstanceIDs(InstanceID* ids, int count);

// ---- creation mode ----

int GetObjectCreationMode();
// Replaces the mode; returns the previous value.
int SetObjectCreationMode(int newValue);

// Work that makes objects under another creation mode (callbacks that must not destroy at once,
// for one): the mode is set for the scope's life and the saved one comes back at its end.
class ObjectCreationModeScope
{
public:
    explicit ObjectCreationModeScope(int mode) : m_SavedMode(SetObjectCreationMode(mode)) {}
    ~ObjectCreationModeScope() { SetObjectCreationMode(m_SavedMode); }
    ObjectCreationModeScope(const ObjectCreationModeScope&) = delete;
    ObjectCreationModeScope& operator=(const ObjectCreationModeScope&) = delete;

private:
    int m_SavedMode;
};

// ---- start-up and shut-down of the registry ----

// The program's class registry (ClassRegistry.h); it exists from the first use.
ClassRegistry& GetClassRegistry();

// Creates the registry (idempotent): the class registry, the id map at 262,144 buckets, the 1024
// empty type sets, the registry lock, and registers Object. A static-initialisation node runs it
// at start-up; anything that registers an object before that creates it on first use.
void InitializeObjectRegistry();
// Frees the id map, the type sets and the class registry.
void CleanupObjectRegistry();
bool IsObjectRegistryInitialized();

// ---- class declaration ----

// A class's factory: abstract classes produce nothing.
template<class T, bool kAbstract>
struct ObjectFactory
{
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = MallocWithLabel(sizeof(T), alignof(T) > (size_t)kDefaultMemoryAlignment ? alignof(T) : (size_t)kDefaultMemoryAlignment,
                                       label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        return new (memory) T(label, mode);
    }
};

template<class T>
struct ObjectFactory<T, true>
{
    static Object* Produce(MemLabelId, ObjectCreationMode) { return nullptr; }
};

namespace class_registration_detail
{
    template<class T>
    using Callback = ClassRegistrationRecord::CallbackFunction*;

    // A static callback the class declares itself (an inherited one does not count).
#define ZOLVA_CLASS_CALLBACK_DETECTOR(Name) \
    template<class T> \
    constexpr ClassRegistrationRecord::CallbackFunction* Find##Name() \
    { \
        if constexpr (requires { &T::Name; }) \
        { \
            if constexpr (!std::is_void_v<typename T::Super>) \
            { \
                if constexpr (requires { &T::Super::Name; }) \
                    if (&T::Name == &T::Super::Name) \
                        return nullptr; \
            } \
            return &T::Name; \
        } \
        else \
            return nullptr; \
    }
    ZOLVA_CLASS_CALLBACK_DETECTOR(InitializeClass)
    ZOLVA_CLASS_CALLBACK_DETECTOR(PostInitializeClass)
    ZOLVA_CLASS_CALLBACK_DETECTOR(CleanupClass)
#undef ZOLVA_CLASS_CALLBACK_DETECTOR

    // Attributes: static const ClassAttributeEntry* GetClassAttributes(uint64_t& count), declared
    // by the class itself.
    template<class T>
    inline const ClassAttributeEntry* FindAttributes(uint64_t& count)
    {
        count = 0;
        if constexpr (requires(uint64_t& c) { T::GetClassAttributes(c); })
        {
            if constexpr (!std::is_void_v<typename T::Super>)
            {
                if constexpr (requires(uint64_t& c) { T::Super::GetClassAttributes(c); })
                    if (&T::GetClassAttributes == &T::Super::GetClassAttributes)
                        return nullptr;
            }
            return T::GetClassAttributes(count);
        }
        return nullptr;
    }

    template<class T>
    inline const RTTI* BaseRecord()
    {
        if constexpr (std::is_void_v<typename T::Super>)
            return nullptr;
        else
            return T::Super::GetTypeStatic();
    }

    // ClassRegistry::RegisterClass, out of line so that class headers need not see the registry.
    void SubmitClassRegistration(ClassRegistry& registry, const ClassRegistrationRecord& record);

    template<class T>
    void RegisterClassWithRegistry(ClassRegistry& registry, const char* className, const char* classNamespace,
                                   const char* module, int32_t classID, uint32_t flags, RTTI* storage)
    {
        ClassRegistrationRecord record = {};
        record.rtti = RTTI ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
        record.rtti.base = BaseRecord<T>();
        record.rtti.factory = &T::Produce;
        record.rtti.className = className;
        record.rtti.classNamespace = classNamespace;
        record.rtti.module = module;
        record.rtti.classID = classID;
        record.rtti.size = (int32_t)sizeof(T);
        record.rtti.isAbstract = (flags & kClassAbstract) != 0;
        record.rtti.isSealed = (flags & kClassSealed) != 0;
        record.rtti.isEditorOnly = (flags & kClassEditorOnly) != 0;
        record.rtti.isExcluded = (flags & kClassExcluded) != 0;
        record.rtti.attributes = FindAttributes<T>(record.rtti.attributeCount);
        record.storage = storage;
        record.initialize = FindInitializeClass<T>();
        record.postInitialize = FindPostInitializeClass<T>();
        record.cleanup = FindCleanupClass<T>();
        SubmitClassRegistration(registry, record);
    }
}

// Inside the class body: the type record, the factory and GetType.
#define ZOLVA_DECLARE_CLASS(ClassName, BaseName) \
public: \
    typedef BaseName Super; \
    typedef ClassName ThisType; \
    static RTTI s_TypeRecord; \
    static const RTTI* GetTypeStatic() { return &s_TypeRecord; } \
    const RTTI* GetType() const override { return &s_TypeRecord; } \
    static Object* Produce(MemLabelId label, ObjectCreationMode mode); \
    static void RegisterWith(ClassRegistry& registry, const char* module); \
private:

#define ZOLVA_IMPLEMENT_CLASS_INTERNAL(QualifiedName, ClassName, NamespaceText, ClassID, Flags) \
    RTTI QualifiedName::s_TypeRecord = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER; \
    Object* QualifiedName::Produce(MemLabelId label, ObjectCreationMode mode) \
    { \
        return ObjectFactory<QualifiedName, ((Flags) & kClassAbstract) != 0>::Produce(label, mode); \
    } \
    void QualifiedName::RegisterWith(ClassRegistry& registry, const char* module) \
    { \
        class_registration_detail::RegisterClassWithRegistry<QualifiedName>(registry, #ClassName, NamespaceText, module, \
                                                                            (ClassID), (Flags), &s_TypeRecord); \
    } \
    void RegisterClass_##ClassName(const char* module) { QualifiedName::RegisterWith(GetClassRegistry(), module); }

// In the class's .cpp, at global scope: the record's storage, the factory and the registration
// function RegisterClass_<ClassName>(module) that the registration list calls.
#define ZOLVA_IMPLEMENT_CLASS(ClassName, ClassID, Flags) \
    ZOLVA_IMPLEMENT_CLASS_INTERNAL(ClassName, ClassName, "", ClassID, Flags)
// The same for a class inside a C++ namespace, registered with that namespace's name.
#define ZOLVA_IMPLEMENT_CLASS_NS(Namespace, ClassName, ClassID, Flags) \
    ZOLVA_IMPLEMENT_CLASS_INTERNAL(Namespace::ClassName, ClassName, #Namespace, ClassID, Flags)
// A C++ namespace that differs from the registered one.
#define ZOLVA_IMPLEMENT_CLASS_NS_AS(Namespace, ClassName, NamespaceText, ClassID, Flags) \
    ZOLVA_IMPLEMENT_CLASS_INTERNAL(Namespace::ClassName, ClassName, NamespaceText, ClassID, Flags)

// The type record of a class.
template<class T>
inline const RTTI* TypeOf() { return T::GetTypeStatic(); }

// The object's type if it is-a T, else null.
template<class T>
inline T* dynamic_zolva_cast(Object* obj)
{
    return obj != nullptr && obj->Is<T>() ? static_cast<T*>(obj) : nullptr;
}
template<class T>
inline const T* dynamic_zolva_cast(const Object* obj)
{
    return obj != nullptr && obj->Is<T>() ? static_cast<const T*>(obj) : nullptr;
}

// Creates a registered object of class T with a fresh run-time id.
template<class T>
inline T* CreateObjectFromCode(MemLabelId label = kMemBaseObject, ObjectCreationMode mode = kCreateObjectDefault)
{
    return static_cast<T*>(Object::CreateObjectOfType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, label, mode));
}
