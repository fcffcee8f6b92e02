#include "Runtime/Misc/ComponentRequirements.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"

namespace
{
    struct ModuleList
    {
        enum Kind { kRequirements, kConflicts, kSeveral };
        Kind kind;
        const void* data;
        size_t count;
    };

    struct Tables
    {
        dynamic_array<ComponentRequirements::TypeList> required;
        dynamic_array<ComponentRequirements::TypeList> conflicting;
        dynamic_array<bool> several;
        uint32_t typeCount;

        Tables() : required(kMemBaseObject), conflicting(kMemBaseObject), several(kMemBaseObject), typeCount(0) {}
    };

    // The engine's own pairs, read before every module's.
    const char* const kBuiltinRequirementPairs[][2] = {
        {"Camera", "Transform"},
        {"Light", "Transform"},
        {"FlareLayer", "Camera"},
        {"Renderer", "Transform"},
        {"MeshFilter", "Transform"},
        {"MeshRenderer", "Transform"},
        {"GUIElement", "Transform"},
        {"GUILayer", "Camera"},
    };
    // Transform is listed so that adding a second plain Transform reaches the add step's own
    // "one is already added" refusal, and a Transform-derived class can replace the existing one.
    const char* const kBuiltinAllowsSeveral[] = {"MonoBehaviour", "Transform"};

    Tables* g_Tables = nullptr;
    dynamic_array<ModuleList>& ModuleLists()
    {
        static dynamic_array<ModuleList> s_Lists(kMemBaseObject);
        return s_Lists;
    }

    bool HasIndex(const RTTI* type)
    {
        return type != nullptr && type->runtimeTypeIndex != RTTI::kUndefinedRuntimeTypeIndex;
    }

    void AppendUnique(ComponentRequirements::TypeList& list, const RTTI* type)
    {
        for (const RTTI* existing : list)
            if (existing == type)
                return;
        list.push_back(type);
    }

    // Adds other to the list of component and of every class derived from it.
    void AddPair(dynamic_array<ComponentRequirements::TypeList>& table, const RTTI* component, const RTTI* other)
    {
        if (!HasIndex(component) || !HasIndex(other))
            return;
        ClassRegistry& registry = GetClassRegistry();
        dynamic_array<const RTTI*> derived(kMemTempAlloc);
        registry.GetDerivedTypes(*component, derived, false);
        for (const RTTI* type : derived)
            if (type->runtimeTypeIndex < table.size())
                AppendUnique(table[type->runtimeTypeIndex], other);
    }

    Tables& GetTables()
    {
        ClassRegistry& registry = GetClassRegistry();
        if (g_Tables != nullptr && g_Tables->typeCount == registry.GetRuntimeTypeCount())
            return *g_Tables;
        ComponentRequirements::Invalidate();

        Tables* tables = ZOLVA_NEW(Tables, kMemBaseObject)();
        const uint32_t count = registry.GetRuntimeTypeCount();
        tables->typeCount = count;
        tables->required.resize(count);
        tables->conflicting.resize(count);
        tables->several.resize_initialized(count, false);
        for (uint32_t i = 0; i < count; ++i)
        {
            tables->required[i].set_memory_label(kMemBaseObject);
            tables->conflicting[i].set_memory_label(kMemBaseObject);
        }

        for (const auto& pair : kBuiltinRequirementPairs)
            AddPair(tables->required, registry.FindRTTIByName(pair[0]), registry.FindRTTIByName(pair[1]));
        for (const char* name : kBuiltinAllowsSeveral)
        {
            const RTTI* type = registry.FindRTTIByName(name);
            if (HasIndex(type) && type->runtimeTypeIndex < count)
                tables->several[type->runtimeTypeIndex] = true;
        }

        for (const ModuleList& list : ModuleLists())
        {
            if (list.kind == ModuleList::kSeveral)
            {
                const RTTI* const* types = static_cast<const RTTI* const*>(list.data);
                for (size_t i = 0; i < list.count; ++i)
                    if (HasIndex(types[i]) && types[i]->runtimeTypeIndex < count)
                        tables->several[types[i]->runtimeTypeIndex] = true;
                continue;
            }
            const ComponentClassPair* pairs = static_cast<const ComponentClassPair*>(list.data);
            dynamic_array<ComponentRequirements::TypeList>& table =
                list.kind == ModuleList::kRequirements ? tables->required : tables->conflicting;
            for (size_t i = 0; i < list.count; ++i)
                AddPair(table, pairs[i].component, pairs[i].other);
        }
        g_Tables = tables;
        return *tables;
    }

    const ComponentRequirements::TypeList& EmptyList()
    {
        static ComponentRequirements::TypeList s_Empty(kMemBaseObject);
        return s_Empty;
    }

    void AddModuleList(ModuleList::Kind kind, const void* data, size_t count)
    {
        ModuleLists().push_back(ModuleList{kind, data, count});
        ComponentRequirements::Invalidate();
    }
}

namespace ComponentRequirements
{
    const TypeList& GetRequired(const RTTI& type)
    {
        Tables& tables = GetTables();
        return type.runtimeTypeIndex < tables.required.size() ? tables.required[type.runtimeTypeIndex] : EmptyList();
    }

    const TypeList& GetConflicting(const RTTI& type)
    {
        Tables& tables = GetTables();
        return type.runtimeTypeIndex < tables.conflicting.size() ? tables.conflicting[type.runtimeTypeIndex] : EmptyList();
    }

    bool AllowsSeveral(const RTTI& type)
    {
        Tables& tables = GetTables();
        return type.runtimeTypeIndex < tables.several.size() && tables.several[type.runtimeTypeIndex];
    }

    void RegisterModuleRequirements(const ComponentClassPair* pairs, size_t count)
    {
        AddModuleList(ModuleList::kRequirements, pairs, count);
    }

    void RegisterModuleConflicts(const ComponentClassPair* pairs, size_t count)
    {
        AddModuleList(ModuleList::kConflicts, pairs, count);
    }

    void RegisterModuleAllowsSeveral(const RTTI* const* types, size_t count)
    {
        AddModuleList(ModuleList::kSeveral, types, count);
    }

    void UnregisterModuleLists(const void* list)
    {
        dynamic_array<ModuleList>& lists = ModuleLists();
        for (size_t i = 0; i < lists.size();)
        {
            if (lists[i].data == list)
                lists.erase(lists.begin() + i);
            else
                ++i;
        }
        Invalidate();
    }

    void Invalidate()
    {
        if (g_Tables != nullptr)
        {
            ZOLVA_DELETE(g_Tables, kMemBaseObject);
            g_Tables = nullptr;
        }
    }
}
