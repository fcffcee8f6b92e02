// libFuzzer target: arbitrary bytes as a stored type tree followed by object data, read into a
// script object through the script-field command lists of the converting reader (and the same
// data through the exact reader). Trees that lie about sizes and counts, truncated data and
// swapped byte order must end in logged failures or kept values, never in a crash, a hang or an
// unbounded allocation.
//
// Built only with -DZOLVA_FUZZ=ON and clang (see docs/Testing.md).

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/Serialization/ScriptFieldBackends.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <cstdio>
#include <cstdlib>

#include <cstdarg>
#include <cstring>
#include <vector>

namespace FuzzScripts
{
// Describes a few C++ structs to the script runtime as classes, answers the engine's class lookups
// through kQueries, and fills one Fields object per input in two passes. TypeTreeReadTransfer goes
// first and follows the tree found in the input; BinaryReadTransfer then rereads the same data
// from its start without a tree. An input is one header byte, the tree and the object data, and
// the seed writer in LLVMFuzzerInitialize produces that same layout. Both passes rely on the
// classes, converters and backends set up there.
struct Vector3 { float x, y, z; };
// Starts with an object header because it is registered as a class, so arrays of it hold pointers.
// Pair is registered as a struct, has no header and sits in its array by value.
struct Item { kavrin::Object header; int32_t v; kavrin::String* s; kavrin::ArrayOf<float>* values; };
struct Pair { int32_t a; int16_t b; };
struct Fields
{
    // The base comes first to match the parent named in the registration below, and its header
    // doubles as the object pointer given to TransferScriptObject. A new member also needs a
    // KAVRIN_FIELD entry there.
    ZolvaEngine::Object base;
    bool flag;
    int32_t number;
    kavrin::Int64 big;
    double ratio;
    kavrin::String* text;
    Vector3 position;
    kavrin::ArrayOf<uint8_t>* bytes;
    kavrin::List<int32_t>* ints;
    kavrin::ArrayOf<Item*>* items;
    kavrin::ArrayOf<Pair>* pairs;
    Item* single;
    kavrin::ArrayOf<kavrin::String*>* names;
};
}

namespace
{
// Registrations, assembly name and image lookup all share this constant; if they differed,
// GetClass would not find the classes.
constexpr const char kAsm[] = "FuzzScripts.dll";

bool QuietConsole(int, const char*, va_list) { return false; }

// Ignores the requested assembly: the test image is searched first and the core module second, so
// ZolvaEngine.Vector3 can resolve to the struct registered here. The result is null when neither
// has the class.
ScriptingClassPtr GetClass(const char* assembly, const char* ns, const char* name)
{
    if (kavrin::Image* image = kavrin_image_loaded(kAsm))
        if (ScriptingClassPtr klass = kavrin_class_from_name(image, ns, name))
            return klass;
    kavrin::Image* core = kavrin_image_loaded("ZolvaEngine.CoreModule.dll");
    return core != nullptr ? kavrin_class_from_name(core, ns, name) : nullptr;
}
ScriptingClassPtr NoClass(uint32_t) { return nullptr; }
// With a count of one, the two functions below can ignore their index.
int AssemblyCount() { return 1; }
core::string AssemblyName(int) { return core::string(kAsm); }
ScriptingImagePtr AssemblyImage(int) { return kavrin_image_loaded(kAsm); }
CommonScriptingClasses g_Common = {};
CommonScriptingClasses* Common() { return &g_Common; }
// Filled by position, so the order must follow the members of ScriptingManagerQueries.
const ScriptingManagerQueries kQueries = {&GetClass, &NoClass, &AssemblyCount, &AssemblyName, &AssemblyImage, &Common};
}

using namespace FuzzScripts;

// In these registrations the first name is the class handle used further down, such as
// FuzzScripts_Fields, and the second is the C++ struct that supplies the layout.
KAVRIN_LIST_INSTANCE(FuzzScripts_List_Int32, int32_t, "int", kAsm)
KAVRIN_BEGIN_CLASS(FuzzScripts_Vector3, Vector3, kAsm, "public struct ZolvaEngine.Vector3")
    KAVRIN_FIELD(x, "public")
    KAVRIN_FIELD(y, "public")
    KAVRIN_FIELD(z, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(FuzzScripts_Item, Item, kAsm, "[System.Serializable] public class FuzzScripts.Item")
    KAVRIN_FIELD(v, "public")
    KAVRIN_FIELD(s, "public")
    KAVRIN_FIELD(values, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(FuzzScripts_Pair, Pair, kAsm, "[System.Serializable] public struct FuzzScripts.Pair")
    KAVRIN_FIELD(a, "public")
    KAVRIN_FIELD(b, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(FuzzScripts_Fields, Fields, kAsm, "public class FuzzScripts.Fields : ZolvaEngine.Object")
    KAVRIN_FIELD(flag, "public")
    KAVRIN_FIELD(number, "public")
    KAVRIN_FIELD(big, "public")
    KAVRIN_FIELD(ratio, "public")
    KAVRIN_FIELD(text, "public")
    KAVRIN_FIELD(position, "public")
    KAVRIN_FIELD(bytes, "public")
    KAVRIN_FIELD(ints, "public")
    KAVRIN_FIELD(items, "public")
    KAVRIN_FIELD(pairs, "public")
    KAVRIN_FIELD(single, "public")
    KAVRIN_FIELD(names, "public")
KAVRIN_END_CLASS()

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    InitializeScriptingBridge();
    kavrin_init("KAVRIN Root Domain");
    // Follows kavrin_init because the query functions look up images in the script runtime.
    SetScriptingManagerQueries(&kQueries);
    RegisterTypeConverters();
    RegisterBuiltinSerializationBackends();
    SetConsoleHook(&QuietConsole);
    // ZOLVA_FUZZ_SEED=<path>: writes a seed input (a populated object's tree and data) and exits.
    if (const char* seedPath = std::getenv("ZOLVA_FUZZ_SEED"))
    {
        Fields* fields = reinterpret_cast<Fields*>(NewScriptObjectWithConstructor(FuzzScripts_Fields));
        fields->flag = true;
        fields->number = 7;
        fields->text = kavrin_string_new("seed");
        // The arrays get lengths of 3, 2, 2 and 1, but no element is assigned.
        fields->bytes = reinterpret_cast<kavrin::ArrayOf<uint8_t>*>(kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "Byte"), 3));
        fields->items = reinterpret_cast<kavrin::ArrayOf<Item*>*>(kavrin_array_new(FuzzScripts_Item, 2));
        fields->pairs = reinterpret_cast<kavrin::ArrayOf<Pair>*>(kavrin_array_new(FuzzScripts_Pair, 2));
        fields->names = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "String"), 1));
        TypeTree tree(kMemTypeTree);
        // The same TransferScriptObject walk runs twice, here to record the tree and below to
        // write the data, which keeps the two in step. The "Base" root opened here is the one the
        // converting reader asks for later.
        TypeTreeBuildTransfer build(tree, 0);
        build.BeginTransfer("Base", "Fields", nullptr, 0);
        TransferScriptObject(build, &fields->base.header, FuzzScripts_Fields, nullptr);
        build.EndTransfer();
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer write(0);
        write.SetupWrite(&sink);
        TransferScriptObject(write, &fields->base.header, FuzzScripts_Fields, nullptr);
        write.CompleteWriting();
        dynamic_array<uint8_t> data(kMemSerialization);
        sink.CopyTo(data);
        ContentBuilder::ByteWriter out(false);
        // Must agree with the 17 passed to WriteTypeTree: 2 & 3 selects formats[2], which is 17,
        // and bit 4 is clear, so nothing is swapped.
        out.U8(2);   // format 17, little-endian
        ContentBuilder::WriteTypeTree(tree, 17, out);
        std::vector<uint8_t> bytes = out.Bytes();
        // No length separates tree and data; the reader finds the data where parsing of the tree
        // stops.
        bytes.insert(bytes.end(), data.begin(), data.end());
        FILE* file = std::fopen(seedPath, "wb");
        if (file != nullptr)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // First byte: format version and byte order; then the tree; the rest is the object's data.
    if (size < 1)
        return 0;
    // Four entries cover every value of the two low bits. A first byte of 6 gives index 2, format
    // 17, with bit 4 set for swapped order.
    int formats[4] = {10, 12, 17, 9};
    int version = formats[data[0] & 3];
    bool swap = (data[0] & 4) != 0;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    bool treeRead = tree.Read(cursor, end, version, swap);

    // If the tree fails to parse, the data begins wherever the cursor was left.
    size_t dataSize = (size_t)(end - cursor);
    // Rounds up to a multiple of 4 and adds 4 zero bytes: 5 data bytes give a block of 12, and
    // none give 4. A four-byte read starting at the end of the data therefore stays inside the
    // block, and the block is never empty.
    std::vector<uint8_t> block((dataSize + 3) / 4 * 4 + 4, 0);
    if (dataSize != 0)
        std::memcpy(block.data(), cursor, dataSize);
    uint8_t* blocks[1] = {block.data()};
    MemoryCacherReadBlocks source(blocks, dataSize, block.size());

    kavrin::Object* object = NewScriptObjectWithConstructor(FuzzScripts_Fields);
    if (treeRead)
    {
        TypeTreeReadTransfer convert(swap ? kTransferSwapEndianess : 0);
        convert.SetupRead(tree, &source, 0, dataSize);
        // EndTransfer is paired only with a BeginTransfer that succeeded, while EndRead closes
        // SetupRead in either case.
        if (convert.BeginTransfer("Base", "Fields", nullptr, 1) != 0)
        {
            TransferScriptObject(convert, object, FuzzScripts_Fields, nullptr);
            convert.EndTransfer();
        }
        convert.EndRead();
    }
    // Runs even when the tree was rejected, so such inputs still reach a reader. It reads into the
    // object the converting pass may already have filled, and its flags are 0, so swapped input is
    // taken in unswapped order.
    BinaryReadTransfer exact(0);
    exact.SetupRead(&source, 0, dataSize);
    TransferScriptObject(exact, object, FuzzScripts_Fields, nullptr);
    exact.EndRead();
    return 0;
}
