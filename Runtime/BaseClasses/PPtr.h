#pragma once

// Persistent references. In memory a PPtr<T> holds the target's instance id; in a serialized file
// it is stored as the pair (m_FileID, m_PathID) local to that file, under a type-tree node named
// "PPtr<" + class name + ">". Dereferencing gives the live object and loads it from its file when
// it is not in memory yet.
//
// ImmediatePtr<T> is the variant that keeps a resolved pointer (a component's game object, the
// entries of a game object's component list): it is stored exactly like a PPtr, and on reading
// the id is resolved at once; a target of another class reads as null.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialization/PersistentManagerTypes.h"
#include "Runtime/Serialization/TransferForward.h"

#include <atomic>
#include <type_traits>

// ---- free functions ----

// The live object of the id, loading it when needed; no class check. Id 0 gives null.
Object* PPtrDereference(InstanceID id);
// Null for ids <= 0 (run-time objects are never on disk); otherwise the persistent manager's
// on-demand load.
Object* LoadObjectByInstanceID(InstanceID id);
// On the loading thread: the object in memory or pending, produced unread when needed (never
// read). Elsewhere: PPtrDereference.
Object* DereferenceForReading(InstanceID id, bool loadingThread);
// Translations through the persistent manager; without one they give {0, 0} and 0.
void InstanceIDToLocalObjectIdentifier(InstanceID id, LocalObjectIdentifier& out);
void LocalObjectIdentifierToInstanceID(const LocalObjectIdentifier& identifier, InstanceID& out);

// "PPtr<" + the class's name + ">", kept for the life of the process.
const char* GetPPtrTypeString(const RTTI& type);

namespace pptr_detail
{
    template<class T>
    const char* TypeString()
    {
        static std::atomic<const char*> s_Cached{ nullptr };
        const char* cached = s_Cached.load(std::memory_order_acquire);
        if (cached != nullptr)
            return cached;
        const RTTI* type = T::GetTypeStatic();
        const char* text = GetPPtrTypeString(*type);
        // Before the class registered its name is not final; do not keep that text.
        if (type->runtimeTypeIndex != RTTI::kUndefinedRuntimeTypeIndex)
            s_Cached.store(text, std::memory_order_release);
        return text;
    }

    // The pointer-holding reference's transfer, shared by every class.
    void ResolveImmediate(InstanceID id, bool fromFile, bool loadingThread, const RTTI& type, Object*& pointer);
    void RemapImmediate(InstanceID newID, const RTTI& type, Object*& pointer);
}

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(kInstanceIDNone) {}
    explicit PPtr(InstanceID id) : m_InstanceID(id) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : kInstanceIDNone) {}

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID id) { m_InstanceID = id; }
    bool IsNull() const { return m_InstanceID == kInstanceIDNone; }

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
        return *this;
    }

    // The target without a class check, loading it when needed.
    static Object* Dereference(InstanceID id) { return PPtrDereference(id); }
    Object* DereferenceObject() const { return PPtrDereference(m_InstanceID); }
    // The target when it is a T, else null.
    T* Get() const
    {
        Object* object = PPtrDereference(m_InstanceID);
        return object != nullptr && object->IsDerivedFrom(*T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

    // ---- transfer ----
    static const char* GetTypeString() { return pptr_detail::TypeString<T>(); }
    static constexpr bool MightContainPPtr() { return true; }
    // A stored reference to another class is still read member-wise.
    static constexpr bool AllowTypeNameConversion() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferPPtrFields(m_InstanceID, kTransferMetaReferenceFields); }

private:
    InstanceID m_InstanceID;
};

template<class T>
class ImmediatePtr
{
public:
    ImmediatePtr() : m_Target(nullptr) {}
    ImmediatePtr(T* target) : m_Target(target) {}

    T* Get() const { return m_Target; }
    void Set(T* target) { m_Target = target; }
    operator T*() const { return m_Target; }
    T* operator->() const { return m_Target; }
    InstanceID GetInstanceID() const { return m_Target != nullptr ? m_Target->GetInstanceID() : kInstanceIDNone; }

    static const char* GetTypeString() { return pptr_detail::TypeString<T>(); }
    static constexpr bool MightContainPPtr() { return true; }
    static constexpr bool AllowTypeNameConversion() { return true; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // These references carry meta flags 1 on their two fields.
        InstanceID id = GetInstanceID();
        if constexpr (requires { transfer.IsWriteBack(); })
        {
            transfer.TransferPPtrFields(id, 1);
            if (transfer.IsWriteBack())
            {
                Object* pointer = m_Target;
                pptr_detail::RemapImmediate(id, *T::GetTypeStatic(), pointer);
                m_Target = static_cast<T*>(pointer);
            }
        }
        else
        {
            transfer.TransferPPtrFields(id, 1);
            if (transfer.IsReading())
            {
                // A field the stored tree lacks leaves the id at the current target's.
                Object* pointer = m_Target;
                pptr_detail::ResolveImmediate(id, transfer.NeedsInstanceIDRemapping(), transfer.IsLoadingThread(),
                                              *T::GetTypeStatic(), pointer);
                m_Target = static_cast<T*>(pointer);
            }
        }
    }

private:
    T* m_Target;
};
