/*
 * Turns the fields of a script class into flat lists of serialization commands, one list per
 * backend key, and provides the helpers that executors use to run them on live objects.
 * GetSerializationCommands is the way in: it builds a class's cache on first use by walking base
 * classes, fields and nested types against the tables of the registered backends. RunCommandRange
 * then steps through a list, and each executor reads or writes through a CommandExecutionState.
 * Backends and extra builders must be registered before a class is first asked for, since its
 * cache is not rebuilt. References to script objects that do not exist yet are queued during a
 * load and filled in afterwards.
 */
#include "Runtime/Scripting/Serialization/SerializationCommands.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // Fields of the root class are at depth 0, and each nested object or array element adds one.
    // Depth 7 is still accepted; at depth 8 classes, arrays and lists are dropped. This is what
    // ends the walk for indirect cycles such as A holding B holding A.
    constexpr int kMaxSerializationDepth = 7;

    // Every List`1 instantiation: the item array, then the count and the version.
    struct ListLayout
    {
        kavrin::Object header;
        kavrin::Array* _items;
        int32_t _size;
        int32_t _version;
    };

    // The registered descriptors, released at process exit.
    struct BackendTableHolder
    {
        std::vector<SerializationBackend*> backends;
        ~BackendTableHolder()
        {
            for (SerializationBackend* backend : backends)
                delete backend;
        }
    };

    // The table is a local static, so it exists from the first call on, and registration also
    // works from the constructors of other static objects.
    std::vector<SerializationBackend*>& BackendTable()
    {
        static BackendTableHolder s_Table;
        return s_Table.backends;
    }

    // Kept sorted by function address and free of duplicates, so the builders run in address order
    // and not in the order they were registered.
    std::vector<SerializationCommandBuilder>& ExtraBuilders()
    {
        static std::vector<SerializationCommandBuilder> s_Builders;
        return s_Builders;
    }

    ScriptingClassPtr CorlibClass(const char* nameSpace, const char* name)
    {
        return kavrin_class_from_name(kavrin_get_corlib(), nameSpace, name);
    }

    // Maps an instantiation such as List<int> to List`1, so that one pointer comparison recognizes
    // all of them. A class that is not inflated is its own definition.
    ScriptingClassPtr GenericDefinitionOf(ScriptingClassPtr klass)
    {
        if (klass == nullptr)
            return nullptr;
        if (kavrin_class_is_inflated(klass))
            return kavrin_class_get_generic_type_definition(klass);
        return klass;
    }
}

// ---- classes ----

ScriptingClassPtr FindEngineScriptClass(const char* nameSpace, const char* name)
{
    if (const ScriptingManagerQueries* queries = GetScriptingManagerQueries())
    {
        if (ScriptingClassPtr klass = queries->getScriptingClass("ZolvaEngine.dll", nameSpace, name))
            return klass;
    }
    if (kavrin::Image* image = kavrin_image_loaded("ZolvaEngine.CoreModule.dll"))
        return kavrin_class_from_name(image, nameSpace, name);
    return nullptr;
}

// The lookups run once, under call_once, so concurrent first callers wait for a filled table. A
// class that is not found then stays null for the rest of the process, hence the script assemblies
// have to be loaded before the first call. Code that uses an entry must treat null as a feature
// that is absent.
const ScriptSerializationClasses& GetScriptSerializationClasses()
{
    static ScriptSerializationClasses s_Classes;
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        ScriptSerializationClasses& c = s_Classes;
        c.engineObject = FindEngineScriptClass("ZolvaEngine", "Object");
        c.monoBehaviour = FindEngineScriptClass("ZolvaEngine", "MonoBehaviour");
        c.scriptableObject = FindEngineScriptClass("ZolvaEngine", "ScriptableObject");
        c.serializeField = FindEngineScriptClass("ZolvaEngine", "SerializeField");
        c.serializePrivateVariables = FindEngineScriptClass("ZolvaEngine", "SerializePrivateVariables");
        c.callbackReceiver = FindEngineScriptClass("ZolvaEngine", "ISerializationCallbackReceiver");
        c.exposedReference = FindEngineScriptClass("ZolvaEngine", "ExposedReference`1");
        c.multicastDelegate = CorlibClass("System", "MulticastDelegate");
        c.dictionary = CorlibClass("System.Collections.Generic", "Dictionary`2");
        c.list = CorlibClass("System.Collections.Generic", "List`1");
        c.fixedBufferAttribute = CorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
        c.formerlySerializedAs = FindEngineScriptClass("ZolvaEngine.Serialization", "FormerlySerializedAsAttribute");
        // These are the interface's own method declarations. AddSerializationCallbackCommand later
        // resolves them to the method a concrete class implements.
        if (c.callbackReceiver != nullptr)
        {
            c.onBeforeSerialize = kavrin_class_get_method_from_name(c.callbackReceiver, "OnBeforeSerialize", 0);
            c.onAfterDeserialize = kavrin_class_get_method_from_name(c.callbackReceiver, "OnAfterDeserialize", 0);
        }
    });
    return s_Classes;
}

// ---- backends ----

void SerializationBackend::AddBuiltinType(const BuiltinTypeEntry& entry)
{
    if (entry.klass == nullptr)
        return;     // the script assemblies do not declare this type
    // Grows the table 32, 64, 128 and so on. Growth moves the entries, so a pointer returned by
    // FindBuiltinTypeEntry must not be kept across a call to this method.
    if (builtins.size() == builtins.capacity())
        builtins.reserve(builtins.capacity() == 0 ? 32 : builtins.capacity() * 2);
    // The lookup takes the first entry with a matching class, so a second entry for the same class
    // has no effect.
    builtins.push_back(entry);
}

// Takes ownership of the backend through the table. The id is the index: id 6 in an empty table
// makes it seven slots long, with slots 0 to 5 null until they are registered.
void RegisterSerializationBackend(uint8_t id, SerializationBackend* backend)
{
    std::vector<SerializationBackend*>& table = BackendTable();
    if (table.size() < (size_t)id + 1)
        table.resize((size_t)id + 1, nullptr);
    table[id] = backend;
}

// Null both for an id past the end of the table and for a gap inside it. Only the id part of the
// key selects the backend; referencesOnly filters the fields while building.
SerializationBackend* GetSerializationBackend(SerializationBackendKey key)
{
    std::vector<SerializationBackend*>& table = BackendTable();
    return key.id < table.size() ? table[key.id] : nullptr;
}

// Registering the same function twice keeps one entry. Caches that already exist do not gain the
// new builder's lists, because builders run only when a cache is created.
void RegisterSerializationCommandBuilder(SerializationCommandBuilder builder)
{
    std::vector<SerializationCommandBuilder>& builders = ExtraBuilders();
    auto less = [](SerializationCommandBuilder a, SerializationCommandBuilder b) { return (uintptr_t)a < (uintptr_t)b; };
    auto it = std::lower_bound(builders.begin(), builders.end(), builder, less);
    if (it == builders.end() || *it != builder)
        builders.insert(it, builder);
}

// Returns false if the builder was not registered. Lists it already added to a cache stay there.
bool UnregisterSerializationCommandBuilder(SerializationCommandBuilder builder)
{
    std::vector<SerializationCommandBuilder>& builders = ExtraBuilders();
    auto it = std::find(builders.begin(), builders.end(), builder);
    if (it == builders.end())
        return false;
    builders.erase(it);
    return true;
}

// ---- building ----

struct SerializedFieldContext
{
    ScriptingFieldPtr field;
    ScriptingClassPtr fieldClass;
    kavrin::Type* fieldType;
    int32_t typeKind;
    uint32_t attributes;
    const char* name;
    int depth;
    const SerializedFieldContext* parent;
};

namespace
{
    // A null definition, from a lookup that failed, matches nothing rather than matching a null
    // class.
    bool IsCorlibGeneric(ScriptingClassPtr klass, ScriptingClassPtr definition)
    {
        return definition != nullptr && klass != nullptr && GenericDefinitionOf(klass) == definition;
    }

    // Gives, for instance, "Game::Player.health", or "Player.health" for a class without a
    // namespace. The class named is the one that declares the field, which can be a base of the
    // one being walked.
    std::string FieldPath(ScriptingFieldPtr field)
    {
        ScriptingClassPtr owner = kavrin_field_get_parent(field);
        const char* ns = kavrin_class_get_namespace(owner);
        std::string path;
        if (ns != nullptr && *ns != 0)
            path = std::string(ns) + "::";
        return path + kavrin_class_get_name(owner) + "." + kavrin_field_get_name(field);
    }

    // Lists the chain from the innermost field outwards by following parent. The numbering starts
    // at 8, the first depth that is refused, and falls by one for each step out.
    void ReportDepthLimit(const SerializedFieldContext& field)
    {
        std::string hierarchy;
        int level = kMaxSerializationDepth + 1;
        for (const SerializedFieldContext* f = &field; f != nullptr; f = f->parent)
            hierarchy += std::to_string(level--) + ": " + FieldPath(f->field) + "\n";
        std::string message = "Serialization depth limit " + std::to_string(kMaxSerializationDepth) + " exceeded at '" +
                              FieldPath(field.field) +
                              "'. There may be an object composition cycle in one or more of your serialized classes.\n\n"
                              "Serialization hierarchy:\n" + hierarchy;
        WarningString(message);
    }

    // Decides on the field alone, before its type is matched with a backend, so true does not yet
    // mean that a command results. The refusals come first and hold even for fields that carry the
    // serialize attribute.
    bool ShouldSerializeField(const CommandBuildContext& context, const SerializedFieldContext& field, bool& reported)
    {
        const ScriptSerializationClasses& classes = GetScriptSerializationClasses();
        if ((field.attributes & 0xB0) != 0)
            return false;   // static, read-only or not serialized
        if (IsCorlibGeneric(field.fieldClass, classes.dictionary))
            return false;
        if (field.typeKind == kTypeKindClass)
        {
            if (classes.multicastDelegate != nullptr && kavrin_class_is_subclass_of(field.fieldClass, classes.multicastDelegate, false))
                return false;
            // A field of the very class being walked would nest without end, so it is dropped here
            // without a warning. Engine objects are exempt, because they are handled as references
            // through the backend's engineObject entry and are not expanded. Longer cycles are
            // left to the depth limit below.
            if (field.fieldClass == context.classWalked &&
                (classes.engineObject == nullptr || !kavrin_class_is_subclass_of(field.fieldClass, classes.engineObject, false)))
                return false;
        }
        // Only the kinds through which a type can contain itself are cut off. Plain values and
        // structs pass at this depth, as a struct cannot hold itself by value.
        if (field.depth > kMaxSerializationDepth &&
            (field.typeKind == kTypeKindClass || field.typeKind == kTypeKindSZArray || IsCorlibGeneric(field.fieldClass, classes.list)))
        {
            // The flag travels through the child lists and from one backend to the next, so
            // building a cache logs a single depth warning however many fields run into the limit.
            if (!reported)
            {
                ReportDepthLimit(field);
                reported = true;
            }
            return false;
        }
        if (std::strchr(field.name, '.') != nullptr)
            return false;
        // Fields that pass this test need no attribute. The others are accepted if the class they
        // are walked in opts in as a whole, or if the field itself carries the serialize
        // attribute.
        if ((field.attributes & 7) == 6)
            return true;
        if (classes.serializePrivateVariables != nullptr && kavrin_class_has_attribute(context.classWalked, classes.serializePrivateVariables))
            return true;
        return classes.serializeField != nullptr && kavrin_field_has_attribute(field.field, classes.serializeField);
    }

    // Fills in what the commands share. The element members start out as the field's own type,
    // which suits single values; the array and fixed buffer cases overwrite them. The caller still
    // has to set execute.
    SerializationCommand FieldCommand(const SerializedFieldContext& field)
    {
        SerializationCommand command = {};
        command.field = field.field;
        command.name = field.name;
        command.typeName = kavrin_class_get_name(field.fieldClass);
        command.fieldClass = field.fieldClass;
        command.typeKind = field.typeKind;
        command.offset = kavrin_field_get_offset(field.field);
        command.elementClass = field.fieldClass;
        command.elementTypeKind = field.typeKind;
        command.isValueType = kavrin_class_is_valuetype(field.fieldClass);
        return command;
    }

    // Finds the backend's handler for a type, or null if it has none. The field serves only to
    // word the error message. The result points into the backend's own table.
    const BuiltinTypeEntry* FindBuiltinTypeEntry(const SerializationBackend& backend, ScriptingClassPtr klass,
                                                 const SerializedFieldContext& field)
    {
        if (klass == nullptr)
            return nullptr;
        // An enum is handled as its underlying integer type, so an enum based on int uses the
        // entry for int. Two underlying kinds are refused with an error that names the field.
        if (kavrin_class_is_enum(klass))
        {
            kavrin::Type* base = kavrin_class_enum_basetype(klass);
            int kind = kavrin_type_get_type(base);
            if (kind == 10 || kind == 11)
            {
                char* baseName = kavrin_type_get_name(base);
                ErrorStringFormat("Unsupported enum type '%s' used for field '%s' in class '%s'", baseName, field.name,
                                  kavrin_class_get_name(kavrin_field_get_parent(field.field)));
                // The runtime hands over a name allocated for the caller, so it is released here,
                // after the message has been formatted.
                kavrin_free(baseName);
                return nullptr;
            }
            klass = kavrin_class_from_type(base);
        }
        for (const BuiltinTypeEntry& entry : backend.builtins)
            if (entry.klass == klass)
                return &entry;
        // Tried after the table, so a class derived from the engine object can have an entry of
        // its own, while the rest share the backend's engineObject entry.
        const ScriptSerializationClasses& classes = GetScriptSerializationClasses();
        if (!kavrin_class_is_valuetype(klass) && classes.engineObject != nullptr &&
            kavrin_class_is_subclass_of(klass, classes.engineObject, false))
            return &backend.engineObject;
        return nullptr;
    }

    // Says whether a type may be expanded field by field. It has to carry the required class flag,
    // be concrete, and come from an assembly the script manager lists; corlib types are refused
    // even if flagged. Without a script manager no type qualifies, so nested objects then yield no
    // commands.
    bool IsSerializableNestedClass(ScriptingClassPtr klass)
    {
        if (klass == nullptr || (kavrin_class_get_flags(klass) & 0x2000) == 0 || kavrin_class_is_abstract(klass) ||
            kavrin_class_is_interface(klass))
            return false;
        kavrin::Image* image = kavrin_class_get_image(klass);
        if (image == kavrin_get_corlib())
            return false;
        const ScriptingManagerQueries* queries = GetScriptingManagerQueries();
        if (queries == nullptr)
            return false;
        for (int i = 0, n = queries->getAssemblyCount(); i < n; ++i)
            if (queries->getAssemblyImage(i) == image)
                return true;
        return false;
    }

    // Adds a command for the class's before or after callback if it implements the receiver
    // interface. The concrete method is resolved now, so that running the command needs no virtual
    // lookup.
    void AddSerializationCallbackCommand(const CommandBuildContext& context, SerializationCommandList& list, bool before)
    {
        const ScriptSerializationClasses& classes = GetScriptSerializationClasses();
        ScriptingClassPtr klass = context.classWalked;
        if (classes.callbackReceiver == nullptr || !kavrin_class_is_subclass_of(klass, classes.callbackReceiver, true))
            return;
        ScriptingMethodPtr method = before ? classes.onBeforeSerialize : classes.onAfterDeserialize;
        if (method == nullptr || kavrin_class_is_abstract(klass))
            return;
        // The lookup of the implementation needs an instance, and an abstract class cannot supply
        // one, hence the check above. The probe is allocated without running its constructor and
        // is not kept.
        ScriptingObjectPtr probe = ScriptingObjectNew(klass);
        if (probe == nullptr)
            return;
        ScriptingMethodPtr implementation = kavrin_object_get_virtual_method(probe, method);
        // Getting the interface's own declaration back means that no implementation was found.
        if (implementation == nullptr || implementation == method)
            return;
        SerializationCommand command = {};
        command.execute = context.backend->callbackExecutor;
        command.typeName = kavrin_class_get_name(klass);
        command.fieldClass = klass;
        command.elementClass = klass;
        command.isValueType = kavrin_class_is_valuetype(klass);
        command.callback = implementation;
        command.beforeSerialize = before ? 1 : 0;
        command.afterDeserialize = before ? 0 : 1;
        // A backend that leaves callbackExecutor null gets no callback commands at all, since
        // RunCommandRange calls execute without testing it.
        if (command.execute != nullptr)
            list.commands.push_back(command);
    }

    // Stores a nested object as its head followed directly by its commands. childCount covers all
    // descendants, not just direct children: if A holds an int and a B with two fields, the order
    // is A, int, B, b1, b2, with a count of 4 for A and 2 for B. TakeChildCommands relies on this
    // layout.
    void AppendChildren(SerializationCommandList& list, SerializationCommand& head, SerializationCommandList& child)
    {
        // Must be set before the push, because the list stores a copy of the head.
        head.childCount = (uint32_t)child.commands.size();
        list.commands.push_back(head);
        for (const SerializationCommand& c : child.commands)
            list.commands.push_back(c);
        list.depthWarningReported |= child.depthWarningReported;
    }

    // Walks a nested type into a list of its own, so that the caller can count the commands or
    // discard them. describedClass is left unset, so renamed fields are recorded under the nested
    // type's own name.
    void BuildChildList(const CommandBuildContext& context, ScriptingClassPtr klass, int depth, const SerializedFieldContext& field,
                        SerializationCommandList& parentList, SerializationCommandList& child)
    {
        CommandBuildContext childContext = {klass, context.rootClass, depth, context.key, context.backend};
        // Starts from the parent's flag, so that a warning already logged is not repeated inside
        // the child.
        child.depthWarningReported = parentList.depthWarningReported;
        BuildSerializationCommands(childContext, child, false, &field);
    }

    // Adds the commands for one accepted field. The cases are tried in order: array or list, fixed
    // buffer, builtin type, nested object. A field that fits none of them, or whose backend entry
    // lacks the needed function, is left out silently.
    void AddFieldCommands(const CommandBuildContext& context, const SerializedFieldContext& field, SerializationCommandList& list)
    {
        const ScriptSerializationClasses& classes = GetScriptSerializationClasses();
        SerializationBackend& backend = *context.backend;
        bool referencesOnly = context.key.referencesOnly != 0;

        bool isList = IsCorlibGeneric(field.fieldClass, classes.list);
        if (field.typeKind == kTypeKindSZArray || isList)
        {
            ScriptingClassPtr elementClass = isList ? kavrin_class_get_generic_argument(field.fieldClass, 0)
                                                    : kavrin_class_get_element_class(field.fieldClass);
            if (elementClass == nullptr)
                return;
            int32_t elementKind = kavrin_type_get_type(kavrin_class_get_type(elementClass));
            // A copy that differs only in class and depth, so an error about the element type
            // still names the field that holds the array.
            SerializedFieldContext element = field;
            element.fieldClass = elementClass;
            element.depth = field.depth + 1;
            SerializationCommand command = FieldCommand(field);
            command.execute = backend.arrayFieldExecutor;
            command.elementClass = elementClass;
            command.elementTypeKind = elementKind;
            command.elementTypeName = kavrin_class_get_name(elementClass);
            if (const BuiltinTypeEntry* entry = FindBuiltinTypeEntry(backend, elementClass, element))
            {
                command.metaFlags |= entry->metaFlags;
                command.holdsReferences |= entry->holdsReferences;
                // When only references are wanted, an int array is of no use and is dropped, while
                // an array of engine objects stays.
                if (entry->array == nullptr || (referencesOnly && entry->holdsReferences == 0))
                    return;
                command.elementFunction = entry->array;
                list.commands.push_back(command);
                return;
            }
            // An element that is itself an array or a list gets no command here unless the backend
            // has an entry for that exact type.
            if ((elementKind == kTypeKindValueType || elementKind == kTypeKindClass) && IsSerializableNestedClass(elementClass))
            {
                SerializationCommandList child;
                BuildChildList(context, elementClass, element.depth, field, list, child);
                // A nested type without references yields an empty child, and then the head is
                // dropped too. In a normal build the head is kept even with no children, so the
                // field still gets a command.
                if (referencesOnly && child.commands.empty())
                    return;
                command.elementFunction = backend.nestedObjectArrayExecutor;
                AppendChildren(list, command, child);
            }
            return;
        }

        // Has to come before the nested object case, which would otherwise expand the buffer's
        // struct as an ordinary value. It applies only to fields with a parent context, that is,
        // fields found directly in a nested type.
        if (field.typeKind == kTypeKindValueType && field.parent != nullptr && classes.fixedBufferAttribute != nullptr &&
            kavrin_field_has_attribute(field.field, classes.fixedBufferAttribute))
        {
            ScriptingFieldPtr elementField = kavrin_class_get_field_from_name(field.fieldClass, "FixedElementField");
            if (elementField == nullptr)
                return;
            ScriptingClassPtr elementClass = kavrin_class_from_type(kavrin_field_get_type(elementField));
            // Compares the element type directly with the table. The enum and engine object rules
            // of FindBuiltinTypeEntry play no part for fixed buffers.
            for (const BuiltinTypeEntry& entry : backend.builtins)
            {
                if (entry.klass != elementClass)
                    continue;
                if (entry.fixedBuffer == nullptr)
                    return;
                SerializationCommand command = FieldCommand(field);
                command.execute = entry.fixedBuffer;
                command.elementClass = elementClass;
                command.elementTypeKind = kavrin_type_get_type(kavrin_class_get_type(elementClass));
                command.elementTypeName = kavrin_class_get_name(elementClass);
                command.metaFlags = entry.metaFlags | kScriptMetaFixedBuffer;
                list.commands.push_back(command);
                return;
            }
            return;
        }

        if (const BuiltinTypeEntry* entry = FindBuiltinTypeEntry(backend, field.fieldClass, field))
        {
            if (referencesOnly && entry->holdsReferences == 0)
                return;
            if (entry->single == nullptr)
                return;
            SerializationCommand command = FieldCommand(field);
            command.execute = entry->single;
            command.metaFlags |= entry->metaFlags;
            command.holdsReferences = entry->holdsReferences;
            list.commands.push_back(command);
            return;
        }

        // Of the generic instances only ExposedReference is expanded, and it is recognized by
        // class name because each instantiation is a different class. Other generic instances end
        // here without a command.
        bool nestedKind = field.typeKind == kTypeKindValueType || field.typeKind == kTypeKindClass ||
                          (field.typeKind == kTypeKindGenericInstance && classes.exposedReference != nullptr &&
                           std::strcmp(kavrin_class_get_name(field.fieldClass), kavrin_class_get_name(classes.exposedReference)) == 0);
        if (!nestedKind || !IsSerializableNestedClass(field.fieldClass))
            return;
        SerializationCommandList child;
        BuildChildList(context, field.fieldClass, field.depth + 1, field, list, child);
        if (referencesOnly && child.commands.empty())
            return;
        SerializationCommand command = FieldCommand(field);
        command.execute = backend.nestedObjectExecutor;
        AppendChildren(list, command, child);
    }
}

// Walks one class into the list: before callback, inherited fields, own fields, after callback.
// The base class recursion appends to the same list with isBaseClass set, so the callbacks appear
// once, around the fields of the whole hierarchy.
void BuildSerializationCommands(const CommandBuildContext& context, SerializationCommandList& list, bool isBaseClass,
                                const SerializedFieldContext* parent)
{
    const ScriptSerializationClasses& classes = GetScriptSerializationClasses();
    if (!isBaseClass)
        AddSerializationCallbackCommand(context, list, true);

    // Readers look a field's former names up under the name of the type they are reading, which
    // for inherited fields is the derived class.
    ScriptingClassPtr described = isBaseClass && context.describedClass != nullptr ? context.describedClass : context.classWalked;
    // The walk up ends at the engine's script base classes, Dictionary and the corlib roots, whose
    // own fields are not serialized this way. The bases go first, so the base-most class's fields
    // lead the list.
    ScriptingClassPtr base = kavrin_class_get_parent(context.classWalked);
    if (base != nullptr && base != classes.monoBehaviour && base != classes.scriptableObject && base != classes.engineObject &&
        !IsCorlibGeneric(base, classes.dictionary) && base != CorlibClass("System", "Object") &&
        base != CorlibClass("System", "ValueType"))
    {
        CommandBuildContext baseContext = context;
        baseContext.classWalked = base;
        baseContext.describedClass = described;
        BuildSerializationCommands(baseContext, list, true, nullptr);
    }

    void* iterator = nullptr;
    while (ScriptingFieldPtr field = kavrin_class_get_fields(context.classWalked, &iterator))
    {
        kavrin::Type* type = kavrin_field_get_type(field);
        SerializedFieldContext fieldContext = {};
        fieldContext.field = field;
        fieldContext.fieldType = type;
        fieldContext.fieldClass = kavrin_class_from_type(type);
        fieldContext.typeKind = kavrin_type_get_type(type);
        fieldContext.attributes = kavrin_field_get_flags(field);
        fieldContext.name = kavrin_field_get_name(field);
        fieldContext.depth = context.depth;
        fieldContext.parent = parent;
        if (fieldContext.fieldClass == nullptr)
            continue;
        if (ShouldSerializeField(context, fieldContext, list.depthWarningReported))
        {
            // A field may carry several former names; the loop reads them by index until one is
            // missing. It runs once for each list built, so the same rename is registered again
            // for every backend that walks the class.
            for (int nth = 0; classes.formerlySerializedAs != nullptr; ++nth)
            {
                const char* formerName = kavrin_field_get_nth_attribute_argument(field, classes.formerlySerializedAs, nth, 0);
                if (formerName == nullptr)
                    break;
                RegisterFieldRename(kavrin_class_get_name(described), formerName, fieldContext.name);
            }
            AddFieldCommands(context, fieldContext, list);
        }
    }

    if (!isBaseClass)
        AddSerializationCallbackCommand(context, list, false);
}

// Builds the whole list for a root class at depth 0. With an unregistered backend or a null class
// the list is left as it was.
void BuildSerializationCommandList(ScriptingClassPtr klass, SerializationBackendKey key, SerializationCommandList& list)
{
    SerializationBackend* backend = GetSerializationBackend(key);
    if (backend == nullptr || klass == nullptr)
        return;
    CommandBuildContext context = {klass, klass, 0, key, backend};
    BuildSerializationCommands(context, list, false, nullptr);
}

// Fills the next free slot and carries the warning flag in and out. A full cache ignores the
// request. A key whose backend is missing still takes a slot, so looking it up gives an empty list
// and not null.
void BuildCommandsIntoCache(SerializationBackendKey key, ScriptingClassPtr klass, ScriptClassSerializationCache& cache, bool& reported)
{
    if (cache.count >= ScriptClassSerializationCache::kSlotCount)
        return;
    SerializationCommandList& list = cache.lists[cache.count];
    list.depthWarningReported = reported;
    BuildSerializationCommandList(klass, key, list);
    reported = list.depthWarningReported;
    cache.keys[cache.count++] = key;
}

namespace
{
    ScriptClassSerializationCache* CreateScriptClassSerializationCache(ScriptingClassPtr klass)
    {
        ScriptClassSerializationCache* cache = new ScriptClassSerializationCache();
        bool reported = false;
        const SerializationBackendKey keys[] = {{1, 0}, {3, 0}, {6, 0}, {7, 1}, {5, 0}};
        // The standard keys take the first five slots; the extra builders after them share what is
        // left.
        for (const SerializationBackendKey& key : keys)
            BuildCommandsIntoCache(key, klass, *cache, reported);
        for (SerializationCommandBuilder builder : ExtraBuilders())
            builder(klass, *cache, reported);
        return cache;
    }
}

// Frees the cache, and with it the lists that GetSerializationCommands has handed out for this
// record. A record that was never asked for holds null, which delete accepts.
ScriptSerializationRecord::~ScriptSerializationRecord()
{
    delete cache.load();
}

// Returns the list for the key, building the lists for all keys on the first call. Null means no
// record, no class, or a key that no slot holds. The pointer stays good as long as the record
// does.
const SerializationCommandList* GetSerializationCommands(ScriptSerializationRecord* record, SerializationBackendKey key)
{
    if (record == nullptr || record->klass == nullptr)
        return nullptr;
    ScriptClassSerializationCache* cache = record->cache.load(std::memory_order_acquire);
    if (cache == nullptr)
    {
        // No lock is held, so two threads may build the same cache at once, and the extra builders
        // may then run concurrently for one class.
        ScriptClassSerializationCache* created = CreateScriptClassSerializationCache(record->klass);
        ScriptClassSerializationCache* expected = nullptr;
        // The first thread to publish wins. The release side makes the filled lists visible to the
        // acquire load above. On failure expected receives the winner's pointer, so the loser
        // deletes its own copy and uses that one.
        if (record->cache.compare_exchange_strong(expected, created, std::memory_order_acq_rel))
            cache = created;
        else
        {
            delete created;
            cache = expected;
        }
    }
    for (uint32_t i = 0; i < cache->count; ++i)
        if (cache->keys[i] == key)
            return &cache->lists[i];
    return nullptr;
}

// ---- running ----

void RunCommandRange(CommandCursor& cursor, CommandExecutionState& state)
{
    CommandCursor* saved = state.cursor;
    state.cursor = &cursor;
    while (cursor.current != cursor.end)
    {
        const SerializationCommand& command = *cursor.current;
        // Advanced before the call, so that the executor finds the cursor on its first child. An
        // executor with children must take them with TakeChildCommands, or they would run next as
        // siblings, against the wrong object.
        ++cursor.current;
        cursor.remaining = (uint32_t)(cursor.end - cursor.current);
        command.execute(command, state);
    }
    state.cursor = saved;
}

// Splits off the children of the running command and moves the parent past them. With 5 commands
// left and a childCount of 4, the child cursor covers 4 and the parent keeps 1. Call it once per
// command; a second call would take the siblings.
CommandCursor TakeChildCommands(const SerializationCommand& command, CommandExecutionState& state)
{
    CommandCursor& parent = *state.cursor;
    // Limited to what the parent range still holds, so the child cursor cannot run past its end.
    uint32_t count = std::min<uint32_t>(command.childCount, (uint32_t)(parent.end - parent.current));
    CommandCursor child = {parent.current, parent.current, parent.current + count, count, count};
    parent.current += count;
    parent.remaining = (uint32_t)(parent.end - parent.current);
    return child;
}

// ---- support ----

ScriptingObjectPtr NewScriptObjectWithConstructor(ScriptingClassPtr klass)
{
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object != nullptr)
        ScriptingObjectInvokeDefaultConstructor(object);
    return object;
}

// Calls the method by name if the object's class has it; most of the work is the lookup, and a
// class without it is simply passed over. An exception from the script is logged and does not
// reach the caller.
void InvokeInternalOnAfterDeserialize(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    ScriptingMethodPtr method = ScriptingClassFindMethod(ScriptingObjectGetClass(object), "InternalOnAfterDeserialize", 0,
                                                         kMethodSearchInstanceOnly);
    if (method == nullptr)
        return;
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(method, object, nullptr, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
}

// Valid only for fields of reference type, as the field's memory is read as an object pointer.
// Null means either that there is no target or that the field is null.
ScriptingObjectPtr GetFieldObject(const SerializationCommand& command, const CommandExecutionState& state)
{
    if (state.data == nullptr)
        return nullptr;
    return *reinterpret_cast<ScriptingObjectPtr*>(state.FieldAddress(command));
}

// With storeBack false the new object is returned but the owner's field stays null, which gives
// the caller a default instance without changing the script's data.
ScriptingObjectPtr GetOrCreateFieldObject(const SerializationCommand& command, const CommandExecutionState& state, bool storeBack)
{
    if (ScriptingObjectPtr held = GetFieldObject(command, state))
        return held;
    ScriptingObjectPtr created = NewScriptObjectWithConstructor(command.fieldClass);
    if (created != nullptr && storeBack && state.data != nullptr)
        *reinterpret_cast<ScriptingObjectPtr*>(state.FieldAddress(command)) = created;
    return created;
}

// Works out where the commands of a nested object read and write. A struct is addressed inside its
// owner's memory, while a class instance becomes a target of its own.
CommandExecutionState ResolveNestedObjectTarget(const SerializationCommand& command, const CommandExecutionState& state,
                                                CommandCursor* cursor)
{
    CommandExecutionState nested = state;
    nested.klass = command.fieldClass;
    nested.cursor = cursor;
    nested.array = nullptr;
    // There is no owner to read from: a struct gets a fresh boxed instance to stand on, and a
    // class gets null data, which the helpers here take as no target.
    if (state.data == nullptr)
    {
        nested.isObject = true;
        nested.offset = -1;
        nested.data = command.isValueType ? reinterpret_cast<uint8_t*>(ScriptingObjectNew(command.fieldClass)) : nullptr;
        return nested;
    }
    if (command.isValueType)
    {
        nested.isObject = false;
        nested.data = state.data;
        // Field offsets count from the start of a boxed object, 16 bytes ahead of a struct's own
        // data. A struct at 24 in an object gets offset 24; a struct inside it with field offset
        // 20 gets 20 + 24 - 16 = 28, still relative to the same object.
        nested.offset = command.offset + (state.isObject ? 0 : state.offset - 16);
        return nested;
    }
    nested.isObject = true;
    nested.offset = -1;
    // Creates a missing object and stores it in the owner, so a null field of this kind is no
    // longer null after the call.
    nested.data = reinterpret_cast<uint8_t*>(GetOrCreateFieldObject(command, state, true));
    return nested;
}

bool IsListClass(ScriptingClassPtr klass)
{
    return IsCorlibGeneric(klass, GetScriptSerializationClasses().list);
}

ArrayFieldAccessor::ArrayFieldAccessor(const SerializationCommand& command, const CommandExecutionState& state)
    : m_Command(command), m_State(state), m_List(nullptr)
{
}

// Gives the array behind an array field or a list field. A count of -1 means there is nothing to
// work on, as opposed to 0 for an empty one. createList matters only for list fields; a null array
// stays null here.
ManagedArrayRef ArrayFieldAccessor::Open(bool createList)
{
    ManagedArrayRef ref = {nullptr, -1};
    if (m_State.data == nullptr)
        return ref;
    if (IsListClass(m_Command.fieldClass))
    {
        m_List = GetFieldObject(m_Command, m_State);
        if (m_List == nullptr && !createList)
            return ref;
        if (m_List == nullptr)
        {
            m_List = NewScriptObjectWithConstructor(m_Command.fieldClass);
            if (m_List == nullptr)
                return ref;
            *reinterpret_cast<ScriptingObjectPtr*>(m_State.FieldAddress(m_Command)) = m_List;
        }
        ListLayout* list = reinterpret_cast<ListLayout*>(m_List);
        ref.array = list->_items;
        // A list's array is usually longer than its size, so the size counts, limited to the
        // array's length. Size 3 with 8 slots gives 3.
        ref.count = list->_items != nullptr ? std::min<int32_t>(list->_size, (int32_t)kavrin_array_length(list->_items)) : 0;
        return ref;
    }
    ref.array = reinterpret_cast<ScriptingArrayPtr>(GetFieldObject(m_Command, m_State));
    ref.count = ref.array != nullptr ? (int32_t)kavrin_array_length(ref.array) : -1;
    return ref;
}

// Writes the array back to the field or list that Open looked at. Open must have run first: it
// records the list object, and without it a list field would be overwritten with a bare array. A
// count of -1 leaves the field alone.
void ArrayFieldAccessor::StoreBack(const ManagedArrayRef& ref)
{
    if (m_State.data == nullptr || ref.count == -1)
        return;
    if (m_List != nullptr)
    {
        ListLayout* list = reinterpret_cast<ListLayout*>(m_List);
        // Compared before _items is replaced. The version goes up only when the array is swapped,
        // which lets running enumerators notice; changes to elements in the same array do not
        // count.
        if (list->_items != ref.array)
            ++list->_version;
        list->_items = ref.array;
        list->_size = ref.array != nullptr ? std::min<int32_t>(ref.count, (int32_t)kavrin_array_length(ref.array)) : 0;
        return;
    }
    *reinterpret_cast<ScriptingArrayPtr*>(m_State.FieldAddress(m_Command)) = ref.array;
}

// Address of element 0. The array must not be null, as the offset is added without a test.
void* ManagedArrayData(ScriptingArrayPtr array)
{
    return reinterpret_cast<uint8_t*>(array) + kavrin::kArrayDataOffset;
}

// Keeps the array only if its length is exactly count; otherwise a new one takes its place and the
// old elements are not copied. A list with 8 slots asked for 3 gets a new array of 3, and a null
// array asked for 0 becomes an empty one. On failure the reference is unchanged.
bool ResizeManagedArray(ManagedArrayRef& ref, ScriptingClassPtr elementClass, uint32_t count)
{
    if (ref.array != nullptr && kavrin_array_length(ref.array) == count)
    {
        ref.count = (int32_t)count;
        return true;
    }
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, kavrin_class_array_element_size(elementClass), count);
    if (array == nullptr)
        return false;
    ref.array = array;
    ref.count = (int32_t)count;
    return true;
}

// Value type and element size are the same for all elements, so they are looked up once here.
ArrayElementIterator::ArrayElementIterator(ManagedArrayRef& ref, ScriptingClassPtr elementClass, const CommandExecutionState& parent)
    : m_Ref(ref), m_ElementClass(elementClass), m_Parent(parent)
{
    m_ValueType = kavrin_class_is_valuetype(elementClass);
    m_ElementSize = kavrin_class_array_element_size(elementClass);
}

// Gives the state for running commands on one element. The index is not checked, so the caller
// must keep it below the array's length, and the array must not be null.
CommandExecutionState ArrayElementIterator::Element(uint32_t index, CommandCursor* cursor)
{
    CommandExecutionState element = m_Parent;
    element.klass = m_ElementClass;
    element.cursor = cursor;
    element.array = nullptr;
    // With an element size of 12, index 3 lies 36 bytes into the data. For classes the slot holds
    // a pointer; for structs it holds the value itself.
    uint8_t* slot = static_cast<uint8_t*>(ManagedArrayData(m_Ref.array)) + (size_t)index * (size_t)m_ElementSize;
    if (m_ValueType)
    {
        element.isObject = false;
        element.data = slot;
        // The slot is the start of the struct's data, with no object header before it, so offset 0
        // fits the addressing used by ResolveNestedObjectTarget.
        element.offset = 0;
        return element;
    }
    // The reference is to the array slot, so a newly made object is stored in the array itself.
    // Visiting elements therefore replaces nulls with constructed instances, even if the commands
    // only read.
    ScriptingObjectPtr& object = *reinterpret_cast<ScriptingObjectPtr*>(slot);
    if (object == nullptr)
        object = NewScriptObjectWithConstructor(m_ElementClass);
    element.isObject = true;
    element.offset = -1;
    element.data = reinterpret_cast<uint8_t*>(object);
    return element;
}

// The id 0 stands for no object, as it does in ScriptingObjectToInstanceID.
ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    // On the loading thread an object of the load is taken as the load holds it, read or only
    // made, never loaded and integrated out of turn: a script component the load reads later has
    // no script object yet (DeferScriptObjectReference fills such a field afterwards).
    if ((transferFlags & kTransferFlagLoadingThread) != 0)
        return ScriptingWrapperFor(DereferenceForReading(instanceID, true));
    return ScriptingWrapperForInstanceID(instanceID);
}

namespace
{
    // A field still waiting for its script object. The slot is a raw address that is written
    // later, so the memory holding the field must stay in place until the queue is resolved.
    struct DeferredScriptObjectReference
    {
        ScriptingObjectPtr* slot;
        int32_t instanceID;
    };

    std::mutex& DeferredReferencesMutex()
    {
        // The mutex and the list below are allocated and not destroyed, so they remain usable
        // while other static objects are torn down at exit.
        static std::mutex* s_Mutex = new std::mutex();
        return *s_Mutex;
    }

    std::vector<DeferredScriptObjectReference>& DeferredReferences()
    {
        static std::vector<DeferredScriptObjectReference>* s_List = new std::vector<DeferredScriptObjectReference>();
        return *s_List;
    }
}

// Queues a field whose script object does not exist yet. A null slot or an id of 0 has nothing to
// wait for and is ignored.
void DeferScriptObjectReference(ScriptingObjectPtr* slot, int32_t instanceID)
{
    if (slot == nullptr || instanceID == 0)
        return;
    // Installed before the entry is queued, so there is no moment at which an entry waits without
    // a function to resolve it.
    SetPendingReadsCompleteFunction(&ResolveDeferredScriptObjectReferences);
    std::lock_guard<std::mutex> lock(DeferredReferencesMutex());
    DeferredReferences().push_back({slot, instanceID});
}

// Fills the queued fields once the pending reads are complete.
void ResolveDeferredScriptObjectReferences()
{
    std::vector<DeferredScriptObjectReference> pending;
    {
        std::lock_guard<std::mutex> lock(DeferredReferencesMutex());
        // The queue is emptied under the lock and worked through outside it. Resolving could
        // otherwise block itself if it led to another DeferScriptObjectReference call, as the
        // mutex is not recursive. Entries added meanwhile wait for the next call.
        pending.swap(DeferredReferences());
    }
    // A field the script set in between keeps its value; an id that still names no script
    // object (its object is gone or was never in the load) leaves the field null.
    for (const DeferredScriptObjectReference& reference : pending)
        if (*reference.slot == nullptr)
            *reference.slot = InstanceIDToScriptingObject(reference.instanceID, kTransferFlagLoadingThread);
}

// Counts what is queued at this moment; entries that a running resolve has already taken out are
// not included.
size_t GetDeferredScriptObjectReferenceCount()
{
    std::lock_guard<std::mutex> lock(DeferredReferencesMutex());
    return DeferredReferences().size();
}

int32_t ScriptingObjectToInstanceID(ScriptingObjectPtr object)
{
    return object != nullptr ? GetInstanceIDFromScriptingWrapper(object) : 0;
}

// Runs the method that AddSerializationCallbackCommand resolved. An exception is logged here, so
// the remaining commands still run.
void InvokeSerializationCallback(const SerializationCommand& command, const CommandExecutionState& state)
{
    if (state.data == nullptr || command.callback == nullptr)
        return;
    kavrin::Object* exception = nullptr;
    // An instance method expects the object itself for a class, but the address of its data for a
    // struct. A struct at offset 24 in its owner is therefore called with data + 24, not with a
    // boxed copy, so its changes reach the owner.
    void* target = state.isObject ? (void*)state.data : (void*)(state.data + state.offset);
    kavrin_runtime_invoke(command.callback, target, nullptr, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
}
