// libFuzzer target: arbitrary bytes as a serialized file. The header and metadata are read from
// memory; every object of a file that opens is read into a fresh object of its class; the same
// bytes are then opened through the persistent manager from a file and loaded whole. Bad input
// must end in a logged failure, never in a crash, a hang or an unbounded allocation.
//
// Built only with -DZOLVA_FUZZ=ON and clang (see docs/Testing.md).

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    const size_t kMaxObjectsRead = 64;

    bool QuietConsole(int, const char*, va_list) { return false; }

    std::string g_FilePath;
    int g_Iterations = 0;

    void DestroyFileObjects()
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<Object>(), ids, false);
        for (InstanceID id : ids)
        {
            if (id > 0)
                DestroySingleObject(Object::IDToPointer(id));
        }
    }

    void ReadFromMemory(const uint8_t* data, size_t size)
    {
        // One block holding the whole input (padded to a multiple of 4).
        std::vector<uint8_t> block((size + 3) / 4 * 4 + 4, 0);
        if (size != 0)
            memcpy(block.data(), data, size);
        uint8_t* blocks[1] = { block.data() };
        MemoryCacherReadBlocks source(blocks, size, block.size());

        SerializedFile* file = CreateSerializedFile();
        if (file->InitializeReadFromSource(source, "fuzz", 0) == SerializedFile::kInitializeOK)
        {
            size_t read = 0;
            for (const ObjectInfo& info : file->GetObjects())
            {
                if (read++ == kMaxObjectsRead)
                    break;
                const RTTI* type = file->GetObjectType(info.pathID);
                if (type == nullptr || type->factory == nullptr || type->isAbstract)
                    continue;
                Object* object = Object::CreateObjectOfType(TypeOf<Object>(), type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
                if (object == nullptr)
                    continue;
                file->ReadObject(info.pathID, 1, false, *object);
                DestroySingleObject(object);
            }
        }
        file->Release();
    }

    void LoadThroughManager(const uint8_t* data, size_t size)
    {
        FILE* out = fopen(g_FilePath.c_str(), "wb");
        if (out == nullptr)
            return;
        if (size != 0)
            fwrite(data, 1, size, out);
        fclose(out);

        PathNamePersistentManager& manager = GetPersistentManager();
        manager.LoadWholeFileAndIntegrate(g_FilePath.c_str());
        DestroyFileObjects();
        manager.UnloadFile(g_FilePath.c_str(), true);
        manager.ForgetFileMappings(g_FilePath.c_str());
        // Path names met in externals accumulate: start a fresh manager now and then.
        if (++g_Iterations % 512 == 0)
        {
            CleanupPersistentManager();
            InitPathNamePersistentManager();
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    InitializeFileSystem();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    InitPathNamePersistentManager();
    RegisterTypeConverters();
    SetConsoleHook(&QuietConsole);
    char name[64];
    snprintf(name, sizeof(name), "/tmp/zolva-fuzz-%d.assets", (int)getpid());
    g_FilePath = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadFromMemory(data, size);
    // Only inputs that open get the slower trip through a file.
    if (size >= 20)
        LoadThroughManager(data, size);
    return 0;
}
