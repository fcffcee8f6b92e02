/*
 * Walks an object's fields through their SerializeTraits until it reaches instance ids, which
 * TransferInstanceID hands to the functor with the meta flags then in force. Types that cannot
 * hold references are dropped at compile time by Transfer and TransferSTLStyleArray. Transfer
 * pushes a field's flags before descending and pops them afterwards, so the functor sees the flags
 * of the enclosing fields combined.
 */
#pragma once

// Visits every object reference of an object and passes its instance id through a
// GenerateIDFunctor, optionally storing the result back. Fields that cannot hold references are
// not walked at all.

#include "Runtime/Serialization/TransferBase.h"

// Receives an id and returns the one to put in its place; the result is used only when the
// transfer writes back.
class GenerateIDFunctor
{
public:
    virtual int32_t GenerateID(int32_t oldInstanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() {}
};

class PPtrRemapTransfer : public TransferBase
{
public:
    PPtrRemapTransfer(uint32_t flags, GenerateIDFunctor* functor, bool writeBack, void* userData = nullptr);

    bool IsRemapPPtrTransfer() const { return true; }

    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    bool IsWriteBack() const { return m_WriteBack; }
    uint32_t GetCurrentMetaFlags() const { return m_CurrentMetaFlags; }
    // Depth of the meta-flag stack (1 when no field is open).
    size_t GetMetaFlagDepth() const { return m_MetaFlags.size(); }

    void PushMetaFlag(uint32_t flags)
    {
        // Flags add up on the way down: inside a field with 0x40, a child with 0x1 runs under
        // 0x41.
        m_CurrentMetaFlags |= flags;
        m_MetaFlags.push_back(m_CurrentMetaFlags);
    }
    void PopMetaFlag()
    {
        // The bottom entry must stay, since back() needs an element; each pop therefore needs its
        // own push.
        m_MetaFlags.pop_back();
        m_CurrentMetaFlags = m_MetaFlags.back();
    }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (SerializeTraits<T>::MightContainPPtr())
        {
            // A field without flags skips the stack and runs under its parent's. Both tests read
            // the same unchanged argument, so push and pop stay paired.
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            {
                DeclaredVersionScope scope(*this);
                SerializeTraits<T>::Transfer(data, *this);
            }
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = 0) { Transfer(data, name, metaFlags); }

    template<class T>
    void TransferBasicData(T&) {}

    template<class C>
    void TransferSTLStyleArray(C& container, uint32_t metaFlags)
    {
        typedef ArrayAdapter<C> Adapter;
        typedef typename Adapter::ElementType Element;
        if constexpr (SerializeTraits<Element>::MightContainPPtr())
        {
            size_t size = Adapter::Size(container);
            Element* elements = Adapter::Data(container);
            // Elements bring no flags of their own and run under those already in force.
            for (size_t i = 0; i < size; ++i)
                Transfer(elements[i], "data");
        }
    }

    template<class T>
    void TransferObjectRoot(T& object, const char* className) { object.Transfer(*this); }

    // Alignment and raw bytes carry no references, so these do nothing.
    void Align() {}
    void TransferTypeless(dynamic_array<uint8_t>&, const char*, uint32_t = 0) {}
    void TransferTypelessSize(uint32_t&, const char*, uint32_t = 0) {}
    void TransferTypelessData(uint32_t, void*) {}

    // GenerateID (id, current meta flags); the result replaces the id when write-back is on.
    void TransferInstanceID(int32_t& instanceID)
    {
        int32_t newID = m_Functor->GenerateID(instanceID, m_CurrentMetaFlags);
        if (m_WriteBack)
            instanceID = newID;
    }
    // A reference counts as one instance id here; no file id or path id is formed.
    void TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags = kTransferMetaReferenceFields) { TransferInstanceID(instanceID); }

private:
    GenerateIDFunctor* m_Functor;
    dynamic_array<uint32_t> m_MetaFlags;
    uint32_t m_CurrentMetaFlags;
    bool m_WriteBack;
};
