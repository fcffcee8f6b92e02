#pragma once

// Our concrete animator controller: it stores the small controller form (ControllerForm.h) and
// its clip list, and builds the controller constant the playables run from that form on first
// use. The form is checked whole before any constant is built; a form that fails is logged once
// per load and the controller answers no constant, which the playables treat as "not valid".

#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class AnimationClip;
struct AnimationSetBindings;
namespace movara
{
namespace animation
{
    struct BlendTreeConstant;
    struct ValueArray;
}
}

class AnimatorStateController : public RuntimeAnimatorController
{
    ZOLVA_DECLARE_CLASS(AnimatorStateController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimatorStateController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorStateController() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const movara::animation::ControllerConstant* GetControllerConstant(bool forceBuild) override;
    const AnimationSetBindings* GetAnimationSetBindings() override;
    dynamic_array<InstanceID> GetAnimationClips() const override;
    core::string GetStringFromID(std::uint32_t id) const override;
    dynamic_array<InstanceID> GetBehaviours() const override;
    dynamic_array<InstanceID> FindBehaviours(std::uint32_t stateKey, std::int32_t layerIndex) const override;
    bool IsControllerThreadSafe() const override { return true; }
    dynamic_array<InstanceID> CollectMotionIds() const override;

    // The stored form and the clips its leaves name (leaf clip i is entry i). Setting either
    // drops what was built and tells the users.
    void SetForm(const std::vector<std::uint8_t>& bytes);
    const dynamic_array<std::uint8_t>& GetForm() const { return m_Form; }
    void SetAnimationClips(const dynamic_array<PPtr<AnimationClip> >& clips);
    const dynamic_array<PPtr<AnimationClip> >& GetClipReferences() const { return m_AnimationClips; }

    // The checked form, after a successful GetControllerConstant.
    const controllerform::Form& GetCheckedForm() const { return m_Checked; }

private:
    void ReleaseBuilt();
    bool BuildConstant();
    movara::animation::BlendTreeConstant* BuildTree(const controllerform::State& state);

    dynamic_array<std::uint8_t> m_Form;
    dynamic_array<PPtr<AnimationClip> > m_AnimationClips;

    controllerform::Form m_Checked;
    movara::memory::ChainedAllocator m_Constants;
    movara::memory::HeapAllocator m_Heap;
    movara::animation::ControllerConstant* m_Constant = nullptr;
    movara::animation::ValueArray* m_DefaultValues = nullptr;
    AnimationSetBindings* m_SetBindings = nullptr;
    // The form failed: do not read it again until it changes.
    bool m_FormFailed = false;
    std::map<std::uint32_t, std::string> m_Names;
};

void RegisterAnimatorStateControllerClass(const char* module);
