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
    // Behaviours run script code from the state machines' update: such a controller stays on the
    // main thread.
    bool IsControllerThreadSafe() const override { return m_BehaviourObjects.empty(); }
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
    // The behaviour objects of one state or machine (by key and layer); references that do not
    // name a loaded state-machine behaviour class are logged and skipped.
    void BuildBehaviours(const std::vector<controllerform::BehaviourReference>& references, std::uint32_t key, std::int32_t layer);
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
    // One behaviour object per resolved reference, in form order (states, then machines, of each
    // layer); the map gives each (key, layer) its objects.
    dynamic_array<InstanceID> m_BehaviourObjects;
    std::map<std::pair<std::uint32_t, std::int32_t>, std::vector<InstanceID> > m_BehaviourMap;
};

void RegisterAnimatorStateControllerClass(const char* module);
