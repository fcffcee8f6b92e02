// Script-field serialization: a 50-field component with a 10,000-float list through the exact
// reader (anchor: copying the same bytes), a 1,000-element array through the converting reader
// (anchor: the exact reader of the same data), and a 100-member JSON round trip (anchor: the JSON
// library's own parse and write of the same text). The ratios are the figures.

#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/JsonSerialization/JSONWrite.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Serialization/ScriptFieldBackends.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <memory>

namespace SerBench
{
// Names the 49 int fields f0 to f48 once and applies X to each. The list is expanded twice, with
// SERBENCH_MEMBER to declare the struct members and with SERBENCH_REGISTER to register them, so a
// field added here appears in both places. Together with the values list that makes the 50 fields
// of Big.
#define SERBENCH_FIELDS(X) \
    X(f0) X(f1) X(f2) X(f3) X(f4) X(f5) X(f6) X(f7) X(f8) X(f9) X(f10) X(f11) X(f12) X(f13) X(f14) X(f15) \
    X(f16) X(f17) X(f18) X(f19) X(f20) X(f21) X(f22) X(f23) X(f24) X(f25) X(f26) X(f27) X(f28) X(f29) X(f30) \
    X(f31) X(f32) X(f33) X(f34) X(f35) X(f36) X(f37) X(f38) X(f39) X(f40) X(f41) X(f42) X(f43) X(f44) X(f45) \
    X(f46) X(f47) X(f48)
#define SERBENCH_MEMBER(name) int32_t name;
struct Big
{
    // The header has to stay the first member: MakeBig casts the pointer to a new script object
    // straight to Big*, and the transfers are given the address of this header as the object.
    kavrin::Object header;
    SERBENCH_FIELDS(SERBENCH_MEMBER)
    kavrin::List<float>* values;
};
struct Ints
{
    kavrin::Object header;
    kavrin::ArrayOf<int32_t>* values;
};
}

using namespace SerBench;

namespace
{
constexpr const char kAssembly[] = "SerializationBench.dll";
}

// Registers the float list as a class of its own, so that MakeBig can create the list object
// through SerBench_List_Single and the serializer has a class for the values field.
KAVRIN_LIST_INSTANCE(SerBench_List_Single, float, "float", kAssembly)
#define SERBENCH_REGISTER(name) KAVRIN_FIELD(name, "public")
KAVRIN_BEGIN_CLASS(SerBench_Big, Big, kAssembly, "public class SerBench.Big")
    SERBENCH_FIELDS(SERBENCH_REGISTER)
    KAVRIN_FIELD(values, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerBench_Ints, Ints, kAssembly, "public class SerBench.Ints")
    KAVRIN_FIELD(values, "public")
KAVRIN_END_CLASS()

namespace
{
// Brings up memory, then the scripting bridge and the runtime, and the serialization backends
// last. Benchmarks that touch script objects or the engine's JSON classes call it before their
// timed loop; calls after the first return at once, so the order in which benchmarks are selected
// does not matter.
void EnsureStarted()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    if (!GetMemoryManager().IsInitialized())
        GetMemoryManager().InitializeMainThread();
    InitializeScriptingBridge();
    kavrin_init("KAVRIN Root Domain");
    RegisterBuiltinSerializationBackends();
}

// Holds serialized data in the form the read transfers take: a source over a table with a single
// block. Members are destroyed in reverse order of declaration, so the source goes before the
// block table and the storage it was built on; keep storage and blocks declared ahead of it.
struct Bytes
{
    // Storage is rounded up to a multiple of four and then gets four more zero bytes. For 10 bytes
    // of data that is (10 + 3) / 4 * 4 + 4 = 16. The size member keeps the unpadded length, which
    // is what the benchmarks pass to SetupRead.
    explicit Bytes(const std::vector<uint8_t>& data) : storage((data.size() + 3) / 4 * 4 + 4, 0)
    {
        std::memcpy(storage.data(), data.data(), data.size());
        blocks[0] = storage.data();
        source.reset(new MemoryCacherReadBlocks(blocks, data.size(), storage.size()));
        size = data.size();
    }
    std::vector<uint8_t> storage;
    uint8_t* blocks[1];
    std::unique_ptr<MemoryCacherReadBlocks> source;
    size_t size;
};

// Serializes an object through the binary writer and returns its bytes; the readers' input and the
// copy anchor's data both come from here. The transfer is completed before the sink is copied out,
// and the result is an independent vector, so the sink and its memory can go when the function
// returns.
template<class T>
std::vector<uint8_t> Write(T* object, kavrin::Class* klass)
{
    BlockMemoryCacheWriter sink(kMemSerialization);
    BinaryWriteTransfer transfer(0);
    transfer.SetupWrite(&sink);
    TransferScriptObject(transfer, &object->header, klass, nullptr);
    transfer.CompleteWriting();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    sink.CopyTo(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Builds the object by filling the list's internals directly instead of adding 10,000 elements one
// by one. _items and _size must agree: the array gives the capacity, while _size says how many of
// its elements belong to the list.
Big* MakeBig()
{
    Big* big = reinterpret_cast<Big*>(NewScriptObjectWithConstructor(SerBench_Big));
    auto* list = reinterpret_cast<kavrin::List<float>*>(NewScriptObjectWithConstructor(SerBench_List_Single));
    list->_items = kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "Single"), 10000);
    list->_size = 10000;
    big->values = list;
    return big;
}

// Reads the bytes back into the object they were written from, so the list already has an array of
// the right length at the first iteration. The record is created once outside the loop and shared
// by the iterations. The values alone amount to 49 * 4 + 10,000 * 4 = 40,196 bytes.
void ExactRead50FieldsAnd10000Floats(benchmark::State& state)
{
    EnsureStarted();
    ScriptSerializationRecord record;
    record.klass = SerBench_Big;
    Big* big = MakeBig();
    Bytes bytes(Write(big, SerBench_Big));
    kavrin::Array* items = big->values->_items;
    int64_t replaced = 0;
    for (auto _ : state)
    {
        BinaryReadTransfer transfer(0);
        transfer.SetupRead(bytes.source.get(), 0, bytes.size);
        TransferScriptObject(transfer, &big->header, SerBench_Big, &record);
        transfer.EndRead();
        // Compares with the array seen before the loop, and items is not updated. One replacement
        // in the first iteration therefore goes on counting while the new array stays in use; the
        // counter is a total over the run, and 0 means that no iteration ended with a different
        // array.
        replaced += big->values->_items != items;
    }
    // Rereading data of the same shape keeps the list's array: no managed allocation.
    state.counters["arrays_replaced"] = (double)replaced;
    state.SetBytesProcessed((int64_t)bytes.size * state.iterations());
}
BENCHMARK(ExactRead50FieldsAnd10000Floats);

// The object comes from the same MakeBig and Write as in the exact read, so both process the same
// number of bytes and their bytes-per-second figures can be compared directly.
void AnchorCopySameBytes(benchmark::State& state)
{
    EnsureStarted();
    Big* big = MakeBig();
    std::vector<uint8_t> data = Write(big, SerBench_Big);
    std::vector<uint8_t> target(data.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), data.data(), data.size());
        // Without these two calls the compiler could drop the copy, since nothing reads the
        // target: the first makes its address escape, the second makes the written memory count as
        // observed.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)data.size() * state.iterations());
}
BENCHMARK(AnchorCopySameBytes);

// Prepares what both 1,000-int readers share: the object, its bytes and a type tree describing
// them. The tree is made by running the same object through a building transfer, so that it
// describes the same fields as the data. EnsureStarted must have run before one is constructed,
// because the constructor creates script objects.
struct IntsFixture
{
    IntsFixture()
    {
        object = reinterpret_cast<Ints*>(NewScriptObjectWithConstructor(SerBench_Ints));
        object->values = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(
            kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "Int32"), 1000));
        for (int i = 0; i < 1000; ++i)
            (*object->values)[i] = i;
        data = Write(object, SerBench_Ints);
        TypeTreeBuildTransfer build(tree, 0);
        // The root node is opened by hand because TransferScriptObject is used here for the
        // object's contents. The converting reader opens its root with the same "Base" and "Ints"
        // names.
        build.BeginTransfer("Base", "Ints", nullptr, 0);
        TransferScriptObject(build, &object->header, SerBench_Ints, nullptr);
        build.EndTransfer();
    }
    Ints* object;
    std::vector<uint8_t> data;
    TypeTree tree{kMemTypeTree};
};

// Reads into the fixture's own object with one record for the whole run. The tree and the bytes
// are prepared outside the loop, while the cost of setting up the transfer with the tree falls
// inside it.
void TypeTreeRead1000Ints(benchmark::State& state)
{
    EnsureStarted();
    IntsFixture f;
    Bytes bytes(f.data);
    ScriptSerializationRecord record;
    record.klass = SerBench_Ints;
    for (auto _ : state)
    {
        TypeTreeReadTransfer transfer(0);
        transfer.SetupRead(f.tree, bytes.source.get(), 0, bytes.size);
        if (transfer.BeginTransfer("Base", "Ints", nullptr, 1) != 0)
        {
            TransferScriptObject(transfer, &f.object->header, SerBench_Ints, &record);
            transfer.EndTransfer();
        }
        transfer.EndRead();
    }
}
BENCHMARK(TypeTreeRead1000Ints);

// Uses the same fixture, bytes and record set-up as the converting benchmark, so the difference in
// time comes from the kind of transfer, including the root node that only the converting one
// opens.
void AnchorExactRead1000Ints(benchmark::State& state)
{
    EnsureStarted();
    IntsFixture f;
    Bytes bytes(f.data);
    ScriptSerializationRecord record;
    record.klass = SerBench_Ints;
    for (auto _ : state)
    {
        BinaryReadTransfer transfer(0);
        transfer.SetupRead(bytes.source.get(), 0, bytes.size);
        TransferScriptObject(transfer, &f.object->header, SerBench_Ints, &record);
        transfer.EndRead();
    }
}
BENCHMARK(AnchorExactRead1000Ints);

// Gives {"m0":0,"m1":37, and so on up to "m99":3663}. There is no white space and the members are
// in index order, because the round trip compares the writer's output with this text character by
// character.
std::string HundredMembers()
{
    std::string text = "{";
    for (int i = 0; i < 100; ++i)
        text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i * 37);
    return text + "}";
}

// Builds the names once and hands out pointers into them, so string building does not recur in the
// timed loops. The pointers stay valid because the vector is not changed afterwards. The index is
// not checked and must lie in 0 to 99.
const char* MemberName(int i)
{
    static std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int k = 0; k < 100; ++k)
            n.push_back(std::string("m").append(std::to_string(k)));
        return n;
    }();
    return names[(size_t)i].c_str();
}

void JSONRoundTrip100Members(benchmark::State& state)
{
    EnsureStarted();
    std::string text = HundredMembers();
    int32_t values[100] = {};
    for (auto _ : state)
    {
        JSONRead reader(text.c_str());
        for (int i = 0; i < 100; ++i)
            reader.Transfer(values[i], MemberName(i));
        JSONWrite writer;
        for (int i = 0; i < 100; ++i)
            writer.Transfer(values[i], MemberName(i));
        core::string out;
        writer.OutputToString(out);
        benchmark::DoNotOptimize(out.size());
    }
    // Checks outside the timed loop by writing the values last read once more. A mistake in either
    // direction shows as a difference from the source text.
    core::string check;
    JSONWrite writer;
    for (int i = 0; i < 100; ++i)
        writer.Transfer(values[i], MemberName(i));
    writer.OutputToString(check);
    if (std::string(check.c_str()) != text)
        state.SkipWithError("round trip changed the text");
}
BENCHMARK(JSONRoundTrip100Members);

// Parses into a document tree and writes that tree out again. It needs no EnsureStarted, as it
// uses the JSON library alone. Document and buffer are new in each iteration, like the reader and
// writer in the benchmark it anchors.
void AnchorLibraryParseAndWrite100Members(benchmark::State& state)
{
    std::string text = HundredMembers();
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(text.c_str());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetSize());
    }
}
BENCHMARK(AnchorLibraryParseAndWrite100Members);

// An object of 1,000 int fields: the reader (parse, then one lookup and one store per field) against
// the library's event reader doing the least the same job needs (one parse, a hashed lookup of
// each member name in the field table, a store). Both read the same text; the ratio is the figure
// (goal: within 2x). The same for writing, against the library's writer (goal: within 2x).
constexpr int kManyFields = 1000;

// The strings live until the program ends and the vector is not changed after it is built. The SAX
// anchor depends on that, since its table holds string views of these names as keys.
const std::vector<std::string>& ManyFieldNames()
{
    static std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int k = 0; k < kManyFields; ++k)
            n.push_back("field" + std::to_string(k));
        return n;
    }();
    return names;
}

// Values run from -500000 for field0 to 999 * 7919 - 500000 = 7411081 for field999, well within
// int32_t. The first 64 are negative (field63 is -1103, field64 is 6816) and none is 0, so a field
// left at its initial 0 is noticed by the checks after the read loops.
std::string ManyFieldsText()
{
    std::string text = "{";
    for (int i = 0; i < kManyFields; ++i)
        text += (i ? ",\"" : "\"") + ManyFieldNames()[(size_t)i] + "\":" + std::to_string(i * 7919 - 500000);
    return text + "}";
}

void JSONRead1000IntFields(benchmark::State& state)
{
    EnsureStarted();
    const std::string text = ManyFieldsText();
    const std::vector<std::string>& names = ManyFieldNames();
    std::vector<int32_t> values((size_t)kManyFields, 0);
    for (auto _ : state)
    {
        JSONRead reader(text.data(), text.size(), 0);
        for (int i = 0; i < kManyFields; ++i)
            reader.Transfer(values[(size_t)i], names[(size_t)i].c_str());
        benchmark::DoNotOptimize(values.data());
    }
    for (int i = 0; i < kManyFields; ++i)
        if (values[(size_t)i] != i * 7919 - 500000)
            state.SkipWithError("a field was not read");
}
BENCHMARK(JSONRead1000IntFields);

// Connects two parser events: Key selects the destination of the next value and Int stores it.
// Each callback returns true because false would make the reader stop parsing. Events without a
// handler here, such as the start and end of the object, are passed by the base class to Default.
struct FieldTableHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FieldTableHandler>
{
    const std::unordered_map<std::string_view, int32_t*>* fields = nullptr;
    int32_t* target = nullptr;

    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        auto it = fields->find(std::string_view(name, length));
        // An unknown name clears the target, so its value is dropped instead of overwriting the
        // field of the member before it.
        target = it != fields->end() ? it->second : nullptr;
        return true;
    }
    bool Int(int value)
    {
        if (target)
            *target = value;
        return true;
    }
    // The library reports non-negative integers as Uint and negative ones as Int, so both are
    // needed: with this text, field0 to field63 arrive through Int and the other 936 through here.
    bool Uint(unsigned value) { return Int((int)value); }
    bool Default() { return true; }
};

void AnchorSAXRead1000IntFields(benchmark::State& state)
{
    const std::string text = ManyFieldsText();
    std::vector<int32_t> values((size_t)kManyFields, 0);
    std::unordered_map<std::string_view, int32_t*> fields;
    // The table points into the elements of values, so that vector must not be resized from here
    // on. Building the table is left out of the timing.
    for (int i = 0; i < kManyFields; ++i)
        fields.emplace(ManyFieldNames()[(size_t)i], &values[(size_t)i]);
    FieldTableHandler handler;
    handler.fields = &fields;
    for (auto _ : state)
    {
        rapidjson::Reader reader;
        // Parsing uses up the stream, so each iteration starts a new one over the same text. The
        // handler is reused, because each value in this flat object is preceded by its own key.
        rapidjson::MemoryStream stream(text.data(), text.size());
        reader.Parse(stream, handler);
        benchmark::DoNotOptimize(values.data());
    }
    for (int i = 0; i < kManyFields; ++i)
        if (values[(size_t)i] != i * 7919 - 500000)
            state.SkipWithError("a field was not read");
}
BENCHMARK(AnchorSAXRead1000IntFields);

// Fills the values with the formula used by ManyFieldsText, so the output can be compared with
// that text as a whole. The comparison covers member order and spacing as well as the numbers, and
// runs after the timed loop.
void JSONWrite1000IntFields(benchmark::State& state)
{
    EnsureStarted();
    const std::vector<std::string>& names = ManyFieldNames();
    std::vector<int32_t> values((size_t)kManyFields);
    for (int i = 0; i < kManyFields; ++i)
        values[(size_t)i] = i * 7919 - 500000;
    for (auto _ : state)
    {
        JSONWrite writer;
        for (int i = 0; i < kManyFields; ++i)
            writer.Transfer(values[(size_t)i], names[(size_t)i].c_str());
        core::string out;
        writer.OutputToString(out);
        benchmark::DoNotOptimize(out.size());
    }
    JSONWrite writer;
    for (int i = 0; i < kManyFields; ++i)
        writer.Transfer(values[(size_t)i], names[(size_t)i].c_str());
    core::string check;
    writer.OutputToString(check);
    if (std::string(check.c_str()) != ManyFieldsText())
        state.SkipWithError("the writer's text differs from the reader's");
}
BENCHMARK(JSONWrite1000IntFields);

void AnchorWriter1000IntFields(benchmark::State& state)
{
    const std::vector<std::string>& names = ManyFieldNames();
    std::vector<int32_t> values((size_t)kManyFields);
    for (int i = 0; i < kManyFields; ++i)
        values[(size_t)i] = i * 7919 - 500000;
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (int i = 0; i < kManyFields; ++i)
        {
            // The length is passed along, which saves the library from measuring each name again.
            writer.Key(names[(size_t)i].c_str(), (rapidjson::SizeType)names[(size_t)i].size());
            writer.Int(values[(size_t)i]);
        }
        writer.EndObject();
        benchmark::DoNotOptimize(buffer.GetSize());
    }
}
BENCHMARK(AnchorWriter1000IntFields);
}

BENCHMARK_MAIN();
