#include "Runtime/Animation/GenericBindings.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Animation/ClipMuscleCurveTable.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingProxyList.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    GenericBindingContext* g_GenericBindingContext = nullptr;

    void ReleaseGenericScriptTablesCallback()
    {
        if (g_GenericBindingContext != nullptr)
            ReleaseScriptAttributeTables(*g_GenericBindingContext);
    }

    StaticInitRegistration g_GenericBindingContextNode([](void*) { CreateGenericBindingContext(); },
                                                       [](void*) { DestroyGenericBindingContext(); }, 0);

    // Bind types above the engine's own kinds are custom binding indices.
    bool IsCustomBindType(const BoundCurve& bound) { return bound.bindType > kBindMaterialScaleOffset && bound.customBinding != nullptr; }

    bool AnimatedValueIsTrue(float value) { return value < -0.001f || value > 0.001f; }

    MonoScript* GenericBindingScript(InstanceID script)
    {
        Object* object = script != kInstanceIDNone ? Object::IDToPointer(script) : nullptr;
        return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
    }

    // The first behaviour whose managed instance is of the script's class (or derived).
    MonoBehaviour* FindBehaviourOfScript(GameObject& go, InstanceID script)
    {
        MonoScript* asset = GenericBindingScript(script);
        ScriptingClassPtr klass = asset != nullptr ? asset->GetClass() : nullptr;
        if (klass == nullptr)
            return nullptr;
        for (size_t i = 0; i < go.GetComponentCount(); ++i)
        {
            Zolva::Component* component = go.GetComponentAtIndex(i);
            if (component == nullptr || !component->Is<MonoBehaviour>())
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            ScriptingObjectPtr instance = behaviour->GetInstance();
            if (instance != nullptr && kavrin_class_is_subclass_of(kavrin_object_get_class(instance), klass, false))
                return behaviour;
        }
        return nullptr;
    }

    const RTTI* GenericBindingClass(int32_t classID)
    {
        return classID == 0 ? nullptr : GetClassRegistry().FindRTTIByClassID(classID);
    }

    int32_t NodeValueBindType(const TypeTree& tree, uint32_t node)
    {
        const TypeTreeNode& data = tree.GetNode(node);
        if (data.m_MetaFlag & kNotAnimatableMetaFlag)
            return kBindUnbound;
        const char* type = TypeTreeIterator(&tree, node).Type();
        if (strcmp(type, "float") == 0)
            return kBindFloat;
        if (strcmp(type, "bool") == 0)
            return kBindBool;
        if (strcmp(type, "UInt8") == 0 && (data.m_MetaFlag & kAnimatedBoolMetaFlag))
            return kBindBool;
        if (strcmp(type, "int") == 0)
            return kBindInt;
        return kBindUnbound;
    }

    bool ScriptFieldIsEnum(kavrin::Field* field)
    {
        if (field == nullptr)
            return false;
        kavrin::Class* fieldClass = kavrin_class_from_type(kavrin_field_get_type(field));
        return fieldClass != nullptr && kavrin_class_is_valuetype(fieldClass) && kavrin_class_is_enum(fieldClass);
    }

    BoundAttributeTable* MakeAttributeTable(const TypeTree& tree, bool script, ScriptingClassPtr klass, const RTTI* type)
    {
        std::vector<BoundAttributeEntry> entries;
        std::vector<uint32_t> states;
        const size_t count = tree.GetNodeCount();
        for (uint32_t node = 1; node < count; ++node)
        {
            const TypeTreeNode& data = tree.GetNode(node);
            const uint32_t level = data.m_Level;
            if (level == 0)
                break;
            const char* name = TypeTreeIterator(&tree, node).Name();
            uint32_t state = CRC32Begin();
            if (level > 1 && states.size() >= level - 1)
            {
                state = CRC32Update(states[level - 2], ".", 1);
            }
            state = CRC32Update(state, name, strlen(name));
            states.resize(level);
            states[level - 1] = state;

            const int32_t rawOffset = tree.GetByteOffset(node);
            if (rawOffset == -1)
                continue;
            const bool managed = ((uint32_t)rawOffset & 0x80000000u) != 0;
            if (managed != script)
                continue;
            const uint32_t offset = (uint32_t)rawOffset & 0x7FFFFFFFu;
            BoundAttributeEntry entry = {CRC32Finish(state), offset, NodeValueBindType(tree, node), nullptr};
            if (!script)
            {
                if (entry.bindType != kBindUnbound)
                    entries.push_back(entry);
                continue;
            }
            kavrin::Field* field = klass != nullptr ? kavrin_class_get_field_from_name(klass, name) : nullptr;
            if (entry.bindType == kBindFloat || entry.bindType == kBindBool)
                entries.push_back(entry);
            else if (entry.bindType == kBindInt)
            {
                if (field == nullptr)
                    continue;
                if (ScriptFieldIsEnum(field))
                    entry.bindType = kBindEnum;
                entries.push_back(entry);
            }
            else if (level == 1 && field != nullptr)
            {
                kavrin::Type* fieldType = kavrin_field_get_type(field);
                kavrin::Class* fieldClass = kavrin_class_from_type(fieldType);
                if (fieldClass == nullptr || kavrin_class_is_valuetype(fieldClass) || !kavrin_type_is_reference(fieldType))
                    continue;
                const RTTI* engineClass = FindNativeTypeForScriptClass(fieldClass);
                if (engineClass == nullptr || engineClass == TypeOf<MonoBehaviour>() || engineClass == &ValueTypeRecord::MonoObject)
                    continue;
                const int32_t fieldOffset = kavrin_field_get_offset(field);
                if (fieldOffset < 0)
                    continue;
                entry.bindType = kBindScriptObjectReference;
                entry.offset = (uint32_t)fieldOffset;
                entry.referencedClass = engineClass;
                entries.push_back(entry);
            }
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const BoundAttributeEntry& a, const BoundAttributeEntry& b) { return a.hash < b.hash; });

        const size_t headerSize = (sizeof(BoundAttributeTable) + 15) & ~(size_t)15;
        void* block = MallocWithLabel(headerSize + entries.size() * sizeof(BoundAttributeEntry), 16, kMemAnimation);
        BoundAttributeTable* table = static_cast<BoundAttributeTable*>(block);
        table->scriptingClass = klass;
        table->type = type;
        table->count = entries.size();
        table->entries = reinterpret_cast<BoundAttributeEntry*>(static_cast<uint8_t*>(block) + headerSize);
        if (!entries.empty())
            memcpy(table->entries, entries.data(), entries.size() * sizeof(BoundAttributeEntry));
        return table;
    }

    const BoundAttributeEntry* FindAttributeEntry(const BoundAttributeTable& table, uint32_t hash)
    {
        const BoundAttributeEntry* begin = table.entries;
        const BoundAttributeEntry* end = begin + table.count;
        const BoundAttributeEntry* found = std::lower_bound(
            begin, end, hash, [](const BoundAttributeEntry& entry, uint32_t value) { return entry.hash < value; });
        return found != end && found->hash == hash ? found : nullptr;
    }

    void UnbindCurve(BoundCurve& bound)
    {
        bound.targetPtr = nullptr;
        bound.targetObject = nullptr;
        bound.bindType = kBindUnbound;
    }

    const RTTI* BindTableEntry(const BoundAttributeTable* table, const GenericBinding& binding, void* base, Object& owner,
                               BoundCurve& bound)
    {
        const BoundAttributeEntry* entry = table != nullptr ? FindAttributeEntry(*table, binding.attribute) : nullptr;
        if (entry != nullptr)
        {
            bound.targetObject = &owner;
            bound.targetPtr = static_cast<uint8_t*>(base) + entry->offset;
            bound.bindType = entry->bindType;
            if (!binding.isPPtrCurve)
            {
                if (entry->bindType == kBindInt || entry->bindType == kBindEnum)
                    return &ValueTypeRecord::Int;
                if (entry->bindType == kBindBool)
                    return &ValueTypeRecord::Bool;
                if (entry->bindType == kBindFloat)
                    return &ValueTypeRecord::Float;
            }
            else if (entry->bindType == kBindScriptObjectReference)
                return entry->referencedClass;
        }
        UnbindCurve(bound);
        return nullptr;
    }

    const RTTI* BindScriptPath(GenericBindingContext& context, const GenericBinding& binding, GameObject& go, BoundCurve& bound)
    {
        MonoBehaviour* behaviour = FindBehaviourOfScript(go, binding.script);
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance == nullptr)
        {
            UnbindCurve(bound);
            return nullptr;
        }
        const BoundAttributeTable* table = GetScriptAttributeTable(context, *behaviour);
        return BindTableEntry(table, binding, instance, *behaviour, bound);
    }

    const RTTI* BindCustomPath(GenericBindingContext& context, const GenericBinding& binding, GameObject& go, BoundCurve& bound)
    {
        Object* target = nullptr;
        const RTTI* type = GenericBindingClass(binding.typeID);
        if (type == nullptr)
            return nullptr;
        if (type->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
            target = FindBehaviourOfScript(go, binding.script);
        else
            target = go.QueryComponentByType(type);
        if (target == nullptr || binding.customType >= context.customBindings.size())
            return nullptr;
        IAnimationBinding* custom = context.customBindings[binding.customType];
        if (custom == nullptr)
            return nullptr;
        BoundCurve prepared = {};
        prepared.bindType = binding.customType;
        prepared.customBinding = custom;
        prepared.targetObject = target;
        const RTTI* result = custom->BindValue(*target, binding, prepared);
        if (result != nullptr)
            bound = prepared;
        return result;
    }
}

GenericBindingContext::GenericBindingContext()
    : registrations(kMemDynamicArray), customBindings(kCustomBindingSlotCount, nullptr, kMemAnimation),
      classTables(kMemAnimation), scriptTables(kMemAnimation), activeAttributeHash(ComputeCRC32("m_IsActive", 10))
{
    classTables.resize(GetClassRegistry().GetRuntimeTypeCount(), nullptr);
}

GenericBindingContext* GetGenericBindingContext()
{
    return g_GenericBindingContext;
}

GenericBindingContext& CreateGenericBindingContext()
{
    if (g_GenericBindingContext == nullptr)
    {
        g_GenericBindingContext = ZOLVA_NEW(GenericBindingContext, kMemAnimation)();
        GetModuleClassTableReleaseCallbacks().Register(&ReleaseGenericScriptTablesCallback);
    }
    return *g_GenericBindingContext;
}

void DestroyGenericBindingContext()
{
    GenericBindingContext* context = g_GenericBindingContext;
    if (context == nullptr)
        return;
    GetModuleClassTableReleaseCallbacks().Unregister(&ReleaseGenericScriptTablesCallback);
    for (BoundAttributeTable* table : context->classTables)
        if (table != nullptr)
            FreeWithLabel(table, kMemAnimation);
    ReleaseScriptAttributeTables(*context);
    g_GenericBindingContext = nullptr;
    ZOLVA_DELETE(context, kMemAnimation);
}

uint32_t ComputeGenericBindingHash(const char* text, size_t length)
{
    return length == 0 ? 0u : ComputeCRC32(text, length);
}

void CreateTransformBinding(const core::string& path, int channelKind, GenericBinding& outBinding)
{
    outBinding.path = ComputeGenericBindingHash(path);
    outBinding.attribute = (uint32_t)channelKind;
    outBinding.script = 0;
    outBinding.typeID = TypeOf<Transform>()->classID;
    outBinding.customType = 0;
    outBinding.isPPtrCurve = 0;
    outBinding.isIntCurve = 0;
}

void CreateGenericBinding(GenericBindingContext& context, const core::string& path, const RTTI* type, InstanceID script,
                          const core::string& attribute, bool isPPtr, GenericBinding& outBinding)
{
    outBinding.path = ComputeGenericBindingHash(path);
    outBinding.attribute = ComputeGenericBindingHash(attribute);
    outBinding.typeID = type != nullptr ? type->classID : 0;
    outBinding.customType = 0;
    outBinding.isPPtrCurve = isPPtr ? 1 : 0;
    outBinding.script = script;
    outBinding.isIntCurve = 0;
    if (!isPPtr)
    {
        // An enumeration field of a script is written as an integer.
        if (MonoScript* asset = GenericBindingScript(script))
            if (ScriptingClassPtr klass = asset->GetClass())
                if (type != nullptr && type->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
                    outBinding.isIntCurve = ScriptFieldIsEnum(kavrin_class_get_field_from_name(klass, attribute.c_str())) ? 1 : 0;
        if (type == TypeOf<Animator>())
        {
            const int32_t slot = FindClipMuscleCurveIndex(outBinding.attribute);
            if (slot != -1)
            {
                outBinding.attribute = (uint32_t)slot;
                outBinding.customType = kMuscleCurveCustomType;
                return;
            }
        }
        if (type == nullptr)
            return;
    }
    if (type == nullptr)
        return;
    for (const CustomBindingRegistration& registration : context.registrations)
    {
        if (!type->IsDerivedFrom(*registration.type))
            continue;
        IAnimationBinding* custom = (size_t)registration.index < context.customBindings.size() ? context.customBindings[registration.index] : nullptr;
        if (custom != nullptr && custom->GenerateBinding(attribute.c_str(), isPPtr, outBinding))
        {
            outBinding.customType = (uint8_t)registration.index;
            return;
        }
    }
}

void RegisterCustomBinding(GenericBindingContext& context, const RTTI& type, int index, IAnimationBinding* binding)
{
    if (index < 0 || index >= kCustomBindingSlotCount)
    {
        ErrorStringFormat("Custom animation binding index %d is outside 0 to %d", index, kCustomBindingSlotCount - 1);
        return;
    }
    CustomBindingRegistration registration = {&type, index};
    context.registrations.push_back(registration);
    context.customBindings[index] = binding;
}

const RTTI* BindCurve(GenericBindingContext& context, const GenericBinding& binding, GameObject& target, BoundCurve& outBound)
{
    if (binding.customType != 0)
        return BindCustomPath(context, binding, target, outBound);
    const RTTI* type = GenericBindingClass(binding.typeID);
    if (type == nullptr)
        return nullptr;
    if (type == TypeOf<GameObject>())
    {
        // The animated root's own activity is never bound: it would switch the animation off.
        if (binding.attribute != context.activeAttributeHash || binding.path == 0)
            return nullptr;
        outBound.targetPtr = nullptr;
        outBound.bindType = kBindGameObjectActive;
        outBound.targetObject = &target;
        return &ValueTypeRecord::Bool;
    }
    if (type == TypeOf<Animator>())
        return &ValueTypeRecord::Float;
    if (type == TypeOf<MonoBehaviour>())
        return BindScriptPath(context, binding, target, outBound);
    Zolva::Component* component = target.QueryComponentByType(type);
    if (component == nullptr)
        return nullptr;
    const BoundAttributeTable* table = GetNativeAttributeTable(context, *component);
    return BindTableEntry(table, binding, component, *component, outBound);
}

const RTTI* BindPPtrCurve(GenericBindingContext& context, const GenericBinding& binding, GameObject& target, BoundCurve& outBound)
{
    if (binding.customType != 0)
        return BindCustomPath(context, binding, target, outBound);
    if (binding.typeID == TypeOf<MonoBehaviour>()->classID)
        return BindScriptPath(context, binding, target, outBound);
    return nullptr;
}

float GetBoundCurveFloatValue(const BoundCurve& bound)
{
    switch (bound.bindType)
    {
        case kBindFloat:
            return *static_cast<const float*>(bound.targetPtr);
        case kBindBool:
            return *static_cast<const uint8_t*>(bound.targetPtr) != 0 ? 1.0f : 0.0f;
        case kBindGameObjectActive:
            return bound.targetObject != nullptr && static_cast<GameObject*>(bound.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
        case kBindInt:
        case kBindEnum:
            return (float)*static_cast<const int32_t*>(bound.targetPtr);
        default:
            return IsCustomBindType(bound) ? bound.customBinding->GetFloatValue(bound) : 0.0f;
    }
}

bool SetBoundCurveFloatValue(const BoundCurve& bound, float value)
{
    switch (bound.bindType)
    {
        case kBindFloat:
        {
            float& stored = *static_cast<float*>(bound.targetPtr);
            const bool changed = memcmp(&stored, &value, sizeof(float)) != 0;
            stored = value;
            return changed;
        }
        case kBindBool:
        {
            uint8_t& stored = *static_cast<uint8_t*>(bound.targetPtr);
            const uint8_t next = AnimatedValueIsTrue(value) ? 1 : 0;
            const bool changed = stored != next;
            stored = next;
            return changed;
        }
        case kBindGameObjectActive:
            if (bound.targetObject != nullptr)
                static_cast<GameObject*>(bound.targetObject)->SetActive(AnimatedValueIsTrue(value));
            return false;
        case kBindInt:
        case kBindEnum:
        {
            int32_t& stored = *static_cast<int32_t*>(bound.targetPtr);
            // NaN and values outside int range keep the field: the conversion is undefined there.
            const double rounded = std::floor((double)value + 0.5);
            if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
                return false;
            const int32_t next = (int32_t)rounded;
            const bool changed = stored != next;
            stored = next;
            return changed;
        }
        default:
        {
            if (!IsCustomBindType(bound))
                return false;
            const float previous = bound.customBinding->GetFloatValue(bound);
            bound.customBinding->SetFloatValue(bound, value);
            return memcmp(&previous, &value, sizeof(float)) != 0;
        }
    }
}

InstanceID GetBoundCurveIntValue(const BoundCurve& bound)
{
    if (bound.bindType == kBindScriptObjectReference)
    {
        ScriptingObjectPtr reference = *static_cast<ScriptingObjectPtr*>(bound.targetPtr);
        return reference != nullptr ? (InstanceID)GetInstanceIDFromScriptingWrapper(reference) : kInstanceIDNone;
    }
    if (IsCustomBindType(bound))
        return bound.customBinding->GetPPtrValue(bound);
    return kInstanceIDNone;
}

bool SetBoundCurveIntValue(const BoundCurve& bound, InstanceID value)
{
    if (bound.bindType == kBindScriptObjectReference)
    {
        ScriptingObjectPtr& slot = *static_cast<ScriptingObjectPtr*>(bound.targetPtr);
        ScriptingObjectPtr next = ScriptingWrapperForInstanceID((int32_t)value);
        const bool changed = slot != next;
        slot = next;
        return changed;
    }
    if (IsCustomBindType(bound))
        bound.customBinding->SetPPtrValue(bound, value);
    return false;
}

void NotifyAnimatedObjectChanged(Object& object)
{
    object.AwakeFromLoad(kAwakeFromLoadAnimated);
}

bool IsMuscleBinding(const GenericBinding& binding)
{
    return binding.typeID == TypeOf<Animator>()->classID && binding.customType == kMuscleCurveCustomType;
}

const BoundAttributeTable* GetNativeAttributeTable(GenericBindingContext& context, Object& owner)
{
    const RTTI* type = owner.GetType();
    if (type == nullptr || type->runtimeTypeIndex >= RTTI::kMaxRuntimeTypeCount)
        return nullptr;
    if (type->runtimeTypeIndex >= context.classTables.size())
        context.classTables.resize(type->runtimeTypeIndex + 1, nullptr);
    BoundAttributeTable*& slot = context.classTables[type->runtimeTypeIndex];
    if (slot == nullptr)
    {
        TypeTree tree(kMemTypeTree);
        TypeTreeBuildTransfer transfer(tree, 0);
        transfer.SetObjectBase(&owner, type->size > 0 ? (size_t)type->size : 0);
        owner.TransferTypeTreeBuild(transfer);
        slot = MakeAttributeTable(tree, false, nullptr, type);
    }
    return slot;
}

const BoundAttributeTable* GetScriptAttributeTable(GenericBindingContext& context, Object& owner)
{
    if (!owner.Is<MonoBehaviour>())
        return nullptr;
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(owner);
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr)
        return nullptr;
    ScriptingClassPtr klass = kavrin_object_get_class(instance);
    for (BoundAttributeTable* table : context.scriptTables)
        if (table->scriptingClass == klass)
            return table;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer transfer(tree, 0);
    const RTTI* type = behaviour.GetType();
    transfer.SetObjectBase(&behaviour, type->size > 0 ? (size_t)type->size : 0);
    const int32_t instanceSize = kavrin_class_instance_size(klass);
    transfer.SetManagedBase(instance, instanceSize > 0 ? (size_t)instanceSize : 0);
    behaviour.TransferTypeTreeBuild(transfer);
    BoundAttributeTable* table = MakeAttributeTable(tree, true, klass, type);
    context.scriptTables.push_back(table);
    return table;
}

void ReleaseScriptAttributeTables(GenericBindingContext& context)
{
    for (BoundAttributeTable* table : context.scriptTables)
        FreeWithLabel(table, kMemAnimation);
    context.scriptTables.clear();
}
