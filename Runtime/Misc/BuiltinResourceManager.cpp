/*
 * Maps a fixed list of names and classes to objects in the engine's resource file and hands those
 * objects out on request. Registering turns the rows into a table sorted by name and class, each
 * with an instance ID, and has to run before a lookup can succeed. Lookup and unload share one
 * binary search over that table, so the sort and the search must use the same comparison. Object
 * pointers are not kept here: each call resolves the instance ID again, so an object deleted
 * elsewhere leaves no stale pointer in the table.
 */
#include "Runtime/Misc/BuiltinResourceManager.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"

#include <algorithm>
#include <cstring>

namespace
{
    // One fixed entry. The local identifier locates the object in the resource file, so it has to
    // match the file's contents; name and class are only the search key.
    struct Row
    {
        int64_t localIdentifier;
        const char* name;
        // A function instead of a record, so the class is looked up when the table is registered
        // and not during static initialization.
        const RTTI* (*type)();
    };

    template<class T>
    const RTTI* Type() { return TypeOf<T>(); }
    // The skinning compute shader's class is not part of this engine yet: its entry is typeless.
    const RTTI* NoType() { return nullptr; }

    // Row order has no effect because registration sorts. A name may repeat as long as the class
    // differs: "Arial.ttf" stands for a material, a font and a texture.
    const Row kRows[] = {
        {17, "Internal-ErrorShader.shader", &Type<Shader>},
        {68, "Internal-Clear.shader", &Type<Shader>},
        {69, "Internal-Colored.shader", &Type<Shader>},
        {10001, "Soft.psd", &Type<Texture2D>},
        {10100, "Arial.ttf", &Type<Material>},
        {10101, "Font.shader", &Type<Shader>},
        {10102, "Arial.ttf", &Type<TextRendering::Font>},
        {10103, "Arial.ttf", &Type<Texture2D>},
        {10202, "Cube.fbx", &Type<Mesh>},
        {10206, "New-Cylinder.fbx", &Type<Mesh>},
        {10207, "New-Sphere.fbx", &Type<Mesh>},
        {10208, "New-Capsule.fbx", &Type<Mesh>},
        {10209, "New-Plane.fbx", &Type<Mesh>},
        {10210, "Quad.fbx", &Type<Mesh>},
        {10211, "icosphere.fbx", &Type<Mesh>},
        {10212, "icosahedron.fbx", &Type<Mesh>},
        {10213, "pyramid.fbx", &Type<Mesh>},
        {10200, "Sphere.fbx", &Type<Mesh>},
        {10203, "Cylinder.fbx", &Type<Mesh>},
        {10204, "Plane.fbx", &Type<Mesh>},
        {10205, "Capsule.fbx", &Type<Mesh>},
        {10401, "EscToExit_back.png", &Type<Texture2D>},
        {10402, "EscToExit_text.png", &Type<Texture2D>},
        {10411, "WarningSign.psd", &Type<Texture2D>},
        {10403, "ZolvaSplash-cube.png", &Type<Texture2D>},
        {10404, "ZolvaSplash-cube.png", &Type<Sprite>},
        {11000, "GameSkin/GameSkin.guiskin", &Type<MonoBehaviour>},
        {11001, "GameSkin/box.png", &Type<Texture2D>},
        {11002, "GameSkin/button active.png", &Type<Texture2D>},
        {11003, "GameSkin/button hover.png", &Type<Texture2D>},
        {11004, "GameSkin/button on hover.png", &Type<Texture2D>},
        {11005, "GameSkin/button on.png", &Type<Texture2D>},
        {11006, "GameSkin/button.png", &Type<Texture2D>},
        {11007, "GameSkin/horizontal scrollbar thumb.png", &Type<Texture2D>},
        {11008, "GameSkin/horizontal scrollbar.png", &Type<Texture2D>},
        {11009, "GameSkin/horizontalslider.png", &Type<Texture2D>},
        {11010, "GameSkin/slider thumb active.png", &Type<Texture2D>},
        {11011, "GameSkin/slider thumb.png", &Type<Texture2D>},
        {11012, "GameSkin/slidert humb hover.png", &Type<Texture2D>},
        {11013, "GameSkin/toggle active.png", &Type<Texture2D>},
        {11014, "GameSkin/toggle hover.png", &Type<Texture2D>},
        {11015, "GameSkin/toggle on hover.png", &Type<Texture2D>},
        {11016, "GameSkin/toggle on.png", &Type<Texture2D>},
        {11017, "GameSkin/toggle on active.png", &Type<Texture2D>},
        {11018, "GameSkin/toggle.png", &Type<Texture2D>},
        {11019, "GameSkin/vertical scrollbar thumb.png", &Type<Texture2D>},
        {11020, "GameSkin/vertical scrollbar.png", &Type<Texture2D>},
        {11021, "GameSkin/verticalslider.png", &Type<Texture2D>},
        {11022, "GameSkin/window on.png", &Type<Texture2D>},
        {11023, "GameSkin/window.png", &Type<Texture2D>},
        {11024, "GameSkin/textfield.png", &Type<Texture2D>},
        {11025, "GameSkin/textfield on.png", &Type<Texture2D>},
        {11026, "GameSkin/textfield hover.png", &Type<Texture2D>},
        {11994, "TemplateAsset", &Type<MonoScript>},
        {11996, "VisualTreeAsset", &Type<MonoScript>},
        {11997, "StyleSheet", &Type<MonoScript>},
        {12001, "GUISkin", &Type<MonoScript>},
        {15000, "VR/ZolvaSplash-HolographicTrackingLoss.png", &Type<Texture2D>},
        {13312, "Tile", &Type<MonoScript>},
        {13313, "TileBase", &Type<MonoScript>},
        {17000, "internalskinning.compute", &NoType},
    };

    // By name (byte order); for equal names a typeless entry first, else by class id.
    int Compare(const char* nameA, const RTTI* typeA, const char* nameB, const RTTI* typeB)
    {
        const int byName = std::strcmp(nameA, nameB);
        if (byName != 0)
            return byName;
        if (typeA == typeB)
            return 0;
        if (typeA == nullptr)
            return -1;
        if (typeB == nullptr)
            return 1;
        return typeA->classID < typeB->classID ? -1 : typeA->classID > typeB->classID ? 1 : 0;
    }

    bool IsTypeOrDerived(const RTTI* type, const RTTI* base)
    {
        for (const RTTI* t = type; t != nullptr; t = t->base)
            if (t == base)
                return true;
        return false;
    }
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    static BuiltinResourceManager manager;
    return manager;
}

void BuiltinResourceManager::RegisterBuiltinResources()
{
    m_Resources.clear();
    m_LookupsAllowed = true;
    PersistentManager& persistent = GetPersistentManager();
    for (const Row& row : kRows)
        m_Resources.push_back(Resource{row.name, row.type(), row.localIdentifier,
                                       persistent.GetInstanceIDFromPathAndPathID(GetResourceFilePath(), row.localIdentifier)});
    std::sort(m_Resources.begin(), m_Resources.end(),
              [](const Resource& a, const Resource& b) { return Compare(a.name, a.type, b.name, b.type) < 0; });
}

const BuiltinResourceManager::Resource* BuiltinResourceManager::Find(const RTTI* type, const char* name) const
{
    // The 0 is a dummy: lower_bound wants a value, but the lambda compares with the captured name
    // and type.
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), 0, [&](const Resource& entry, int) {
        return Compare(entry.name, entry.type, name, type) < 0;
    });
    // lower_bound gives the first entry not below the key, which may be a different one:
    // "Cone.fbx" lands on "Cube.fbx", and the equality test turns that into null.
    return it != m_Resources.end() && Compare(it->name, it->type, name, type) == 0 ? &*it : nullptr;
}

Object* BuiltinResourceManager::GetResource(const RTTI* type, const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Until registration has run, every name but this one is refused silently, without the error
    // logged below.
    if (!m_LookupsAllowed && std::strcmp(name, "Soft.psd") != 0)
        return nullptr;
    // The key needs the exact class: asking with a base class of the row's class does not find the
    // row. A null type matches typeless rows only, such as "internalskinning.compute".
    const Resource* entry = Find(type, name);
    Object* object = entry != nullptr && entry->instanceID != kInstanceIDNone ? PPtrDereference(entry->instanceID) : nullptr;
    // The row's class is only a claim, so the class of the object really loaded is checked too.
    // With a null type there is nothing to check against.
    if (object != nullptr && (type == nullptr || IsTypeOrDerived(object->GetType(), type)))
        return object;
    core::string message = core::string("The resource ") + name + " could not be loaded from the resource file!";
    LogMessageInfo record;
    record.message = message.c_str();
    record.mode = kLogModeError;
    ReportLogMessage(record);
    return nullptr;
}

void BuiltinResourceManager::UnloadResource(const RTTI* type, const char* name)
{
    const Resource* entry = Find(type, name);
    if (entry == nullptr)
        return;
    // IDToPointer is used and not PPtrDereference, so that nothing is loaded just to be deleted.
    // The row and its ID stay, and a later lookup can read the object again.
    if (Object* object = Object::IDToPointer(entry->instanceID))
        DeleteObjectLocked(object);
}

void BuiltinResourceManager::DestroyAllResources()
{
    // Each ID is resolved right before its own destroy call, so an object that went away with an
    // earlier one is skipped.
    for (const Resource& entry : m_Resources)
        if (Object* object = Object::IDToPointer(entry.instanceID))
            DestroySingleObject(object);
    // Lookups stay allowed, but with no rows they log the error and return null until the next
    // registration.
    m_Resources.clear();
}
