#pragma once

// The controller constant: the layers of a playing animator controller (each names the state
// machine it runs and how it is blended), its state machines, its parameter layout and default
// values. Also the animation set (the clips a controller's playables may play, with their value
// bindings) and the one-block clone of a controller's run-time memory.

#include "Runtime/Animation/Movara/HumanPoseOperations.h"
#include "Runtime/Animation/Movara/OffsetPtr.h"
#include "Runtime/Animation/Movara/ValueArray.h"
#include "Runtime/Animation/MovaraAllocator.h"

#include <cstddef>
#include <cstdint>

class AnimationClip;

namespace movara
{
namespace animation
{
    struct StateMachineConstant;
    struct ValueArrayConstant;
    struct ControllerMemory;

    // A transform mask of a layer: per path hash, the weight a layer gives it (0 = masked out).
    struct SkeletonMaskElement
    {
        std::uint32_t m_PathHash = 0;
        float m_Weight = 0.0f;
    };
    struct SkeletonMask
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_Count = 0;
        OffsetPtr<SkeletonMaskElement> m_Data;
    };

    enum LayerBlendingMode : std::uint32_t
    {
        kLayerBlendingOverride = 0,
        kLayerBlendingAdditive = 1,
    };

    struct LayerConstant
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_StateMachineIndex = 0;
        std::uint32_t m_StateMachineSynchronizedLayerIndex = 0;
        HumanPoseMask m_BodyMask;
        OffsetPtr<SkeletonMask> m_SkeletonMask;
        std::uint32_t m_Binding = 0;
        std::uint32_t m_LayerBlendingMode = kLayerBlendingOverride;   // 1 additive, else override
        float m_DefaultWeight = 0.0f;
        bool m_IKPass = true;
        bool m_SyncedLayerAffectsTiming = false;

        bool IsAdditive() const { return m_LayerBlendingMode == kLayerBlendingAdditive; }
    };

    struct ControllerConstant
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_LayerCount = 0;
        OffsetPtr<OffsetPtr<LayerConstant> > m_LayerArray;
        std::uint32_t m_StateMachineCount = 0;
        OffsetPtr<OffsetPtr<StateMachineConstant> > m_StateMachineArray;
        OffsetPtr<ValueArrayConstant> m_Values;
        OffsetPtr<ValueArray> m_DefaultValues;
    };

    // The two pointer arrays are copied (a null entry stays null); layers, state machines,
    // layout and defaults stay the caller's. Null when a count is given without its array.
    ControllerConstant* CreateControllerConstant(std::uint32_t layerCount, LayerConstant* const* layers, std::uint32_t stateMachineCount,
        StateMachineConstant* const* stateMachines, ValueArrayConstant* values, ValueArray* defaultValues, memory::RuntimeBaseAllocator& allocator);
    void DestroyControllerConstant(ControllerConstant* controller, memory::RuntimeBaseAllocator& allocator);

    LayerConstant* CreateLayerConstant(std::uint32_t stateMachineIndex, std::uint32_t synchronizedLayerIndex, memory::RuntimeBaseAllocator& allocator);
    void DestroyLayerConstant(LayerConstant* layer, memory::RuntimeBaseAllocator& allocator);

    // Layer i of the controller, null when i is out of range or the slot is empty; the same for
    // state machines.
    const LayerConstant* GetControllerLayer(const ControllerConstant& controller, std::uint32_t layerIndex);
    const StateMachineConstant* GetControllerStateMachine(const ControllerConstant& controller, std::uint32_t stateMachineIndex);

    // Whether every layer exists and names a state machine of the controller and one of its
    // synchronized layers, and every state machine is valid (IsStateMachineConstantValid). The
    // first fault is logged.
    bool IsControllerConstantValid(const ControllerConstant& controller);

    struct AnimationSetClip
    {
        ::AnimationClip* m_Clip = nullptr;
        // The leading curves of the clip that evaluation computes.
        std::uint64_t m_TotalUsedOptimizedCurveCount = 0;
        // Eight index maps owned by the set, then the clip's object-reference table.
        ClipValueBinding m_Bindings;
        // Two values of the clip the set's builder copies (0 for a clip without a constant).
        float m_ClipValues[2] = { 0.0f, 0.0f };
    };

    struct AnimationSet
    {
        std::uint32_t m_ClipCount = 0;
        AnimationSetClip* m_ClipConstArray = nullptr;
        ValueArrayConstant* m_DynamicFullValuesConstant = nullptr;
        std::int32_t m_GravityWeightIndex = -1;
        std::int32_t m_SecondIndex = -1;
        std::uint8_t m_Flags = 0;
    };

    AnimationSet* CreateAnimationSet(std::uint32_t clipCount, memory::RuntimeBaseAllocator& allocator);
    // Null-safe: the entries' index maps, the entries, the layout, the record.
    void DestroyAnimationSet(AnimationSet* set, memory::RuntimeBaseAllocator& allocator);

    // The memory written as one relocatable block (alignment 16); size receives its byte size.
    // Null (size 0) when the block cannot be had.
    ControllerMemory* CloneControllerMemory(const ControllerMemory& controllerMemory, memory::RuntimeBaseAllocator& allocator, std::uint32_t& size);
} // namespace animation
} // namespace movara
