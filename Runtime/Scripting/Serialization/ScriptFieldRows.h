#pragma once

// The functions every transfer backend runs for script fields, as templates over the backend:
// one row template per built-in type and the generic executors. Each backend's own Transfer
// decides what transferring a value means, so the byte layout, the tree, the converting read and
// the JSON forms stay in step. Included by the core backends and by the JSON module.

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/IMGUIInterface.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Serialization/GUIStyleLayout.h"
#include "Runtime/Scripting/Serialization/ScriptValueLayouts.h"
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>

namespace ScriptFieldRows
{
    // ---- slots held in managed memory ----

    // A field or element holding a managed string.
    struct StringSlot
    {
        ScriptingStringPtr string;
    };

    // A field or element holding a reference to an engine object's script object.
    struct ScriptObjectReference
    {
        ScriptingObjectPtr object;
    };

    // An engine-object reference in a native array: the object's instance id (0 for none).
    struct NativeObjectReference
    {
        int32_t instanceID;
    };

    // A field or element holding a script object that wraps a native value (first field: the
    // pointer to the native value).
    template<class Native>
    struct WrappedSlot
    {
        ScriptingObjectPtr object;
    };

    // The class a wrapped slot creates when it holds null; set by the row function around the
    // transfer of one field.
    inline thread_local ScriptingClassPtr t_WrappedClass = nullptr;
    // The id of the reference the last single-field read could not resolve on the loading thread
    // (0 when it did); the row function defers the field when it lives in a script object.
    inline thread_local int32_t t_UnresolvedReferenceID = 0;

    template<class Native>
    Native* NativeOf(ScriptingObjectPtr object)
    {
        return object != nullptr ? *reinterpret_cast<Native**>(reinterpret_cast<uint8_t*>(object) + 16) : nullptr;
    }

    // Copies the native value into the one behind the managed slot; a null slot first receives a
    // new instance of klass (its constructor makes the native value). The caller stores the slot.
    template<class Native>
    void SetManagedFromNativeValue(ScriptingClassPtr klass, const Native& value, ScriptingObjectPtr& slot)
    {
        if (slot == nullptr && klass != nullptr)
            slot = NewScriptObjectWithConstructor(klass);
        if (Native* native = NativeOf<Native>(slot))
            *native = value;
    }

    // The native value behind the managed slot, or defaults for a null slot (writers do not give
    // the field an instance).
    template<class Native>
    Native& GetNativeValueFromManaged(ScriptingObjectPtr slot, Native& defaults)
    {
        Native* native = NativeOf<Native>(slot);
        return native != nullptr ? *native : defaults;
    }

    // Backends that fill values (the JSON reader declares itself with IsReading()).
    template<class TransferFunction>
    constexpr bool kIsReader = std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer> ||
                               requires(TransferFunction& t) { t.ReadsJSON(); };
    template<class TransferFunction>
    constexpr bool kHasEngineValueRoutines = std::is_same_v<TransferFunction, BinaryReadTransfer> ||
        std::is_same_v<TransferFunction, BinaryWriteTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer> ||
        std::is_same_v<TransferFunction, TypeTreeBuildTransfer> || std::is_same_v<TransferFunction, PPtrRemapTransfer>;
    // Backends with a member API of their own (the JSON reader and writer).
    template<class TransferFunction>
    constexpr bool kHasMembers = requires(TransferFunction& t) { t.EndMember(); };
}

template<>
struct SerializeTraits<ScriptFieldRows::StringSlot>
{
    typedef ScriptFieldRows::StringSlot value_type;
    static const char* GetTypeString() { return "string"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return false; }
    template<class TransferFunction>
    static void Transfer(ScriptFieldRows::StringSlot& slot, TransferFunction& transfer)
    {
        core::string text;
        if constexpr (!ScriptFieldRows::kIsReader<TransferFunction>)
            if (slot.string != nullptr)
                text = ScriptingStringToCoreString(slot.string);
        SerializeTraits<core::string>::Transfer(text, transfer);
        if constexpr (ScriptFieldRows::kIsReader<TransferFunction>)
            slot.string = ScriptingStringNewWithLength(text.c_str(), text.size());
    }
};

template<>
struct SerializeTraits<ScriptFieldRows::ScriptObjectReference>
{
    typedef ScriptFieldRows::ScriptObjectReference value_type;
    static const char* GetTypeString() { return "PPtr<$>"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return true; }
    static constexpr bool AllowTypeNameConversion() { return true; }
    template<class TransferFunction>
    static void Transfer(ScriptFieldRows::ScriptObjectReference& slot, TransferFunction& transfer)
    {
        int32_t id = ScriptFieldRows::kIsReader<TransferFunction> ? 0 : ScriptingObjectToInstanceID(slot.object);
        transfer.TransferPPtrFields(id);
        if constexpr (ScriptFieldRows::kIsReader<TransferFunction>)
        {
            slot.object = InstanceIDToScriptingObject(id, transfer.GetFlags());
            if (slot.object == nullptr && id != 0 && (transfer.GetFlags() & kTransferFlagLoadingThread) != 0)
                ScriptFieldRows::t_UnresolvedReferenceID = id;
        }
        else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            if (transfer.IsWriteBack())
                slot.object = InstanceIDToScriptingObject(id, transfer.GetFlags());
        }
    }
};

template<>
struct SerializeTraits<ScriptFieldRows::NativeObjectReference>
{
    typedef ScriptFieldRows::NativeObjectReference value_type;
    static const char* GetTypeString() { return "PPtr<$>"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return true; }
    static constexpr bool AllowTypeNameConversion() { return true; }
    template<class TransferFunction>
    static void Transfer(ScriptFieldRows::NativeObjectReference& record, TransferFunction& transfer)
    {
        transfer.TransferPPtrFields(record.instanceID);
    }
};

template<class Native>
struct WrappedTraits
{
    // Engine curves and gradients have a JSON form of their own (TransferJSONForm, found where
    // the JSON backends are instantiated); everything else goes through its traits.
    template<class TransferFunction>
    static void TransferNative(Native& value, TransferFunction& transfer)
    {
        if constexpr (ScriptFieldRows::kHasMembers<TransferFunction> && (std::is_same_v<Native, AnimationCurve> || std::is_same_v<Native, Gradient>))
            TransferJSONForm(value, transfer);
        else
            SerializeTraits<Native>::Transfer(value, transfer);
    }

    typedef ScriptFieldRows::WrappedSlot<Native> value_type;
    static const char* GetTypeString() { return SerializeTraits<Native>::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return std::is_same_v<Native, GUIStyle>; }
    static constexpr bool AllowTypeNameConversion() { return true; }
    template<class TransferFunction>
    static void Transfer(ScriptFieldRows::WrappedSlot<Native>& slot, TransferFunction& transfer)
    {
        if constexpr (ScriptFieldRows::kIsReader<TransferFunction>)
        {
            // The whole native value replaces the managed one: members absent from the data get
            // the native defaults.
            Native value{};
            TransferNative(value, transfer);
            ScriptFieldRows::SetManagedFromNativeValue(ScriptFieldRows::t_WrappedClass, value, slot.object);
            // A style read by any reader finishes itself (once per field or element).
            if constexpr (std::is_same_v<Native, GUIStyle>)
                InvokeInternalOnAfterDeserialize(slot.object);
        }
        else
        {
            Native defaults{};
            TransferNative(ScriptFieldRows::GetNativeValueFromManaged(slot.object, defaults), transfer);
        }
    }
};
template<> struct SerializeTraits<ScriptFieldRows::WrappedSlot<AnimationCurve> > : WrappedTraits<AnimationCurve> {};
template<> struct SerializeTraits<ScriptFieldRows::WrappedSlot<Gradient> > : WrappedTraits<Gradient> {};
template<> struct SerializeTraits<ScriptFieldRows::WrappedSlot<ScriptValues::RectOffset> > : WrappedTraits<ScriptValues::RectOffset> {};
template<> struct SerializeTraits<ScriptFieldRows::WrappedSlot<GUIStyle> > : WrappedTraits<GUIStyle> {};

namespace ScriptFieldRows
{
    // ---- arrays converted whole between managed and native form ----

    inline const char* ClassNameOrNull(ScriptingClassPtr klass)
    {
        return klass != nullptr ? kavrin_class_get_name(klass) : "null";
    }

    // Whether an element of elementClass can be read from or stored into the array: its element
    // class is elementClass, derives from it, or is one of its bases (an object[] holding them).
    inline bool ManagedArrayCanHold(ScriptingArrayPtr array, ScriptingClassPtr elementClass)
    {
        ScriptingClassPtr held = kavrin_class_get_element_class(array->header.klass);
        if (held == nullptr || elementClass == nullptr || kavrin_class_is_valuetype(held))
            return false;
        return held == elementClass || kavrin_class_is_subclass_of(held, elementClass, false) ||
               kavrin_class_is_subclass_of(elementClass, held, false);
    }

    inline ScriptingObjectPtr* ManagedArrayElements(ScriptingArrayPtr array)
    {
        return reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<uint8_t*>(array) + kavrin::kArrayDataOffset);
    }

    // The managed array's element count when it can be read as elements of elementClass (0 for
    // none); -1, logged, when it holds another type.
    inline int32_t CheckedManagedArrayCount(const ManagedArrayRef& ref, ScriptingClassPtr elementClass)
    {
        if (ref.array == nullptr || ref.count <= 0)
            return 0;
        if (!ManagedArrayCanHold(ref.array, elementClass))
        {
            ErrorStringFormat("Cannot convert a managed array of %s to an array of %s",
                              ClassNameOrNull(kavrin_class_get_element_class(ref.array->header.klass)), ClassNameOrNull(elementClass));
            return -1;
        }
        return (int32_t)std::min<uint32_t>((uint32_t)ref.count, kavrin_array_length(ref.array));
    }

    // The element at index when it is an instance of elementClass; null otherwise (logged when it
    // is an instance of another class).
    inline ScriptingObjectPtr CheckedManagedElement(const ManagedArrayRef& ref, uint32_t index, ScriptingClassPtr elementClass)
    {
        ScriptingObjectPtr element = ManagedArrayElements(ref.array)[index];
        if (element == nullptr)
            return nullptr;
        ScriptingClassPtr klass = kavrin_object_get_class(element);
        if (klass != elementClass && !kavrin_class_is_subclass_of(klass, elementClass, false))
        {
            ErrorStringFormat("Element %u of a managed array is of class %s, not %s; it keeps its default value", index,
                              ClassNameOrNull(klass), ClassNameOrNull(elementClass));
            return nullptr;
        }
        return element;
    }

    // The managed array's values as native values of wrapped type, in index order. Null elements
    // (and elements of another class) give the native default; no managed object is created.
    // False, with the native array emptied, when the managed array holds another type.
    template<class Native>
    bool ManagedArrayToNativeArray(dynamic_array<Native>& native, const ManagedArrayRef& ref, ScriptingClassPtr elementClass)
    {
        const int32_t count = CheckedManagedArrayCount(ref, elementClass);
        native.clear_dealloc();
        if (count < 0)
            return false;
        native.resize_initialized((size_t)count);
        for (uint32_t i = 0; i < (uint32_t)count; ++i)
            if (Native* value = NativeOf<Native>(CheckedManagedElement(ref, i, elementClass)))
                native[i] = *value;
        return true;
    }

    // Strings: a null or empty managed string gives an empty engine string.
    inline bool ManagedArrayToNativeArray(dynamic_array<core::string>& native, const ManagedArrayRef& ref, ScriptingClassPtr stringClass)
    {
        const int32_t count = CheckedManagedArrayCount(ref, stringClass);
        native.clear_dealloc();
        if (count < 0)
            return false;
        native.resize_initialized((size_t)count);
        for (uint32_t i = 0; i < (uint32_t)count; ++i)
            if (ScriptingObjectPtr element = CheckedManagedElement(ref, i, stringClass))
                native[i] = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(element), kMemTempAlloc);
        return true;
    }

    // Makes ref an array of elementClass with the native count (a new one when the length differs
    // or the array cannot hold elementClass) and gives each element the native value; null
    // elements receive a new instance first. False when the managed array cannot be allocated.
    template<class Native>
    bool NativeArrayToManagedArray(const dynamic_array<Native>& native, ManagedArrayRef& ref, ScriptingClassPtr elementClass)
    {
        if (ref.array != nullptr && !ManagedArrayCanHold(ref.array, elementClass))
            ref.array = nullptr;
        if (!ResizeManagedArray(ref, elementClass, (uint32_t)native.size()))
            return false;
        ScriptingObjectPtr* elements = ManagedArrayElements(ref.array);
        for (size_t i = 0; i < native.size(); ++i)
        {
            // An element of another class (an object[] can hold anything) is replaced.
            ScriptingObjectPtr slot = elements[i];
            if (slot != nullptr && kavrin_object_get_class(slot) != elementClass &&
                !kavrin_class_is_subclass_of(kavrin_object_get_class(slot), elementClass, false))
                slot = nullptr;
            SetManagedFromNativeValue(elementClass, native[i], slot);
            elements[i] = slot;
        }
        return true;
    }

    inline bool NativeArrayToManagedArray(const dynamic_array<core::string>& native, ManagedArrayRef& ref, ScriptingClassPtr stringClass)
    {
        if (ref.array != nullptr && !ManagedArrayCanHold(ref.array, stringClass))
            ref.array = nullptr;
        if (!ResizeManagedArray(ref, stringClass, (uint32_t)native.size()))
            return false;
        ScriptingObjectPtr* elements = ManagedArrayElements(ref.array);
        for (size_t i = 0; i < native.size(); ++i)
            elements[i] = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewWithLength(native[i].c_str(), native[i].size()));
        return true;
    }

    // Engine objects: each element's instance id, 0 for null.
    inline bool ManagedArrayToNativeArray(dynamic_array<NativeObjectReference>& native, const ManagedArrayRef& ref, ScriptingClassPtr elementClass)
    {
        const int32_t count = CheckedManagedArrayCount(ref, elementClass);
        native.clear_dealloc();
        if (count < 0)
            return false;
        native.resize_initialized((size_t)count, NativeObjectReference{0});
        for (uint32_t i = 0; i < (uint32_t)count; ++i)
            native[i].instanceID = ScriptingObjectToInstanceID(CheckedManagedElement(ref, i, elementClass));
        return true;
    }

    // Each element becomes the script object of its instance id (loaded as the transfer's flags
    // say), or null.
    inline bool NativeArrayToManagedArray(const dynamic_array<NativeObjectReference>& native, ManagedArrayRef& ref, ScriptingClassPtr elementClass,
                                          uint32_t transferFlags)
    {
        if (ref.array != nullptr && !ManagedArrayCanHold(ref.array, elementClass))
            ref.array = nullptr;
        if (!ResizeManagedArray(ref, elementClass, (uint32_t)native.size()))
            return false;
        ScriptingObjectPtr* elements = ManagedArrayElements(ref.array);
        for (size_t i = 0; i < native.size(); ++i)
            elements[i] = InstanceIDToScriptingObject(native[i].instanceID, transferFlags);
        return true;
    }
}

namespace ScriptFieldRows
{
    // A managed array seen as a container of the transfer layer: reading resizes it (a new
    // managed array when the length changes), writing walks its elements in place.
    template<class T>
    struct ManagedArrayView
    {
        ManagedArrayRef* ref;
        ScriptingClassPtr elementClass;
    };
}

template<class T>
struct ArrayAdapter<ScriptFieldRows::ManagedArrayView<T> >
{
    typedef T ElementType;
    static size_t Size(const ScriptFieldRows::ManagedArrayView<T>& c) { return c.ref->count > 0 ? (size_t)c.ref->count : 0; }
    static void Resize(ScriptFieldRows::ManagedArrayView<T>& c, size_t size)
    {
        if (!ResizeManagedArray(*c.ref, c.elementClass, (uint32_t)size))
            c.ref->count = 0;
    }
    static void ResizeForOverwrite(ScriptFieldRows::ManagedArrayView<T>& c, size_t size) { Resize(c, size); }
    static T* Data(ScriptFieldRows::ManagedArrayView<T>& c)
    {
        return c.ref->array != nullptr ? static_cast<T*>(ManagedArrayData(c.ref->array)) : nullptr;
    }
};

template<class T>
struct SerializeTraits<ScriptFieldRows::ManagedArrayView<T> > : SerializeArrayTraits<ScriptFieldRows::ManagedArrayView<T> > {};

namespace ScriptFieldRows
{
    template<class T> constexpr uint32_t NodeFlags() { return 0; }
    template<> inline constexpr uint32_t NodeFlags<ScriptValues::Vector2f>() { return ScriptValues::kVectorNodeFlag; }
    template<> inline constexpr uint32_t NodeFlags<ScriptValues::Vector3f>() { return ScriptValues::kVectorNodeFlag; }
    template<> inline constexpr uint32_t NodeFlags<ScriptValues::Vector4f>() { return ScriptValues::kVectorNodeFlag; }
    template<> inline constexpr uint32_t NodeFlags<ScriptValues::Quaternionf>() { return ScriptValues::kVectorNodeFlag; }
    template<> inline constexpr uint32_t NodeFlags<ScriptValues::Int2>() { return ScriptValues::kVectorNodeFlag; }
    template<> inline constexpr uint32_t NodeFlags<ScriptValues::Int3>() { return ScriptValues::kVectorNodeFlag; }
    template<> inline constexpr uint32_t NodeFlags<ScriptValues::ColorRGBAf>() { return ScriptValues::kVectorNodeFlag; }

    // Single values smaller than 4 bytes and property names realign after themselves.
    template<class T> constexpr bool AlignsAfter() { return SerializeTraits<T>::IsBasicType() && sizeof(T) < 4; }
    template<> inline constexpr bool AlignsAfter<ScriptValues::PropertyName>() { return true; }

    // Meta flags of a command the tree does not keep (they only select functions).
    inline uint32_t NodeMeta(const SerializationCommand& command)
    {
        return command.metaFlags & ~(uint32_t)kScriptMetaFixedBuffer;
    }

    // Type names made at run time ("PPtr<$Name>") live as long as the process.
    inline const char* InternName(const std::string& name)
    {
        static std::set<std::string>* s_Names = new std::set<std::string>();
        static std::mutex s_Mutex;
        std::lock_guard<std::mutex> lock(s_Mutex);
        return s_Names->insert(name).first->c_str();
    }

    inline const char* ReferenceTypeName(ScriptingClassPtr klass)
    {
        return InternName(std::string("PPtr<$") + (klass != nullptr ? kavrin_class_get_name(klass) : "") + ">");
    }

    // ---- row functions ----

    template<class TTransfer, class T>
    void TransferOne(TTransfer& transfer, T& value, const SerializationCommand& command)
    {
        uint32_t meta = NodeMeta(command) | NodeFlags<T>();
        if constexpr (std::is_same_v<T, ScriptObjectReference> && std::is_same_v<TTransfer, TypeTreeBuildTransfer>)
            transfer.TransferWithTypeString(value, command.name, ReferenceTypeName(command.elementClass), meta);
        else
            transfer.Transfer(value, command.name, meta);
        if constexpr (AlignsAfter<T>())
            transfer.Align();
    }

    template<class TTransfer, class T>
    void RowSingle(const SerializationCommand& command, CommandExecutionState& state)
    {
        TTransfer& transfer = state.Transfer<TTransfer>();
        t_WrappedClass = command.fieldClass;
        if (state.data == nullptr)
        {
            T local{};
            TransferOne(transfer, local, command);
            return;
        }
        T& slot = *reinterpret_cast<T*>(state.FieldAddress(command));
        if constexpr (std::is_same_v<T, ScriptObjectReference> && kIsReader<TTransfer>)
        {
            t_UnresolvedReferenceID = 0;
            TransferOne(transfer, slot, command);
            if (t_UnresolvedReferenceID != 0)
                DeferScriptObjectReference(&slot.object, t_UnresolvedReferenceID);
            t_UnresolvedReferenceID = 0;
        }
        else
            TransferOne(transfer, slot, command);
    }

    // The native element of an array row whose values the binary backends convert whole.
    template<class T> struct ConvertedElement { typedef void type; };
    template<class Native> struct ConvertedElement<WrappedSlot<Native> > { typedef Native type; };
    template<> struct ConvertedElement<StringSlot> { typedef core::string type; };
    template<> struct ConvertedElement<ScriptObjectReference> { typedef NativeObjectReference type; };
    template<class TTransfer, class T>
    constexpr bool kConvertsArraysWhole = !std::is_void_v<typename ConvertedElement<T>::type> &&
        (std::is_same_v<TTransfer, BinaryReadTransfer> || std::is_same_v<TTransfer, BinaryWriteTransfer> ||
         std::is_same_v<TTransfer, TypeTreeReadTransfer>);

    // The binary backends write a native copy of the managed array; the binary and type-tree
    // readers read into a native array that then replaces the managed values.
    template<class TTransfer, class T>
    void RowArrayConverted(TTransfer& transfer, const SerializationCommand& command, ManagedArrayRef& ref)
    {
        typedef typename ConvertedElement<T>::type Native;
        dynamic_array<Native> natives(kMemTempAlloc);
        if constexpr (std::is_same_v<TTransfer, BinaryWriteTransfer>)
        {
            ManagedArrayToNativeArray(natives, ref, command.elementClass);
            transfer.Transfer(natives, command.name, NodeMeta(command));
        }
        else
        {
            transfer.Transfer(natives, command.name, NodeMeta(command));
            // An array absent from the stored tree leaves the field as it is.
            if constexpr (std::is_same_v<TTransfer, TypeTreeReadTransfer>)
                if (!transfer.DidReadLastProperty())
                    return;
            bool converted;
            if constexpr (std::is_same_v<Native, NativeObjectReference>)
                converted = NativeArrayToManagedArray(natives, ref, command.elementClass, transfer.GetFlags());
            else
                converted = NativeArrayToManagedArray(natives, ref, command.elementClass);
            if (!converted)
            {
                ref.count = 0;
                return;
            }
            // Each style read finishes itself.
            if constexpr (std::is_same_v<Native, GUIStyle>)
                for (size_t i = 0; i < natives.size(); ++i)
                    InvokeInternalOnAfterDeserialize(ManagedArrayElements(ref.array)[i]);
        }
    }

    template<class TTransfer, class T>
    void RowArray(const SerializationCommand& command, CommandExecutionState& state)
    {
        TTransfer& transfer = state.Transfer<TTransfer>();
        ManagedArrayRef empty = {nullptr, 0};
        ManagedArrayRef& ref = state.array != nullptr ? *state.array : empty;
        if constexpr (kConvertsArraysWhole<TTransfer, T>)
        {
            RowArrayConverted<TTransfer, T>(transfer, command, ref);
            return;
        }
        t_WrappedClass = command.elementClass;
        ManagedArrayView<T> view = {&ref, command.elementClass};
        transfer.Transfer(view, command.name, NodeMeta(command));
    }

    // The engine-object entry: a field, or an array, of references to engine objects.
    template<class TTransfer>
    void TransferScriptObjectReference(const SerializationCommand& command, CommandExecutionState& state)
    {
        RowSingle<TTransfer, ScriptObjectReference>(command, state);
    }

    template<class TTransfer>
    void TransferScriptObjectReferenceArray(const SerializationCommand& command, CommandExecutionState& state)
    {
        if constexpr (std::is_same_v<TTransfer, TypeTreeBuildTransfer>)
        {
            // Elements are typed after their class; each is 12 bytes, so nothing aligns after the
            // array.
            TypeTreeBuildTransfer& transfer = state.Transfer<TTransfer>();
            transfer.BeginTransfer(command.name, "vector", nullptr, NodeMeta(command));
            transfer.BeginArrayTransfer("Array", "Array", 0, 0);
            ScriptObjectReference element = {};
            transfer.TransferWithTypeString(element, "data", ReferenceTypeName(command.elementClass));
            transfer.EndArrayTransfer();
            transfer.EndTransfer();
        }
        else
        {
            RowArray<TTransfer, ScriptObjectReference>(command, state);
        }
    }

    template<class TTransfer, class T>
    void RowFixedBuffer(const SerializationCommand& command, CommandExecutionState& state)
    {
        TTransfer& transfer = state.Transfer<TTransfer>();
        // A class with no value size (a negative answer) holds no elements.
        const int valueSize = ScriptingClassGetValueSize(command.fieldClass);
        const size_t capacity = valueSize > 0 ? static_cast<size_t>(valueSize) / sizeof(T) : 0;
        T* buffer = state.data != nullptr ? reinterpret_cast<T*>(state.FieldAddress(command)) : nullptr;
        dynamic_array<T> values(kMemTempAlloc);
        values.resize_initialized(capacity, T{});
        if (buffer != nullptr)
            std::memcpy(values.data(), buffer, capacity * sizeof(T));
        transfer.Transfer(values, command.name, NodeMeta(command));
        if constexpr (kIsReader<TTransfer>)
        {
            if (buffer != nullptr)
                std::memcpy(buffer, values.data(), std::min(capacity, values.size()) * sizeof(T));
        }
    }

    // The type-tree reader's row functions (backend 5).
    template<class T>
    void TypeTreeReadSingle(const SerializationCommand& command, CommandExecutionState& state) { RowSingle<TypeTreeReadTransfer, T>(command, state); }
    template<class T>
    void TypeTreeReadArray(const SerializationCommand& command, CommandExecutionState& state) { RowArray<TypeTreeReadTransfer, T>(command, state); }
    template<class T>
    void TypeTreeReadFixedBuffer(const SerializationCommand& command, CommandExecutionState& state) { RowFixedBuffer<TypeTreeReadTransfer, T>(command, state); }

    // A row's single, array and fixed-buffer functions for the backend.
    template<class TTransfer, class T>
    struct RowFunctions
    {
        static constexpr SerializationCommandFunction single = &RowSingle<TTransfer, T>;
        static constexpr SerializationCommandFunction array = &RowArray<TTransfer, T>;
        static constexpr SerializationCommandFunction fixedBuffer = &RowFixedBuffer<TTransfer, T>;
    };
    template<class T>
    struct RowFunctions<TypeTreeReadTransfer, T>
    {
        static constexpr SerializationCommandFunction single = &TypeTreeReadSingle<T>;
        static constexpr SerializationCommandFunction array = &TypeTreeReadArray<T>;
        static constexpr SerializationCommandFunction fixedBuffer = &TypeTreeReadFixedBuffer<T>;
    };

    template<class T>
    void AddRow(SerializationBackend& backend, ScriptingClassPtr klass, uint32_t metaFlags, uint32_t holdsReferences,
                SerializationCommandFunction single, SerializationCommandFunction array, SerializationCommandFunction fixed)
    {
        backend.AddBuiltinType({klass, single, array, fixed, metaFlags, holdsReferences});
    }

    template<class TTransfer, class T>
    void AddValueRow(SerializationBackend& backend, ScriptingClassPtr klass, uint32_t metaFlags, bool fixedBuffer)
    {
        SerializationCommandFunction fixed = nullptr;
        if constexpr (SerializeTraits<T>::IsBasicType())
            if (fixedBuffer)
                fixed = RowFunctions<TTransfer, T>::fixedBuffer;
        backend.AddBuiltinType({klass, RowFunctions<TTransfer, T>::single, RowFunctions<TTransfer, T>::array, fixed, metaFlags, 0});
    }

    inline ScriptingClassPtr Corlib(const char* name)
    {
        return kavrin_class_from_name(kavrin_get_corlib(), "System", name);
    }

    inline ScriptingClassPtr Engine(const char* name)
    {
        return FindEngineScriptClass("ZolvaEngine", name);
    }

    // The rows, in the order every backend shares.
    template<class TTransfer>
    void FillBuiltinRows(SerializationBackend& backend)
    {
        backend.ClearBuiltinTypes();
        AddValueRow<TTransfer, int32_t>(backend, Corlib("Int32"), 0, true);
        AddValueRow<TTransfer, uint8_t>(backend, Corlib("Boolean"), kScriptMetaBoolean, true);
        AddValueRow<TTransfer, float>(backend, Corlib("Single"), 0, true);
        backend.AddBuiltinType({Corlib("String"), &RowSingle<TTransfer, StringSlot>, &RowArray<TTransfer, StringSlot>, nullptr, 0, 0});
        AddValueRow<TTransfer, ScriptValues::Vector3f>(backend, Engine("Vector3"), 0, false);
        AddValueRow<TTransfer, ScriptValues::Int3>(backend, Engine("Vector3Int"), 0, false);
        AddValueRow<TTransfer, ScriptValues::Vector2f>(backend, Engine("Vector2"), 0, false);
        AddValueRow<TTransfer, ScriptValues::Int2>(backend, Engine("Vector2Int"), 0, false);
        AddValueRow<TTransfer, ScriptValues::Quaternionf>(backend, Engine("Quaternion"), 0, false);
        AddValueRow<TTransfer, ScriptValues::ColorRGBAf>(backend, Engine("Color"), 0, false);
        AddValueRow<TTransfer, ScriptValues::AABB>(backend, Engine("Bounds"), 0, false);
        AddValueRow<TTransfer, ScriptValues::BoundsInt>(backend, Engine("BoundsInt"), 0, false);
        AddValueRow<TTransfer, uint8_t>(backend, Corlib("Byte"), 0, true);
        AddValueRow<TTransfer, int16_t>(backend, Corlib("Int16"), 0, true);
        AddValueRow<TTransfer, int64_t>(backend, Corlib("Int64"), 0, true);
        AddValueRow<TTransfer, uint16_t>(backend, Corlib("Char"), kScriptMetaChar, true);
        AddValueRow<TTransfer, ScriptValues::Vector4f>(backend, Engine("Vector4"), 0, false);
        AddValueRow<TTransfer, ScriptValues::Rectf>(backend, Engine("Rect"), 0, false);
        AddValueRow<TTransfer, ScriptValues::RectInt>(backend, Engine("RectInt"), 0, false);
        AddValueRow<TTransfer, ScriptValues::Matrix4x4f>(backend, Engine("Matrix4x4"), 0, false);
        AddValueRow<TTransfer, ScriptValues::Color32>(backend, Engine("Color32"), 0, false);
        AddValueRow<TTransfer, ScriptValues::BitField>(backend, Engine("LayerMask"), 0, false);
        AddValueRow<TTransfer, ScriptValues::PropertyName>(backend, Engine("PropertyName"), 0, false);
        // The engine curve and gradient have routines for the five core backends only.
        if constexpr (kHasEngineValueRoutines<TTransfer> || kHasMembers<TTransfer>)
        {
            backend.AddBuiltinType({Engine("AnimationCurve"), &RowSingle<TTransfer, WrappedSlot<AnimationCurve> >,
                                    &RowArray<TTransfer, WrappedSlot<AnimationCurve> >, nullptr, 0, 0});
            backend.AddBuiltinType({Engine("Gradient"), &RowSingle<TTransfer, WrappedSlot<Gradient> >,
                                    &RowArray<TTransfer, WrappedSlot<Gradient> >, nullptr, 0, 0});
        }
        backend.AddBuiltinType({Engine("RectOffset"), &RowSingle<TTransfer, WrappedSlot<ScriptValues::RectOffset> >,
                                &RowArray<TTransfer, WrappedSlot<ScriptValues::RectOffset> >, nullptr, 0, 0});
        AddValueRow<TTransfer, int8_t>(backend, Corlib("SByte"), 0, true);
        AddValueRow<TTransfer, uint16_t>(backend, Corlib("UInt16"), 0, true);
        AddValueRow<TTransfer, uint32_t>(backend, Corlib("UInt32"), 0, true);
        AddValueRow<TTransfer, uint64_t>(backend, Corlib("UInt64"), 0, true);
        AddValueRow<TTransfer, double>(backend, Corlib("Double"), 0, true);
        // The style row joins while the immediate-mode GUI module is registered; the module
        // supplies the class.
        if (IIMGUI* imgui = GetIMGUIInterface())
            backend.AddBuiltinType({imgui->GetGUIStyleClass(), &RowSingle<TTransfer, WrappedSlot<GUIStyle> >,
                                    &RowArray<TTransfer, WrappedSlot<GUIStyle> >, nullptr, 0, 1});
        backend.engineObject = {GetScriptSerializationClasses().engineObject, &TransferScriptObjectReference<TTransfer>,
                                &TransferScriptObjectReferenceArray<TTransfer>, nullptr, 0, 1};
    }

    // ---- executors ----

    template<class TTransfer>
    void CallbackExecutor(const SerializationCommand& command, CommandExecutionState& state)
    {
        TTransfer& transfer = state.Transfer<TTransfer>();
        if ((transfer.GetFlags() & kTransferFlagClone0x80) != 0)
            return;
        bool reading = kIsReader<TTransfer>;
        if (reading ? command.afterDeserialize == 0 : command.beforeSerialize == 0)
            return;
        InvokeSerializationCallback(command, state);
    }

    template<class TTransfer>
    void ArrayFieldExecutor(const SerializationCommand& command, CommandExecutionState& state)
    {
        ArrayFieldAccessor accessor(command, state);
        ManagedArrayRef ref = accessor.Open(kIsReader<TTransfer>);
        bool held = ref.count != -1;
        if constexpr (!kIsReader<TTransfer>)
        {
            if (!held)
                ref.count = 0;   // a null array or list writes as empty and stays null
        }
        CommandExecutionState arrayState = state;
        arrayState.array = &ref;
        command.elementFunction(command, arrayState);
        state.cursor->current = arrayState.cursor->current;
        if (kIsReader<TTransfer> ? ref.count != -1 : held)
            accessor.StoreBack(ref);
    }

    template<class TTransfer>
    void NestedObjectExecutor(const SerializationCommand& command, CommandExecutionState& state)
    {
        TTransfer& transfer = state.Transfer<TTransfer>();
        CommandCursor children = TakeChildCommands(command, state);
        CommandExecutionState nested = ResolveNestedObjectTarget(command, state, &children);
        if constexpr (std::is_same_v<TTransfer, TypeTreeBuildTransfer>)
        {
            transfer.BeginTransfer(command.name, command.typeName, nullptr, NodeMeta(command));
            RunCommandRange(children, nested);
            transfer.EndTransfer();
        }
        else if constexpr (std::is_same_v<TTransfer, TypeTreeReadTransfer>)
        {
            if (transfer.BeginTransfer(command.name, command.typeName, nullptr, 1) == 0)
                return;
            RunCommandRange(children, nested);
            transfer.EndTransfer();
        }
        else if constexpr (kHasMembers<TTransfer> && kIsReader<TTransfer>)
        {
            if (!transfer.BeginMember(command.name, NodeMeta(command), command.typeName))
                return;
            RunCommandRange(children, nested);
            transfer.EndMember();
        }
        else if constexpr (kHasMembers<TTransfer>)
        {
            if (!transfer.BeginMember(command.name, 0, command.typeName))
                return;
            RunCommandRange(children, nested);
            transfer.EndMember();
        }
        else
        {
            RunCommandRange(children, nested);
        }
    }

    inline void RunOnElements(ManagedArrayRef& ref, const SerializationCommand& command, CommandExecutionState& state,
                       const CommandCursor& children, uint32_t count, TypeTreeReadTransfer* tree)
    {
        if (ref.array == nullptr)
            return;
        ArrayElementIterator elements(ref, command.elementClass, state);
        const char* typeName = command.elementTypeName != nullptr ? command.elementTypeName : "Generic Mono";
        for (uint32_t i = 0; i < count; ++i)
        {
            CommandCursor cursor = children;
            CommandExecutionState element = elements.Element(i, &cursor);
            if (tree != nullptr)
            {
                if (tree->BeginTransfer("data", typeName, nullptr, 1) == 0)
                    continue;
                RunCommandRange(cursor, element);
                tree->EndTransfer();
            }
            else
            {
                RunCommandRange(cursor, element);
            }
        }
    }

    // The "Array" node of an array of serializable classes or structs, inside the field's node:
    // described once from the child commands, or read into the field's managed array.
    inline void TransferNestedObjectArray(TypeTreeBuildTransfer& transfer, const SerializationCommand& command,
                                          CommandExecutionState& state, ManagedArrayRef&, CommandCursor& children)
    {
        transfer.BeginArrayTransfer("Array", "Array", 0, 0);
        CommandExecutionState element = state;
        element.data = nullptr;
        element.array = nullptr;
        SerializationCommand elementCommand = command;
        elementCommand.name = "data";
        elementCommand.typeName = command.elementTypeName != nullptr ? command.elementTypeName : "Generic Mono";
        elementCommand.fieldClass = command.elementClass;
        elementCommand.isValueType = kavrin_class_is_valuetype(command.elementClass);
        CommandExecutionState nested = ResolveNestedObjectTarget(elementCommand, element, &children);
        transfer.BeginTransfer("data", elementCommand.typeName, nullptr, 0);
        RunCommandRange(children, nested);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
    }

    inline void TransferNestedObjectArray(TypeTreeReadTransfer& transfer, const SerializationCommand& command,
                                          CommandExecutionState& state, ManagedArrayRef& ref, CommandCursor& children)
    {
        int32_t size = std::max(ref.count, 0);
        if (transfer.BeginArrayTransfer("Array", "Array", size) == 0)
            return;
        // Each element takes at least one byte of the object's data.
        size_t left = transfer.GetCachedReader().GetRangeEnd();
        uint32_t count = size < 0 || (size_t)size > left ? 0 : (uint32_t)size;
        if (ResizeManagedArray(ref, command.elementClass, count))
            RunOnElements(ref, command, state, children, count, &transfer);
        transfer.EndArrayTransfer();
    }

    template<class TTransfer>
    void NestedObjectArrayExecutor(const SerializationCommand& command, CommandExecutionState& state)
    {
        TTransfer& transfer = state.Transfer<TTransfer>();
        CommandCursor children = TakeChildCommands(command, state);
        ManagedArrayRef empty = {nullptr, 0};
        ManagedArrayRef& ref = state.array != nullptr ? *state.array : empty;
        if constexpr (std::is_same_v<TTransfer, BinaryWriteTransfer>)
        {
            int32_t count = std::max(ref.count, 0);
            transfer.GetCachedWriter().Write(count);
            RunOnElements(ref, command, state, children, (uint32_t)count, nullptr);
        }
        else if constexpr (std::is_same_v<TTransfer, BinaryReadTransfer>)
        {
            uint32_t count = 0;
            transfer.GetCachedReader().Read(count);
            count = transfer.CheckArrayCount(count, 1);
            if (!ResizeManagedArray(ref, command.elementClass, count))
                return;
            RunOnElements(ref, command, state, children, count, nullptr);
        }
        else if constexpr (std::is_same_v<TTransfer, PPtrRemapTransfer>)
        {
            RunOnElements(ref, command, state, children, (uint32_t)std::max(ref.count, 0), nullptr);
        }
        else if constexpr (kHasMembers<TTransfer> && !kIsReader<TTransfer>)
        {
            // An array member holding one object per element.
            if (!transfer.BeginMember(command.name, 0, "vector"))
                return;
            transfer.MakeArray();
            if (ref.array != nullptr)
            {
                ArrayElementIterator elements(ref, command.elementClass, state);
                for (uint32_t i = 0, n = (uint32_t)std::max(ref.count, 0); i < n; ++i)
                {
                    CommandCursor cursor = children;
                    CommandExecutionState element = elements.Element(i, &cursor);
                    transfer.BeginMember("data", 0, command.elementTypeName);
                    RunCommandRange(cursor, element);
                    transfer.EndMember();
                }
            }
            transfer.EndMember();
        }
        else if constexpr (kHasMembers<TTransfer>)
        {
            if (!transfer.BeginMember(command.name, NodeMeta(command), "Array"))
                return;
            auto* node = transfer.GetCurrentNode();
            if (!node->IsNull() && !node->IsArray())
                transfer.ReportUnexpectedNode();
            if (node->IsNull())
                ResizeManagedArray(ref, command.elementClass, 0);
            else if (node->IsArray() && ResizeManagedArray(ref, command.elementClass, node->Size()))
            {
                ArrayElementIterator elements(ref, command.elementClass, state);
                for (uint32_t i = 0; i < node->Size(); ++i)
                {
                    CommandCursor cursor = children;
                    CommandExecutionState element = elements.Element(i, &cursor);
                    transfer.EnterNode(&(*node)[i], command.elementTypeName);
                    RunCommandRange(cursor, element);
                    transfer.LeaveNode();
                }
            }
            transfer.EndMember();
        }
        else
        {
            // The outer node is named after the element class like its elements; no align
            // follows the array or the field (the elements' own fields keep theirs).
            const char* typeName = command.elementTypeName != nullptr ? command.elementTypeName : "Generic Mono";
            if constexpr (std::is_same_v<TTransfer, TypeTreeBuildTransfer>)
                transfer.BeginTransfer(command.name, typeName, nullptr, NodeMeta(command));
            else if (transfer.BeginTransfer(command.name, typeName, nullptr, 1) == 0)
                return;
            TransferNestedObjectArray(transfer, command, state, ref, children);
            transfer.EndTransfer();
        }
    }


    // The backend's rows (refilled: the classes of the script assemblies may have changed) and
    // executors.
    template<class TTransfer>
    void SetupBackend(SerializationBackend& backend)
    {
        FillBuiltinRows<TTransfer>(backend);
        backend.callbackExecutor = &CallbackExecutor<TTransfer>;
        backend.arrayFieldExecutor = &ArrayFieldExecutor<TTransfer>;
        backend.nestedObjectExecutor = &NestedObjectExecutor<TTransfer>;
        backend.nestedObjectArrayExecutor = &NestedObjectArrayExecutor<TTransfer>;
    }

    // Sets up the backend registered under id, registering it first when there is none.
    inline void RegisterOrRefill(uint8_t id, void (*setup)(SerializationBackend&))
    {
        SerializationBackend* existing = GetSerializationBackend({id, 0});
        if (existing != nullptr)
        {
            setup(*existing);
            return;
        }
        SerializationBackend* backend = new SerializationBackend();
        setup(*backend);
        RegisterSerializationBackend(id, backend);
    }
    template<class TTransfer>
    void RegisterOrRefill(uint8_t id)
    {
        RegisterOrRefill(id, &SetupBackend<TTransfer>);
    }

    // Runs the class's list for the key (built for the call when there is no record).
    template<class TTransfer>
    void RunScriptObject(TTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                         ScriptSerializationRecord* record, SerializationBackendKey key)
    {
        const SerializationCommandList* list = GetSerializationCommands(record, key);
        SerializationCommandList temporary;
        if (list == nullptr)
        {
            BuildSerializationCommandList(klass, key, temporary);
            list = &temporary;
        }
        const SerializationCommand* begin = list->commands.data();
        uint32_t count = (uint32_t)list->commands.size();
        CommandCursor cursor = {begin, begin, begin + count, count, count};
        CommandExecutionState state = {true, reinterpret_cast<uint8_t*>(object), klass, -1, &cursor, &transfer, nullptr};
        RunCommandRange(cursor, state);
    }
}
