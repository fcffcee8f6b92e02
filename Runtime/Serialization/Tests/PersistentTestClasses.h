#pragma once

// Classes that exist only in the Objects test program for the serialized-file and persistent
// manager tests (class ids 64001-64099), and helpers that write fixture files with the content
// builder.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <functional>
#include <string>
#include <vector>

// An asset with fields of every kind the tests need: primitives, a reference, an array, a string.
// Layout version 2; version 1 stored m_Scale in percent.
class PersistentTestAsset : public NamedObject
{
    ZOLVA_DECLARE_CLASS(PersistentTestAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PersistentTestAsset(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void PostRead() override;
    void Reset() override;

    int32_t m_Value;
    float m_Scale;
    PPtr<Object> m_Reference;
    dynamic_array<int32_t> m_Numbers;
    core::string m_Text;

    // What happened to this object.
    int m_AwakeCount;
    int m_LastAwakeMode;
    int m_PostReadCount;
    int m_ResetCount;
    int m_CheckCount;
    int m_AwakeCountWhenChecked;
    bool m_WasReadThroughTypeTree;

    // Hooks the tests set; called while the fields are read, in PostRead and in AwakeFromLoad.
    static std::function<void(PersistentTestAsset&)> s_DuringRead;
    static std::function<void(PersistentTestAsset&)> s_DuringPostRead;
    static std::function<void(PersistentTestAsset&)> s_DuringAwake;
    // Instance ids in the order AwakeFromLoad was called.
    static std::vector<InstanceID>& AwakeLog();
    static void ResetHooks();
};

// Holds a resolved pointer to a PersistentTestAsset (stored like a reference).
class PersistentTestHolder : public NamedObject
{
    ZOLVA_DECLARE_CLASS(PersistentTestHolder, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PersistentTestHolder(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    ImmediatePtr<PersistentTestAsset> m_Asset;
};

// Reads exactly ten ints (40 bytes).
class PersistentTestFixedSize : public NamedObject
{
    ZOLVA_DECLARE_CLASS(PersistentTestFixedSize, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PersistentTestFixedSize(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Words{} {}

    int32_t m_Words[10];
};

// An object whose class carries the script-holder attribute: it records the script id it got.
class PersistentTestScriptHolder : public NamedObject
{
    ZOLVA_DECLARE_CLASS(PersistentTestScriptHolder, NamedObject)
public:
    PersistentTestScriptHolder(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_ScriptID(-1) {}
    static const ClassAttributeEntry* GetClassAttributes(uint64_t& count);

    InstanceID m_ScriptID;
};

// A global manager and a component that log their post-load callbacks into the same log as
// PersistentTestAsset (queues 0 and 14 of the post-load queue).
class PersistentTestManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(PersistentTestManager, GlobalGameManager)
public:
    PersistentTestManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
};

class PersistentTestComponent : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(PersistentTestComponent, Zolva::Component)
public:
    PersistentTestComponent(MemLabelId label, ObjectCreationMode mode) : Zolva::Component(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
};

namespace PersistentTests
{
    // A struct with any layout, written under a class's name: the tests use it to store older or
    // different layouts of PersistentTestAsset.
    struct StoredReference
    {
        DECLARE_SERIALIZE_NO_PPTR(PPtr<Object>)
        int32_t m_FileID = 0;
        int64_t m_PathID = 0;
    };

    // Object entries made from any transferable value: its exact bytes and its tree (root "Base"
    // typed typeName).
    template<class T>
    ContentBuilder::TypeEntry MakeType(T& value, int32_t classID, const char* typeName)
    {
        ContentBuilder::TypeEntry type;
        type.classID = classID;
        type.tree = ContentBuilder::BuildTypeTree(value, typeName);
        return type;
    }

    template<class T>
    ContentBuilder::ObjectEntry MakeObject(T& value, int64_t pathID, uint32_t typeIndex)
    {
        ContentBuilder::ObjectEntry object;
        object.pathID = pathID;
        object.typeIndex = typeIndex;
        object.data = ContentBuilder::WriteBinary(value);
        return object;
    }

    // The exact layout of an object as its own write transfer produces it.
    std::vector<uint8_t> ExactBytes(Object& object);

    // A fresh run-time PersistentTestAsset.
    PersistentTestAsset* NewAsset(const char* name, int32_t value, float scale = 1.0f);

    // Writes the objects into a file with the content builder (each added at its path id); fails
    // the running test when the builder refuses.
    void WriteObjectFile(const std::string& path, const std::vector<std::pair<Object*, int64_t> >& objects,
                         const ContentBuilder::FileOptions& options = ContentBuilder::FileOptions(),
                         const std::vector<ContentBuilder::ExternalEntry>& externals = {},
                         const std::function<void(ContentBuilder::ObjectFileBuilder&)>& prepare = nullptr);
    void WriteRawFile(const std::string& path, const ContentBuilder::SerializedFileWriter& writer);
    void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

    // Destroys every registered object with a positive instance id (objects read from files).
    void DestroyLoadedObjects();
}
