// Reading through the stored type tree: the cost per field must stay flat as the number of
// fields grows (fields read in stored order cost one comparison and one skip each), and arrays of
// fixed-size elements are read at computed positions.

#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    // A record whose field count is chosen at run time: field i is "m_Field<i>" of type int.
    struct ManyFields
    {
        DECLARE_SERIALIZE_NO_PPTR(ManyFields)
        std::vector<int32_t> values;
        // Not owned. It must be set before a transfer, must outlive the record and must hold at
        // least as many names as there are values.
        const std::vector<std::string>* names = nullptr;
    };
    // The one description of the layout, used to build the type tree, to write the bytes and to
    // read them back. The field count is taken from values.size() and not from the data, so a
    // target must be resized before it is read into; an empty one would read nothing.
    template<class TransferFunction>
    void ManyFields::Transfer(TransferFunction& transfer)
    {
        for (size_t i = 0; i < values.size(); ++i)
            transfer.Transfer(values[i], (*names)[i].c_str());
    }

    // Builds the input of the field benchmarks: a filled record, its type tree, and its bytes cut
    // into blocks of 256. The record points at the names member of the same fixture, so the
    // fixture has to stay in place while the record is in use.
    struct Fixture
    {
        explicit Fixture(size_t count)
        {
            for (size_t i = 0; i < count; ++i)
                names.push_back("m_Field" + std::to_string(i));
            record.names = &names;
            record.values.resize(count);
            for (size_t i = 0; i < count; ++i)
                record.values[i] = (int32_t)i;
            tree = ContentBuilder::BuildTypeTree(record, "ManyFields");
            bytes = ContentBuilder::WriteBinary(record);
            // This first pass only counts the blocks, rounding up. The bytes are then padded to
            // whole blocks plus one spare: 16 fields give 64 bytes, one block, and a buffer of 512
            // bytes.
            for (size_t i = 0; i < bytes.size(); i += 256)
                blocks.push_back(bytes.data() + i);
            bytes.resize(blocks.size() * 256 + 256);
            // The resize may have moved the buffer, so the pointers are collected again from its
            // final place.
            blocks.clear();
            for (size_t i = 0; i < bytes.size(); i += 256)
                blocks.push_back(bytes.data() + i);
            // The size of the data without the padding, at four bytes per field: 64 for 16 fields.
            length = count * 4;
        }

        std::vector<std::string> names;
        ManyFields record;
        std::shared_ptr<TypeTree> tree;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t*> blocks;
        size_t length;
    };

    void TypeTreeReadFields(benchmark::State& state)
    {
        Fixture fixture((size_t)state.range(0));
        MemoryCacherReadBlocks source(fixture.blocks.data(), fixture.length, 256);
        // Transfer takes both the names and the field count from the target, so both are set
        // before the first read.
        ManyFields target;
        target.names = &fixture.names;
        target.values.resize(fixture.names.size());
        for (auto _ : state)
        {
            TypeTreeReadTransfer read;
            read.SetupRead(*fixture.tree, &source, 0, fixture.length);
            read.TransferObjectRoot(target, "ManyFields");
            read.EndRead();
            benchmark::DoNotOptimize(target.values.data());
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
        // The last field holds count - 1, which is 15 for 16 fields. The target starts out zeroed,
        // so a read that never reached the last field is caught here.
        if (target.values.back() != (int32_t)fixture.names.size() - 1)
            state.SkipWithError("wrong value read");
    }
    BENCHMARK(TypeTreeReadFields)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

    // The same record read without a type tree, for comparison with TypeTreeReadFields. With no
    // stored description to match against, the fields must be read in the order and sizes in which
    // they were written.
    void BinaryReadFields(benchmark::State& state)
    {
        Fixture fixture((size_t)state.range(0));
        MemoryCacherReadBlocks source(fixture.blocks.data(), fixture.length, 256);
        ManyFields target;
        target.names = &fixture.names;
        target.values.resize(fixture.names.size());
        for (auto _ : state)
        {
            BinaryReadTransfer read;
            read.SetupRead(&source, 0, fixture.length);
            read.TransferObjectRoot(target, "ManyFields");
            read.EndRead();
            benchmark::DoNotOptimize(target.values.data());
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(BinaryReadFields)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

    // Three four-byte fields, so the elements of a Key array all have the same size.
    struct Key
    {
        DECLARE_SERIALIZE_NO_PPTR(Key)
        float time = 0;
        float value = 0;
        int32_t flags = 0;
    };
    template<class TransferFunction>
    void Key::Transfer(TransferFunction& transfer)
    {
        TRANSFER(time);
        TRANSFER(value);
        TRANSFER(flags);
    }

    // Puts an array of fixed-size elements next to an array of strings, so that one read goes
    // through both kinds.
    struct Keys
    {
        DECLARE_SERIALIZE_NO_PPTR(Keys)
        std::vector<Key> keys;
        std::vector<core::string> names;
    };
    template<class TransferFunction>
    void Keys::Transfer(TransferFunction& transfer)
    {
        TRANSFER(keys);
        TRANSFER(names);
    }

    // Arrays: fixed-size structs at computed positions, strings through the element cache.
    void TypeTreeReadArrays(benchmark::State& state)
    {
        Keys record;
        record.keys.resize((size_t)state.range(0));
        for (int64_t i = 0; i < state.range(0); ++i)
            record.names.push_back(core::string("name"));
        std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(record, "Keys");
        std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(record);
        // Taken before the padding is added, because the reader must be given the size of the real
        // data.
        size_t length = bytes.size();
        // Rounds up to whole blocks with at least one to spare: 1,000 bytes become (3 + 2) * 256 =
        // 1,280, where four blocks would hold the data.
        bytes.resize((length / 256 + 2) * 256);
        std::vector<uint8_t*> blocks;
        for (size_t i = 0; i < bytes.size(); i += 256)
            blocks.push_back(bytes.data() + i);
        MemoryCacherReadBlocks source(blocks.data(), length, 256);
        // Starts empty, unlike the ManyFields targets: here the vectors themselves are
        // transferred, so their sizes come from the data.
        Keys target;
        for (auto _ : state)
        {
            TypeTreeReadTransfer read;
            read.SetupRead(*tree, &source, 0, length);
            read.TransferObjectRoot(target, "Keys");
            read.EndRead();
            benchmark::DoNotOptimize(target.keys.data());
        }
        // Each step of the range stands for one key and one name, hence the factor of two.
        state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
    }
    BENCHMARK(TypeTreeReadArrays)->Arg(16)->Arg(256)->Arg(4096);

    // Primitive reads through the cached stream: an inline compare and copy.
    void CachedStreamReadInts(benchmark::State& state)
    {
        // Four blocks of 7,168 bytes hold 1,792 ints each, so no int straddles two blocks; one
        // pass reads 7,168 ints in all.
        std::vector<uint8_t> bytes(7168 * 4);
        std::vector<uint8_t*> blocks = { bytes.data(), bytes.data() + 7168, bytes.data() + 7168 * 2, bytes.data() + 7168 * 3 };
        MemoryCacherReadBlocks source(blocks.data(), bytes.size(), 7168);
        for (auto _ : state)
        {
            CachedStreamReader reader;
            reader.Init(&source, 0, bytes.size());
            uint32_t sum = 0;
            for (size_t i = 0; i < bytes.size() / 4; ++i)
            {
                uint32_t v;
                reader.Read(v);
                sum += v;
            }
            reader.End();
            // The sum is handed over so that the compiler can't drop the reads as unused.
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * (int64_t)(bytes.size() / 4));
    }
    BENCHMARK(CachedStreamReadInts);
}

// The benchmark program's entry: the engine's memory manager and static initialisation first.
// Weak, so that a shared entry of this program, should one be added, takes its place.
__attribute__((weak)) int main(int argc, char** argv)
{
    // The benchmarks of this file start nothing themselves, so they depend on the entry having
    // made these two calls before any of them runs.
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything still left is reported and ends
    // the program with 1 before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
