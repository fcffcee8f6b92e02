/*
 * Links a component to its game object and passes name and message calls on to it through
 * m_GameObject, which is null while detached. CheckConsistency repairs a link that the game object
 * does not know of, and Transfer reads and writes the link as an object reference. Calls on a
 * detached component fall back to the class name or do nothing.
 */
#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"

ZOLVA_IMPLEMENT_CLASS_NS(Zolva, Component, 2, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(Zolva::Component)

namespace Zolva
{
const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetType()->className;
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    // An index of -1 means the game object's list lacks this component; a detached component, or
    // one already listed at index 0 or above, needs no repair.
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) != -1)
        return;
    LogStringFormat(__FILE__, __LINE__, kLogModeError, m_GameObject->GetInstanceID(),
                    "CheckConsistency: GameObject does not reference component %s. Fixing.", GetType()->className);
    m_GameObject->AddComponentInternal(this);
}

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Cloning links the copy to its game object when it is added there.
    if (transfer.GetFlags() & kTransferFlagCloneWrite)
        return;
    ImmediatePtr<GameObject> gameObject(m_GameObject);
    transfer.Transfer(gameObject, "m_GameObject", kTransferMetaStrongReference | 1);
    // Only a transfer that delivers data may change the link. One that has IsWriteBack is asked
    // through it, the others through IsReading.
    bool storeBack = transfer.IsReading();
    if constexpr (requires { transfer.IsWriteBack(); })
        storeBack = transfer.IsWriteBack();
    if (storeBack)
        m_GameObject = gameObject.Get();
}

void Component::SetEnabled(bool)
{
    LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, GetInstanceID(),
                    "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.",
                    GetType()->className);
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageAny(message, data);
}

void Component::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageAny(message, data);
}
}

INSTANTIATE_TEMPLATE_TRANSFER(Zolva::Component)
