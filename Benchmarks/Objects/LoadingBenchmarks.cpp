// Loading a serialized file of 10,000 small objects through the persistent manager: exactly
// (stored tree equal to the current one, read with the exact-layout reader), through conversion
// (an older stored layout read field by field with the converting reader), and from a big-endian
// file (converting reader with byte reversal). Each iteration produces, reads and integrates
// every object; destroying them again is not timed.

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// A small asset: a name, an int, a float and a short array.
class BenchmarkSmallAsset : public NamedObject
{
    ZOLVA_DECLARE_CLASS(BenchmarkSmallAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    // The array allocates under the object's own memory label.
    BenchmarkSmallAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Value(0), m_Scale(1.0f), m_Values(label) {}

    int32_t m_Value;
    float m_Scale;
    dynamic_array<int32_t> m_Values;
};

// The number is the class ID, repeated by hand for the old layout's type entry in GetFiles; the
// two must agree for old files to produce this class.
ZOLVA_IMPLEMENT_CLASS(BenchmarkSmallAsset, 64050, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(BenchmarkSmallAsset, "Benchmark");

// The order of the calls is the stored order: the base class's fields come first, then these
// three. Changing a name or type here changes the current layout and so what counts as an exact
// match.
template<class TransferFunction>
void BenchmarkSmallAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Scale);
    TRANSFER(m_Values);
}

IMPLEMENT_OBJECT_SERIALIZE(BenchmarkSmallAsset)

namespace
{
    const int kObjectCount = 10000;

    // The same asset as an older program stored it: the value as SInt16 and the scale under a
    // former name, with an extra field since dropped.
    struct OldSmallAsset
    {
        DECLARE_SERIALIZE_NO_PPTR(BenchmarkSmallAsset)
        core::string m_Name;
        // Narrower than the current int32_t field, so reading it needs a widening conversion. The
        // largest value stored, 9,999, fits.
        int16_t m_Value = 0;
        float m_Factor = 1.0f;
        // The current class has no such field, so the converting reader has to pass over it to
        // reach m_Values.
        int32_t m_Dropped = 0;
        dynamic_array<int32_t> m_Values;
    };

    template<class TransferFunction>
    void OldSmallAsset::Transfer(TransferFunction& transfer)
    {
        // Written by hand because this struct has no NamedObject base to do it.
        transfer.Transfer(m_Name, "m_Name", kTransferMetaFlag0x1);
        TRANSFER(m_Value);
        TRANSFER(m_Factor);
        TRANSFER(m_Dropped);
        TRANSFER(m_Values);
    }

    void StartObjectLayer()
    {
        StartObjectLayerForBenchmarks();
    }

    // Paths of the generated files, filled once and kept until the program ends.
    struct Files
    {
        std::string folder;
        std::string exact;
        std::string converted;
        std::string bigEndian;
    };

    // Builds the files on the first call and returns the same paths afterwards. The struct is
    // never deleted, so the exit handler can still read the paths.
    Files& GetFiles()
    {
        static Files* s_Files = nullptr;
        if (s_Files != nullptr)
            return *s_Files;
        StartObjectLayer();
        // Tells the reader that m_Factor, stored for this class, now belongs in m_Scale. It must
        // be registered before the converted file is loaded.
        RegisterFieldRename("BenchmarkSmallAsset", "m_Factor", "m_Scale");
        s_Files = new Files();
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/zolva-loading-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            fprintf(stderr, "LoadingBenchmarks: no temporary folder\n");
        s_Files->folder = folder;
        s_Files->exact = s_Files->folder + "/exact.assets";
        s_Files->converted = s_Files->folder + "/converted.assets";
        s_Files->bigEndian = s_Files->folder + "/bigendian.assets";
        // The files go when the program ends.
        atexit([] {
            unlink(s_Files->exact.c_str());
            unlink(s_Files->converted.c_str());
            unlink(s_Files->bigEndian.c_str());
            // Last, because rmdir removes only an empty folder.
            rmdir(s_Files->folder.c_str());
        });

        std::vector<Object*> objects;
        ContentBuilder::ObjectFileBuilder exact;
        ContentBuilder::FileOptions bigEndianOptions;
        bigEndianOptions.bigEndian = true;
        ContentBuilder::ObjectFileBuilder bigEndian(bigEndianOptions);
        // This writer takes ready-made type and object entries, which lets it store a layout that
        // no live object has.
        ContentBuilder::SerializedFileWriter converted;
        OldSmallAsset old;
        ContentBuilder::TypeEntry oldType;
        oldType.classID = 64050;
        // The tree describes the old fields under the current class's name, so the loader finds
        // the class but sees a layout that differs from its own.
        oldType.tree = ContentBuilder::BuildTypeTree(old, "BenchmarkSmallAsset");
        uint32_t oldTypeIndex = converted.AddType(oldType);
        for (int i = 0; i < kObjectCount; ++i)
        {
            // One live object feeds the exact and big-endian files, and the old struct gets the
            // same values. For i = 3: "asset3", value 3, scale 1.5, array 3, 4, 5, 6, path ID 4 in
            // each file.
            BenchmarkSmallAsset* asset = CreateObjectFromCode<BenchmarkSmallAsset>();
            std::string name = "asset" + std::to_string(i);
            asset->SetName(name.c_str());
            asset->m_Value = i;
            asset->m_Scale = 0.5f * (float)i;
            for (int k = 0; k < 4; ++k)
                asset->m_Values.push_back(i + k);
            exact.AddObject(asset, i + 1);
            bigEndian.AddObject(asset, i + 1);
            objects.push_back(asset);

            old.m_Name = name.c_str();
            old.m_Value = (int16_t)i;
            old.m_Factor = 0.5f * (float)i;
            old.m_Values = asset->m_Values;
            ContentBuilder::ObjectEntry entry;
            entry.pathID = i + 1;
            entry.typeIndex = oldTypeIndex;
            entry.data = ContentBuilder::WriteBinary(old);
            converted.AddObject(entry);
        }
        std::string error;
        if (!exact.WriteToFile(s_Files->exact, &error) || !bigEndian.WriteToFile(s_Files->bigEndian, &error) ||
            !converted.WriteToFile(s_Files->converted, &error))
            fprintf(stderr, "LoadingBenchmarks: cannot write the files: %s\n", error.c_str());
        // Destroyed only after the files are written, as the builders were given pointers to them.
        // Any left alive would also be found by type later and spoil the count of loaded objects.
        for (Object* object : objects)
            DestroySingleObject(object);
        return *s_Files;
    }

    void DestroyLoaded()
    {
        // The IDs are collected before anything is destroyed, so the search does not run over a
        // changing set of objects.
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<BenchmarkSmallAsset>(), ids, false);
        for (InstanceID id : ids)
            DestroySingleObject(Object::IDToPointer(id));
    }

    void LoadFile(benchmark::State& state, const std::string& path)
    {
        // The first benchmark to run creates the manager; later ones share it.
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
        PathNamePersistentManager& manager = GetPersistentManager();
        int loaded = 0;
        for (auto _ : state)
        {
            if (manager.LoadWholeFileAndIntegrate(path.c_str()) != 0)
            {
                state.SkipWithError("the file did not load");
                break;
            }
            // Counting, destroying and unloading stay off the clock, but must finish before the
            // next load so that it starts with none of these objects alive.
            state.PauseTiming();
            dynamic_array<InstanceID> ids(kMemTempAlloc);
            FindInstanceIDsOfType(TypeOf<BenchmarkSmallAsset>(), ids, false);
            // Counted before the objects are destroyed; the check after the loop sees the last
            // iteration's number.
            loaded = (int)ids.size();
            DestroyLoaded();
            // Unloaded so that the next iteration opens and reads the file again.
            manager.UnloadFile(path.c_str(), true);
            manager.ForgetFileMappings(path.c_str());
            state.ResumeTiming();
        }
        if (loaded != kObjectCount)
            state.SkipWithError("not every object was loaded");
        state.SetItemsProcessed(state.iterations() * kObjectCount);
    }

    // GetFiles runs while the arguments are evaluated, before the timing loop starts, so building
    // the files is not measured.
    void LoadTenThousandObjectsExactly(benchmark::State& state) { LoadFile(state, GetFiles().exact); }
    BENCHMARK(LoadTenThousandObjectsExactly)->Unit(benchmark::kMillisecond);

    void LoadTenThousandObjectsThroughConversion(benchmark::State& state) { LoadFile(state, GetFiles().converted); }
    BENCHMARK(LoadTenThousandObjectsThroughConversion)->Unit(benchmark::kMillisecond);

    void LoadTenThousandObjectsBigEndian(benchmark::State& state) { LoadFile(state, GetFiles().bigEndian); }
    BENCHMARK(LoadTenThousandObjectsBigEndian)->Unit(benchmark::kMillisecond);
}
