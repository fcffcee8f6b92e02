#pragma once

// Zolva::Component (registered as "Component" in the namespace "Zolva"): the base of everything
// that can be attached to a GameObject. It holds the back reference to its game object, forwards
// its name and its messages there, and adds the component operations (slots 22-28).

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Serialization/TransferForward.h"

class GameObject;
class MessageIdentifier;
struct MessageData;

namespace Zolva
{
class Component : public EditorExtension
{
    ZOLVA_DECLARE_CLASS(Component, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    Component(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr) {}

    GameObject* GetGameObject() const { return m_GameObject; }
    // Low-level link used by the game object's list operations.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

    // The game object's name when attached, otherwise the class name.
    const char* GetName() const override;
    // Renames the game object when attached.
    void SetName(const char* name) override;
    // A component read from a file whose game object does not list it is appended there and
    // attached, with an error.
    void CheckConsistency() override;

    // Slot 22: the tracked messages this component implements (bit = message id).
    virtual uint32_t GetSupportedMessages() { return 0; }
    // Slot 23: told the game object's new combined mask.
    virtual void SupportedMessagesDidChange(uint32_t mask) {}
    // Slot 24: the game object is about to be destroyed.
    virtual void GameObjectWillBeDestroyed() {}
    // Slot 25: the game object stopped being active in the hierarchy.
    virtual void Deactivate(int deactivateMode) {}
    // Slots 26-28: enabled state; components without one only warn on SetEnabled.
    virtual bool HasEnabledState() const { return false; }
    virtual bool GetEnabled() const { return true; }
    virtual void SetEnabled(bool enabled);

    // Forwards to the game object; nothing while detached.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message);

protected:
    GameObject* m_GameObject;
};
}
