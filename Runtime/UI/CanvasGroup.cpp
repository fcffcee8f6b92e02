/*
 * Holds the alpha and input flags that a game object applies to its UI subtree, and broadcasts a
 * message when they change. The setters, the transform messages and loading all end in
 * NotifyChanged, which sends only while the game object is active. No inherited result is cached
 * here: GetInheritedAlpha walks the parent chain afresh on each call and multiplies in the groups
 * it meets.
 */
#include "Runtime/UI/CanvasGroup.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/UIStructs.h"

ZOLVA_IMPLEMENT_CLASS_NS(UI, CanvasGroup, 225, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(UI::CanvasGroup)

namespace UI
{
CanvasGroup::CanvasGroup(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
    m_Enabled = 1;
}

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}

void CanvasGroup::InitializeClass()
{
    REGISTER_MESSAGE_VOID(CanvasGroup, kOnTransformParentChanged, OnTransformHierarchyMessage);
    REGISTER_MESSAGE_VOID(CanvasGroup, kOnTransformChildrenChanged, OnTransformHierarchyMessage);
}

void CanvasGroup::OnTransformHierarchyMessage()
{
    if (GetEnabled())
        NotifyChanged();
}

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The message is skipped only when bits 1 and 4 are both set: mode 5 stays silent, while 0, 1
    // and 4 notify. Unlike the setters, this path does not test GetEnabled.
    if ((mode & 1) == 0 || (mode & 4) == 0)
        NotifyChanged();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // A NaN alpha fails both comparisons and is left as it is.
    if (m_Alpha < 0.0f)
        m_Alpha = 0.0f;
    else if (m_Alpha > 1.0f)
        m_Alpha = 1.0f;
}

void CanvasGroup::SetAlpha(float value)
{
    if (value == m_Alpha)
        return;
    // NaN passes both tests and is stored as NaN.
    m_Alpha = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    if (GetEnabled())
        NotifyChanged();
}

void CanvasGroup::SetInteractable(bool value)
{
    if (value == m_Interactable)
        return;
    m_Interactable = value;
    if (GetEnabled())
        NotifyChanged();
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    if (GetEnabled())
        NotifyChanged();
}

void CanvasGroup::NotifyChanged()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    if (Transform* transform = UIGetTransform(gameObject))
        SendMessageToTransformHierarchy(*transform, kOnCanvasGroupChanged);
}

// For example, alpha 0.5 on 'from' under a parent at 0.8 with outer 0.5 gives 0.2; if the lower
// group ignores its parents, the result is 0.5.
float CanvasGroup::GetInheritedAlpha(Transform* from, Transform* limit, float outer)
{
    float alpha = 1.0f;
    for (Transform* t = from; t != nullptr && t != limit; t = t->GetParent())
    {
        GameObject* gameObject = t->GetGameObject();
        CanvasGroup* group = gameObject != nullptr ? gameObject->QueryComponent<CanvasGroup>() : nullptr;
        // A disabled group is passed over whole, so its ignore-parents flag does not end the walk
        // either.
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->m_Alpha;
        if (group->m_IgnoreParentGroups)
            return alpha;
    }
    return alpha * outer;
}
}
