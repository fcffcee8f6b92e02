/*
 * Gives the tests small serializable classes that record what the loading code does to them, and
 * helpers that build fixture files. Field values travel through the templated Transfer methods.
 * The callbacks bump counters on the object, append its id to one shared log and then run whatever
 * hook a test has set. The log and the hooks are static, so they outlive a single test and need
 * ResetHooks between tests. The helpers in PersistentTests turn objects, writers or plain bytes
 * into files and later destroy what was loaded from them.
 */
#include "Runtime/Serialization/Tests/PersistentTestClasses.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <type_traits>

ZOLVA_IMPLEMENT_CLASS(PersistentTestAsset, 64001, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(PersistentTestHolder, 64002, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(PersistentTestFixedSize, 64003, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(PersistentTestScriptHolder, 64004, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(PersistentTestManager, 64005, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(PersistentTestComponent, 64006, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(PersistentTestManager, "Test");
ZOLVA_REGISTER_TEST_CLASS(PersistentTestComponent, "Test");
ZOLVA_REGISTER_TEST_CLASS(PersistentTestAsset, "Test");
ZOLVA_REGISTER_TEST_CLASS(PersistentTestHolder, "Test");
ZOLVA_REGISTER_TEST_CLASS(PersistentTestFixedSize, "Test");
ZOLVA_REGISTER_TEST_CLASS(PersistentTestScriptHolder, "Test");

std::function<void(PersistentTestAsset&)> PersistentTestAsset::s_DuringRead;
std::function<void(PersistentTestAsset&)> PersistentTestAsset::s_DuringPostRead;
std::function<void(PersistentTestAsset&)> PersistentTestAsset::s_DuringAwake;

// The two fields that start at -1 tell "never called" apart from a recorded 0.
PersistentTestAsset::PersistentTestAsset(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Value(0), m_Scale(1.0f), m_Numbers(kMemBaseObject), m_Text(kMemString), m_AwakeCount(0),
      m_LastAwakeMode(-1), m_PostReadCount(0), m_ResetCount(0), m_CheckCount(0), m_AwakeCountWhenChecked(-1), m_WasReadThroughTypeTree(false)
{
}

void PersistentTestAsset::InitializeClass()
{
    RegisterFieldRename("PersistentTestAsset", "m_OldScale", "m_Scale");
}

std::vector<InstanceID>& PersistentTestAsset::AwakeLog()
{
    // A function-local static is built on the first call, so the log does not depend on the
    // initialization order of other statics. Callers get a reference and append to or clear the
    // same vector.
    static std::vector<InstanceID> s_Log;
    return s_Log;
}

void PersistentTestAsset::ResetHooks()
{
    // Hooks may capture locals of a test by reference; one left set would be called after those
    // locals are gone.
    s_DuringRead = nullptr;
    s_DuringPostRead = nullptr;
    s_DuringAwake = nullptr;
    AwakeLog().clear();
}

void PersistentTestAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The count, mode and log entry are written before the hook runs, so a hook sees this call
    // already recorded, and no member is touched after the hook returns.
    ++m_AwakeCount;
    m_LastAwakeMode = mode;
    AwakeLog().push_back(GetInstanceID());
    if (s_DuringAwake)
        s_DuringAwake(*this);
}

void PersistentTestAsset::CheckConsistency()
{
    Super::CheckConsistency();
    ++m_CheckCount;
    // Keeps the awake count as it was at the check: 0 when the check came before the first
    // callback, 1 when it came after it.
    m_AwakeCountWhenChecked = m_AwakeCount;
}

void PersistentTestManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Only the id is logged, with no counters and no hook. Sharing the asset's log lets a test
    // compare the order across classes.
    PersistentTestAsset::AwakeLog().push_back(GetInstanceID());
}

void PersistentTestComponent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    PersistentTestAsset::AwakeLog().push_back(GetInstanceID());
}

void PersistentTestAsset::PostRead()
{
    ++m_PostReadCount;
    if (s_DuringPostRead)
        s_DuringPostRead(*this);
}

void PersistentTestAsset::Reset()
{
    ++m_ResetCount;
}

// One body serves every transfer type, so the order of the TRANSFER lines is the field order for
// writing, reading and tree building alike. A change to it changes the stored layout.
template<class TransferFunction>
void PersistentTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Value);
    TRANSFER(m_Scale);
    TRANSFER(m_Reference);
    TRANSFER(m_Numbers);
    TRANSFER(m_Text);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Set on this path alone, so a test can tell a type tree read from a plain binary read.
        // The scale conversion below is also limited to it: a version 1 value of 250 becomes 2.5.
        m_WasReadThroughTypeTree = true;
        // Version 1 stored the scale in percent.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_Scale /= 100.0f;
    }
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer> || std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        // Runs after the fields are filled and the scale is converted, so the hook sees final
        // values. Transfers that write, build trees or remap references never get here.
        if (s_DuringRead)
            s_DuringRead(*this);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(PersistentTestAsset)
INSTANTIATE_TEMPLATE_TRANSFER(PersistentTestAsset)

template<class TransferFunction>
void PersistentTestHolder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Asset);
}

IMPLEMENT_OBJECT_SERIALIZE(PersistentTestHolder)

template<class TransferFunction>
void PersistentTestFixedSize::Transfer(TransferFunction& transfer)
{
    // No base fields: the object is exactly the ten words.
    static const char* const kNames[10] = { "m_Word0", "m_Word1", "m_Word2", "m_Word3", "m_Word4",
                                            "m_Word5", "m_Word6", "m_Word7", "m_Word8", "m_Word9" };
    // Each word is passed as a field of its own with its own name, so the name table and m_Words
    // must keep the same length.
    for (int i = 0; i < 10; ++i)
        transfer.Transfer(m_Words[i], kNames[i]);
}

IMPLEMENT_OBJECT_SERIALIZE(PersistentTestFixedSize)
INSTANTIATE_TEMPLATE_TRANSFER(PersistentTestFixedSize)

namespace
{
    void SetScriptOfHolder(Object& object, InstanceID scriptID)
    {
        // The cast is unchecked. It holds because the attribute carrying this function is attached
        // to PersistentTestScriptHolder alone.
        static_cast<PersistentTestScriptHolder&>(object).m_ScriptID = scriptID;
    }

    const ScriptHolderAttribute kHolderAttribute = { &SetScriptOfHolder };
    const ClassAttributeEntry kHolderAttributes[] = { { &kScriptHolderAttribute, &kHolderAttribute } };
}

const ClassAttributeEntry* PersistentTestScriptHolder::GetClassAttributes(uint64_t& count)
{
    // Must match the number of entries in kHolderAttributes, since the returned pointer carries no
    // length.
    count = 1;
    return kHolderAttributes;
}

namespace PersistentTests
{
    template<class TransferFunction>
    void StoredReference::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_FileID);
        TRANSFER(m_PathID);
    }
    // The template body lives in this source file, so other sources can link only against the
    // transfer types instantiated here.
    template void StoredReference::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
    template void StoredReference::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
    template void StoredReference::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
    template void StoredReference::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);
    template void StoredReference::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);

    std::vector<uint8_t> ExactBytes(Object& object)
    {
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer write(0);
        write.SetupWrite(&sink);
        object.TransferBinaryWrite(write);
        // The write is completed before the sink is copied, so the copy holds the whole object.
        write.CompleteWriting();
        dynamic_array<uint8_t> bytes(kMemSerialization);
        sink.CopyTo(bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    PersistentTestAsset* NewAsset(const char* name, int32_t value, float scale)
    {
        PersistentTestAsset* asset = CreateObjectFromCode<PersistentTestAsset>();
        asset->SetName(name);
        asset->m_Value = value;
        asset->m_Scale = scale;
        return asset;
    }

    void WriteObjectFile(const std::string& path, const std::vector<std::pair<Object*, int64_t> >& objects,
                         const ContentBuilder::FileOptions& options, const std::vector<ContentBuilder::ExternalEntry>& externals,
                         const std::function<void(ContentBuilder::ObjectFileBuilder&)>& prepare)
    {
        ContentBuilder::ObjectFileBuilder builder(options);
        for (const ContentBuilder::ExternalEntry& external : externals)
            builder.AddExternal(external);
        for (const auto& entry : objects)
            builder.AddObject(entry.first, entry.second);
        // Runs after the externals and objects are added, so the callback can work on a filled
        // builder just before it is written. The default null function is skipped.
        if (prepare)
            prepare(builder);
        std::string error;
        // A failed ASSERT returns from this helper only; the calling test goes on unless it checks
        // for the failure itself.
        ASSERT_TRUE(builder.WriteToFile(path, &error)) << error;
    }

    void WriteRawFile(const std::string& path, const ContentBuilder::SerializedFileWriter& writer)
    {
        std::string error;
        ASSERT_TRUE(writer.WriteToFile(path, &error)) << error;
    }

    void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        // Binary mode keeps newline bytes from being translated on Windows. An empty vector still
        // creates an empty file.
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        if (!bytes.empty())
        {
            // EXPECT rather than ASSERT, so a short write still reaches fclose.
            EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        }
        fclose(file);
    }

    void DestroyLoadedObjects()
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        // The ids are collected before anything is destroyed, so destroying objects cannot disturb
        // the search.
        FindInstanceIDsOfType(TypeOf<Object>(), ids, false);
        for (InstanceID id : ids)
        {
            // With ids -4, 12 and 30, only 12 and 30 are destroyed.
            if (id > 0)
                DestroySingleObject(Object::IDToPointer(id));
        }
    }
}
