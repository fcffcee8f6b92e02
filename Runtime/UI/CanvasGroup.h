#pragma once

// UI::CanvasGroup: fades, disables and hides from raycasts a whole subtree of UI elements. It
// stores its settings, keeps alpha in [0, 1] and tells its subtree ("OnCanvasGroupChanged")
// whenever the group result may have changed; the canvas and its renderers ask it for the alpha
// inherited along the transform chain.

#include "Runtime/GameCode/Behaviour.h"

class Transform;

namespace UI
{
class CanvasGroup : public Behaviour
{
    ZOLVA_DECLARE_CLASS(CanvasGroup, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    CanvasGroup(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override { NotifyChanged(); }
    void RemoveFromManager() override { NotifyChanged(); }

    float GetAlpha() const { return m_Alpha; }
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool ignore) { m_IgnoreParentGroups = ignore; }

    // The value is compared before clamping: 1.5 on a group at 1 stores 1 and still notifies.
    void SetAlpha(float value);
    void SetInteractable(bool value);
    void SetBlocksRaycasts(bool value);

    // "OnCanvasGroupChanged" to the whole transform hierarchy, when the game object is active.
    void NotifyChanged();

    // Product of the alphas of the enabled groups (the first group of each game object) from
    // 'from' up to, not including, 'limit' (the top when null), times outer; a group that
    // ignores its parents ends the walk and outer is not applied.
    static float GetInheritedAlpha(Transform* from, Transform* limit, float outer);

private:
    void OnTransformHierarchyMessage();

    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};
}
