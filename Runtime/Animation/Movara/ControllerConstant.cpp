/*
 * Builds, looks up, checks and frees controller constants and animation sets, and copies a
 * controller's memory into one block. The create functions take raw memory from the caller's
 * allocator and construct records in it, so a record goes back through its matching destroy
 * function with the same allocator. A controller constant owns its two pointer arrays and merely
 * refers to the layers and state machines they name. The validity check reaches both through the
 * bounds-checked getters. When memory runs out, creation hands back what it already took, logs an
 * error and returns null.
 */
#include "Runtime/Animation/Movara/ControllerConstant.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <new>

namespace movara
{
namespace animation
{
namespace
{
    // Constructs T in place with its member defaults. The alignment asked for is at least 4, so a
    // T of alignment 1 or 2 still asks for 4 and an 8-aligned T asks for 8. Nothing is logged
    // here; the callers report a null result.
    template<class T>
    T* ControllerConstantNew(memory::RuntimeBaseAllocator& allocator)
    {
        void* block = allocator.Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
        return block != nullptr ? new(block) T() : nullptr;
    }

    // count zeroed offset pointers (null for 0).
    template<class T>
    OffsetPtr<T>* ControllerOffsetArray(std::uint32_t count, memory::RuntimeBaseAllocator& allocator, bool& failed)
    {
        // An empty array is not a failure: null comes back and failed keeps its value, so callers
        // have to judge by the flag and not by the pointer.
        if (count == 0)
            return nullptr;
        // The product is formed in 64 bits, so a large count cannot wrap to a small block that the
        // loop below would then overrun.
        void* block = allocator.Allocate(std::uint64_t(sizeof(OffsetPtr<T>)) * count, 8);
        if (block == nullptr)
        {
            // The flag is raised but never cleared here, which lets one flag gather the outcome of
            // several calls.
            failed = true;
            return nullptr;
        }
        OffsetPtr<T>* array = static_cast<OffsetPtr<T>*>(block);
        for (std::uint32_t i = 0; i < count; ++i)
            new(&array[i]) OffsetPtr<T>();
        return array;
    }

    // Accepts null, so clean-up code can pass whatever it holds, including arrays that were never
    // allocated because their count was 0. No destructor runs.
    void ControllerFree(void* pointer, memory::RuntimeBaseAllocator& allocator)
    {
        if (pointer != nullptr)
            allocator.Deallocate(pointer);
    }
} // namespace

    ControllerConstant* CreateControllerConstant(std::uint32_t layerCount, LayerConstant* const* layers, std::uint32_t stateMachineCount,
        StateMachineConstant* const* stateMachines, ValueArrayConstant* values, ValueArray* defaultValues, memory::RuntimeBaseAllocator& allocator)
    {
        // A null array is accepted together with a count of 0; with any other count the copy loops
        // below would read through null.
        if ((layerCount != 0 && layers == nullptr) || (stateMachineCount != 0 && stateMachines == nullptr))
        {
            ErrorString("Controller constant: a layer or state machine count without its array");
            return nullptr;
        }
        ControllerConstant* controller = ControllerConstantNew<ControllerConstant>(allocator);
        // The three allocations are all attempted before the flag is looked at, so a single branch
        // can undo any mix of successes and failures.
        bool failed = controller == nullptr;
        OffsetPtr<LayerConstant>* layerArray = ControllerOffsetArray<LayerConstant>(layerCount, allocator, failed);
        OffsetPtr<StateMachineConstant>* machineArray = ControllerOffsetArray<StateMachineConstant>(stateMachineCount, allocator, failed);
        if (failed)
        {
            ControllerFree(layerArray, allocator);
            ControllerFree(machineArray, allocator);
            ControllerFree(controller, allocator);
            ErrorString("Out of memory creating a controller constant");
            return nullptr;
        }
        // A null layer or state machine is stored without complaint at this point;
        // IsControllerConstantValid is what reports an empty slot.
        for (std::uint32_t i = 0; i < layerCount; ++i)
            layerArray[i].Set(layers[i]);
        for (std::uint32_t i = 0; i < stateMachineCount; ++i)
            machineArray[i].Set(stateMachines[i]);
        controller->m_LayerCount = layerCount;
        controller->m_LayerArray.Set(layerArray);
        controller->m_StateMachineCount = stateMachineCount;
        controller->m_StateMachineArray.Set(machineArray);
        controller->m_Values.Set(values);
        controller->m_DefaultValues.Set(defaultValues);
        return controller;
    }

    // Layers, state machines, the value layout and the default values are not released here,
    // because the controller does not own them. The two arrays go first, since their addresses are
    // read from the controller record.
    void DestroyControllerConstant(ControllerConstant* controller, memory::RuntimeBaseAllocator& allocator)
    {
        if (controller == nullptr)
            return;
        ControllerFree(controller->m_LayerArray.Get(), allocator);
        ControllerFree(controller->m_StateMachineArray.Get(), allocator);
        ControllerFree(controller, allocator);
    }

    // Both indices are stored unchecked, as the controller they refer to is not known here. The
    // other members keep their defaults: override blending, default weight 0 and the IK pass on.
    LayerConstant* CreateLayerConstant(std::uint32_t stateMachineIndex, std::uint32_t synchronizedLayerIndex, memory::RuntimeBaseAllocator& allocator)
    {
        LayerConstant* layer = ControllerConstantNew<LayerConstant>(allocator);
        if (layer == nullptr)
        {
            ErrorString("Out of memory creating a layer constant");
            return nullptr;
        }
        layer->m_StateMachineIndex = stateMachineIndex;
        layer->m_StateMachineSynchronizedLayerIndex = synchronizedLayerIndex;
        return layer;
    }

    // Releases the record alone; a skeleton mask linked from the layer is not followed.
    void DestroyLayerConstant(LayerConstant* layer, memory::RuntimeBaseAllocator& allocator) { ControllerFree(layer, allocator); }

    const LayerConstant* GetControllerLayer(const ControllerConstant& controller, std::uint32_t layerIndex)
    {
        // The indices are unsigned, so -1 converted to one is a huge number and fails the first
        // test. With 2 layers, indices 0 and 1 go on and 2 gives null. The second test covers a
        // count whose array is null.
        if (layerIndex >= controller.m_LayerCount || controller.m_LayerArray.IsNull())
            return nullptr;
        return controller.m_LayerArray[layerIndex].Get();
    }

    const StateMachineConstant* GetControllerStateMachine(const ControllerConstant& controller, std::uint32_t stateMachineIndex)
    {
        if (stateMachineIndex >= controller.m_StateMachineCount || controller.m_StateMachineArray.IsNull())
            return nullptr;
        return controller.m_StateMachineArray[stateMachineIndex].Get();
    }

    // State machines are checked before layers because the layer loop relies on them: once the
    // first loop has passed, every index below the count yields a machine, so a null machine in
    // the second loop means the layer's index is out of range.
    bool IsControllerConstantValid(const ControllerConstant& controller)
    {
        for (std::uint32_t i = 0; i < controller.m_StateMachineCount; ++i)
        {
            const StateMachineConstant* machine = GetControllerStateMachine(controller, i);
            if (machine == nullptr)
            {
                ErrorString(FormatString("Controller constant: state machine %u is missing", i).c_str());
                return false;
            }
            if (!IsStateMachineConstantValid(*machine))
                return false;
        }
        for (std::uint32_t i = 0; i < controller.m_LayerCount; ++i)
        {
            const LayerConstant* layer = GetControllerLayer(controller, i);
            if (layer == nullptr)
            {
                ErrorString(FormatString("Controller constant: layer %u is missing", i).c_str());
                return false;
            }
            const StateMachineConstant* machine = GetControllerStateMachine(controller, layer->m_StateMachineIndex);
            if (machine == nullptr)
            {
                ErrorString(FormatString("Controller constant: layer %u runs state machine %u of %u", i, layer->m_StateMachineIndex, controller.m_StateMachineCount).c_str());
                return false;
            }
            // With 2 synchronized layers, indices 0 and 1 pass and 2 is refused. A machine with 0
            // of them can serve no layer at all.
            if (layer->m_StateMachineSynchronizedLayerIndex >= machine->m_SynchronizedLayerCount)
            {
                ErrorString(FormatString("Controller constant: layer %u is synchronized layer %u of a state machine with %u", i,
                    layer->m_StateMachineSynchronizedLayerIndex, machine->m_SynchronizedLayerCount).c_str());
                return false;
            }
        }
        return true;
    }

    AnimationSet* CreateAnimationSet(std::uint32_t clipCount, memory::RuntimeBaseAllocator& allocator)
    {
        AnimationSet* set = ControllerConstantNew<AnimationSet>(allocator);
        if (set == nullptr)
        {
            ErrorString("Out of memory creating an animation set");
            return nullptr;
        }
        // A set without clips is valid and keeps a null entry array.
        if (clipCount != 0)
        {
            void* block = allocator.Allocate(std::uint64_t(sizeof(AnimationSetClip)) * clipCount, alignof(AnimationSetClip));
            if (block == nullptr)
            {
                ControllerFree(set, allocator);
                ErrorString("Out of memory creating an animation set");
                return nullptr;
            }
            // The block is raw memory, and DestroyAnimationSet reads the map pointers of each
            // entry, so the entries have to be constructed before the set is handed out.
            set->m_ClipConstArray = static_cast<AnimationSetClip*>(block);
            for (std::uint32_t i = 0; i < clipCount; ++i)
                new(&set->m_ClipConstArray[i]) AnimationSetClip();
        }
        set->m_ClipCount = clipCount;
        return set;
    }

    void DestroyAnimationSet(AnimationSet* set, memory::RuntimeBaseAllocator& allocator)
    {
        if (set == nullptr)
            return;
        // The array test keeps a count without entries from being followed through null.
        for (std::uint32_t i = 0; i < set->m_ClipCount && set->m_ClipConstArray != nullptr; ++i)
        {
            ClipValueBinding& binding = set->m_ClipConstArray[i].m_Bindings;
            // The maps are gathered as untyped pointers so that one loop can free them whatever
            // their element type. The clip's object-reference table is left out on purpose of
            // ownership: it belongs to the clip, as does the clip itself to others.
            const void* maps[] = { binding.m_PositionIndex, binding.m_QuaternionIndex, binding.m_EulerIndex, binding.m_RotationOrder,
                binding.m_ScaleIndex, binding.m_FloatIndex, binding.m_IntIndex, binding.m_IntIsReference };
            for (const void* map : maps)
                ControllerFree(const_cast<void*>(map), allocator);
        }
        // The entries can go only after the loop, since the maps are reached through them.
        ControllerFree(set->m_ClipConstArray, allocator);
        // CreateAnimationSet leaves the layout null; once one is attached, the set owns it and it
        // must come from this same allocator.
        if (set->m_DynamicFullValuesConstant != nullptr)
            DestroyValueArrayConstant(set->m_DynamicFullValuesConstant, allocator);
        ControllerFree(set, allocator);
    }

    // Works in two steps: the memory is serialized into a temporary image, whose length is known
    // only afterwards, and the image is then copied into a block of exactly that length. The
    // caller releases that one block, not the parts inside it.
    ControllerMemory* CloneControllerMemory(const ControllerMemory& controllerMemory, memory::RuntimeBaseAllocator& allocator, std::uint32_t& size)
    {
        // Cleared first so that the early return below reports 0 bytes.
        size = 0;
        dynamic_array<std::uint8_t> image(kMemTempAlloc);
        {
            // The target is the running platform, so the image has the layout this code reads
            // directly. The inner scope ends the writer before the image is measured and copied.
            BlobWrite writer(image, 0, kTransferTargetPlatformSelf);
            writer.Transfer(const_cast<ControllerMemory&>(controllerMemory), "Base");
        }
        void* block = allocator.Allocate(image.size(), 16);
        if (block == nullptr)
        {
            ErrorString("Out of memory cloning a controller memory");
            return nullptr;
        }
        // A plain byte copy is enough because the image is relocatable: its inner links do not
        // depend on the address it was built at.
        std::memcpy(block, image.data(), image.size());
        size = std::uint32_t(image.size());
        // The root record lies at the start of the image, so the block's address is also that of
        // the cloned memory.
        return static_cast<ControllerMemory*>(block);
    }
} // namespace animation
} // namespace movara
