/*
 * Answers which classes a component class needs or excludes, and which classes may occur several
 * times, from sorted sets of type records. Fixed name lists and the arrays registered by modules
 * are the input; a build resolves them and spreads each pair over the derived classes, so asking
 * for needs or conflicts is one array access by runtime type index. Registering or removing a
 * module list drops the tables, and the next query builds them again, as it does when the number
 * of registered types has changed. References returned by a query point into the tables and are
 * valid only until those are dropped.
 */
#include "Runtime/Misc/ComponentRequirements.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"

#include <algorithm>

namespace
{
    // One registered module array, kept as a pointer and a count. The kind tells the element type
    // behind data: ComponentClassPair for requirements and conflicts, const RTTI* for classes
    // allowed several times. A wrong kind would make the build misread the array.
    struct ModuleList
    {
        enum Kind { kRequirements, kConflicts, kSeveral };
        Kind kind;
        const void* data;
        size_t count;
    };

    // The three tables, indexed by runtime type index.
    struct Tables
    {
        dynamic_array<ComponentTypeSet> required;
        dynamic_array<ComponentTypeSet> conflicting;
        ComponentTypeSet several;
        // The number of types at build time; GetTables compares it with the registry's to notice
        // classes added since.
        uint32_t typeCount;

        Tables() : required(kMemBaseObject), conflicting(kMemBaseObject), several(kMemBaseObject), typeCount(0) {}
    };

    // The engine's own requirement pairs, read before every module's.
    const char* const kCoreRequirementPairs[][2] = {
        {"Camera", "Transform"},
        {"Light", "Transform"},
        {"FlareLayer", "Camera"},
        {"Renderer", "Transform"},
        {"MeshFilter", "Transform"},
        {"MeshRenderer", "Transform"},
        {"GUIElement", "Transform"},
        {"GUILayer", "Camera"},
        {"AudioListener", "Transform"},
        {"AudioSource", "Transform"},
        {"Animator", "Transform"},
        {"Animation", "Transform"},
        {"Collider2D", "Transform"},
        {"ReflectionProbe", "Transform"},
        {"Canvas", "Transform"},
        {"CanvasRenderer", "Transform"},
        {"CanvasGroup", "Transform"},
        {"LensFlare", "Transform"},
    };

    // Pairs that exclude each other, entered in both directions: a mesh drawn by two renderers,
    // and the 2D physics against the 3D one on one game object.
    const char* const kConflictingClasses[][2] = {
        {"MeshFilter", "SkinnedMeshRenderer"},
        {"MeshRenderer", "SkinnedMeshRenderer"},
        {"Collider2D", "Collider"},
        {"Collider2D", "Rigidbody"},
        {"Collider2D", "Joint"},
        {"Collider2D", "CharacterController"},
        {"Rigidbody2D", "Rigidbody"},
        {"Rigidbody2D", "Collider"},
        {"Rigidbody2D", "Joint"},
        {"Rigidbody2D", "CharacterController"},
        {"Joint2D", "Rigidbody"},
        {"Joint2D", "Collider"},
        {"Joint2D", "Joint"},
        {"Joint2D", "CharacterController"},
        {"Effector2D", "Rigidbody"},
        {"Effector2D", "Collider"},
        {"Effector2D", "Joint"},
        {"Effector2D", "CharacterController"},
        {"Cloth", "MeshRenderer"},
        {"Cloth", "Collider2D"},
        {"Cloth", "Rigidbody2D"},
    };

    // Classes of which one game object may hold several instances (exact class). Transform is
    // listed so that adding a second plain Transform reaches the add step's own "one is already
    // added" refusal, and a Transform-derived class can replace the existing one.
    const char* const kMultipleInstanceClasses[] = {
        "Transform", "MonoBehaviour", "AudioSource", "EdgeCollider2D", "PolygonCollider2D", "BoxCollider2D", "CircleCollider2D",
        "CapsuleCollider2D", "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider", "WheelCollider", "TerrainCollider",
        "HingeJoint", "SpringJoint", "FixedJoint", "CharacterJoint", "ConfigurableJoint", "DistanceJoint2D", "HingeJoint2D",
        "SpringJoint2D", "SliderJoint2D", "WheelJoint2D", "FixedJoint2D", "FrictionJoint2D", "RelativeJoint2D", "TargetJoint2D",
        "AudioReverbZone", "AudioEchoFilter",
    };

    Tables* g_Tables = nullptr;
    dynamic_array<ModuleList>& ModuleLists()
    {
        // A function-local static exists from the first call on, so a module can register from a
        // static initializer in any file.
        static dynamic_array<ModuleList> s_Lists(kMemBaseObject);
        return s_Lists;
    }

    bool IsRegistered(const RTTI* type)
    {
        // Pairs whose class was not found or has no runtime index yet are skipped through this
        // test; such an index could not address a table.
        return type != nullptr && type->runtimeTypeIndex != RTTI::kUndefinedRuntimeTypeIndex;
    }

    // Sorted insertion; a type already present changes nothing.
    void InsertSorted(ComponentTypeSet& set, const RTTI* type)
    {
        // Address order lets IsMultipleComponentAllowed use binary search and keeps a set free of
        // duplicates when base and derived classes list the same requirement.
        const RTTI** position = std::lower_bound(set.begin(), set.end(), type);
        if (position != set.end() && *position == type)
            return;
        set.insert(position, type);
    }

    // Inserts other into the set of component and of every class derived from it.
    void InsertForClassAndDerived(dynamic_array<ComponentTypeSet>& table, const RTTI* component, const RTTI* other)
    {
        if (!IsRegistered(component) || !IsRegistered(other))
            return;
        dynamic_array<const RTTI*> derived(kMemTempAlloc);
        GetClassRegistry().GetDerivedTypes(*component, derived, false);
        // The class itself must get the entry too; it is added only if the registry's list does
        // not hold it.
        if (std::find(derived.begin(), derived.end(), component) == derived.end())
            derived.push_back(component);
        // Types with an index beyond the table are left out; the table has one slot per type
        // counted at the start of the build.
        for (const RTTI* type : derived)
            if (type->runtimeTypeIndex < table.size())
                InsertSorted(table[type->runtimeTypeIndex], other);
    }

    void AddRequirementPairs(Tables& tables, const ComponentClassPair* pairs, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            InsertForClassAndDerived(tables.required, pairs[i].component, pairs[i].other);
    }

    void AddConflictPair(Tables& tables, const RTTI* component, const RTTI* conflicting)
    {
        InsertForClassAndDerived(tables.conflicting, component, conflicting);
    }

    void AddMultipleInstanceClass(Tables& tables, const RTTI* type)
    {
        if (IsRegistered(type))
            InsertSorted(tables.several, type);
    }

    Tables& GetTables()
    {
        // A class registered after the build has no entries yet: build again.
        if (g_Tables == nullptr || g_Tables->typeCount != GetClassRegistry().GetRuntimeTypeCount())
            BuildComponentDependencyTables();
        return *g_Tables;
    }

    const ComponentTypeSet& Lookup(const dynamic_array<ComponentTypeSet>& table, const RTTI& type)
    {
        static const ComponentTypeSet s_Empty(kMemBaseObject);
        // An index past the table gets the shared empty set, so callers can iterate over the
        // result without a null check.
        return type.runtimeTypeIndex < table.size() ? table[type.runtimeTypeIndex] : s_Empty;
    }

    void AddModuleList(ModuleList::Kind kind, const void* data, size_t count)
    {
        ModuleLists().push_back(ModuleList{kind, data, count});
        // Built tables lack the new list, so they go; several modules registering in a row cost
        // one build at the next query, not one each.
        ComponentRequirements::Invalidate();
    }
}

void BuildComponentDependencyTables()
{
    ComponentRequirements::Invalidate();
    ClassRegistry& registry = GetClassRegistry();
    Tables* tables = ZOLVA_NEW(Tables, kMemBaseObject)();
    const uint32_t count = registry.GetRuntimeTypeCount();
    tables->typeCount = count;
    tables->required.resize(count);
    tables->conflicting.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        tables->required[i].set_memory_label(kMemBaseObject);
        tables->conflicting[i].set_memory_label(kMemBaseObject);
    }

    ComponentClassPair corePairs[sizeof(kCoreRequirementPairs) / sizeof(kCoreRequirementPairs[0])];
    size_t corePairCount = 0;
    // Names are resolved on each build, so a class registered since the last one is picked up.
    for (const auto& pair : kCoreRequirementPairs)
        corePairs[corePairCount++] = {registry.FindRTTIByName(pair[0]), registry.FindRTTIByName(pair[1])};
    AddRequirementPairs(*tables, corePairs, corePairCount);
    for (const ModuleList& list : ModuleLists())
        if (list.kind == ModuleList::kRequirements)
            AddRequirementPairs(*tables, static_cast<const ComponentClassPair*>(list.data), list.count);

    for (const auto& pair : kConflictingClasses)
    {
        const RTTI* a = registry.FindRTTIByName(pair[0]);
        const RTTI* b = registry.FindRTTIByName(pair[1]);
        AddConflictPair(*tables, a, b);
        // Entering the pair both ways makes the answer the same whichever component is added
        // first: for {"Cloth", "Collider2D"}, Cloth and its derived classes list Collider2D, and
        // Collider2D and its derived classes list Cloth.
        AddConflictPair(*tables, b, a);
    }
    for (const ModuleList& list : ModuleLists())
        if (list.kind == ModuleList::kConflicts)
            for (size_t i = 0; i < list.count; ++i)
            {
                const ComponentClassPair& pair = static_cast<const ComponentClassPair*>(list.data)[i];
                // Module pairs are entered only as given, so a module that needs the conflict in
                // both directions has to list both.
                AddConflictPair(*tables, pair.component, pair.other);
            }

    for (const char* name : kMultipleInstanceClasses)
        AddMultipleInstanceClass(*tables, registry.FindRTTIByName(name));
    for (const ModuleList& list : ModuleLists())
        if (list.kind == ModuleList::kSeveral)
            for (size_t i = 0; i < list.count; ++i)
                AddMultipleInstanceClass(*tables, static_cast<const RTTI* const*>(list.data)[i]);
    // Published only when all lists are in, so g_Tables is either null or complete.
    g_Tables = tables;
}

bool AreComponentDependencyTablesBuilt() { return g_Tables != nullptr; }

const ComponentTypeSet& GetRequiredComponents(const RTTI& type) { return Lookup(GetTables().required, type); }

const ComponentTypeSet& GetConflictingComponents(const RTTI& type) { return Lookup(GetTables().conflicting, type); }

bool IsMultipleComponentAllowed(const RTTI& type)
{
    const ComponentTypeSet& several = GetTables().several;
    return std::binary_search(several.begin(), several.end(), &type);
}

namespace ComponentRequirements
{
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

    // The array's address is the key, so one call removes every entry registered with that
    // pointer, whatever its kind.
    void UnregisterModuleLists(const void* list)
    {
        dynamic_array<ModuleList>& lists = ModuleLists();
        for (size_t i = 0; i < lists.size();)
        {
            // After an erase the next entry moves into slot i, so i stays. Removing A from {A, B,
            // A}: the erase at 0 gives {B, A}, B moves i to 1, and the erase there leaves {B}.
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
