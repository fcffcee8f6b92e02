// Native loading code reading script streams through ManagedStreamHelpers: results land at the
// given address; a refused call raises an argument error and leaves the address untouched.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/ManagedStreamHelpers.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <cstring>
#include <string>
#include <vector>

using namespace scripttest;

namespace ManagedStreamTests
{
// A stream that answers its capabilities as told and counts how often it is read, sought or
// measured.
struct FakeStream
{
    // Must stay the first member: the tests cast FakeStream* to Stream* and back without adjusting
    // the address.
    kavrin::corlib::Stream base;
    bool canRead;
    bool canSeek;
    // Length, Read and Seek raise this, but the two capability getters do not, so validating a
    // stream leaves it at 0. NewFake does not set it, so the count relies on a new object starting
    // zeroed.
    int32_t uses;
};

bool Fake_get_CanRead(FakeStream* self) { return self->canRead; }
bool Fake_get_CanSeek(FakeStream* self) { return self->canSeek; }
// The comma counts the use first and then answers 99, a value the last test looks for in its
// length slot.
kavrin::Int64 Fake_get_Length(FakeStream* self) { return ++self->uses, 99; }
// Claims one byte read without touching the buffer, so a use shows up in the count and in the
// returned number, not in the buffer's contents.
int32_t Fake_Read(FakeStream* self, kavrin::ArrayOf<uint8_t>*, int32_t, int32_t) { return ++self->uses, 1; }
kavrin::Int64 Fake_Seek(FakeStream* self, kavrin::Int64, kavrin::corlib::SeekOrigin) { return ++self->uses, 1; }
}

// Registration makes the struct a script class deriving from System.IO.Stream. That lets
// kavrin_object_new create it, and lets the helpers reach the Fake_ functions through the
// overridden virtual methods.
KAVRIN_BEGIN_CLASS(ManagedStreamTests_FakeStream, ManagedStreamTests::FakeStream, "ScriptLayerTests.dll",
                   "public class ManagedStreamTests.FakeStream : System.IO.Stream")
    KAVRIN_FIELD(canRead, "public")
    KAVRIN_FIELD(canSeek, "public")
    KAVRIN_FIELD(uses, "public")
    KAVRIN_METHOD(ManagedStreamTests::Fake_get_CanRead, "public override get_CanRead()")
    KAVRIN_METHOD(ManagedStreamTests::Fake_get_CanSeek, "public override get_CanSeek()")
    KAVRIN_METHOD(ManagedStreamTests::Fake_get_Length, "public override get_Length()")
    KAVRIN_METHOD(ManagedStreamTests::Fake_Read, "public override Read(buffer, offset, count)")
    KAVRIN_METHOD(ManagedStreamTests::Fake_Seek, "public override Seek(offset, origin)")
KAVRIN_END_CLASS()

namespace ManagedStreamTests
{
using kavrin::corlib::Stream;

kavrin::Method* Helper(const char* name, std::initializer_list<const char*> params)
{
    return FindMember(CoreClass("ManagedStreamHelpers"), name, params);
}
// The names are listed in declaration order, which is also the order in which the tests pass their
// arguments to Invoke and RefusalOf.
kavrin::Method* ReadEntry() { return Helper("ManagedStreamRead", {"buffer", "offset", "count", "stream", "returnValueAddress"}); }
kavrin::Method* SeekEntry() { return Helper("ManagedStreamSeek", {"offset", "origin", "stream", "returnValueAddress"}); }
kavrin::Method* LengthEntry() { return Helper("ManagedStreamLength", {"stream", "returnValueAddress"}); }

kavrin::ArrayOf<uint8_t>* Bytes(const std::vector<uint8_t>& bytes)
{
    auto* array = reinterpret_cast<kavrin::ArrayOf<uint8_t>*>(kavrin_array_new(System_Byte, bytes.size()));
    // An empty vector may return a null data(), and memcpy must not be given a null pointer even
    // for zero bytes.
    if (!bytes.empty())
        std::memcpy(array->data(), bytes.data(), bytes.size());
    return array;
}

Stream* NewMemoryStream(const std::vector<uint8_t>& bytes)
{
    kavrin::Object* stream = kavrin_object_new(System_IO_MemoryStream);
    // Creating the object and constructing it are separate steps here: the constructor taking the
    // byte array is invoked explicitly, and only then does the stream have contents, with its
    // position at 0.
    scripttest::Invoke<void>(FindMember(System_IO_MemoryStream, ".ctor", {"buffer"}), stream, Bytes(bytes));
    return reinterpret_cast<Stream*>(stream);
}

FakeStream* NewFake(bool canRead, bool canSeek)
{
    // No constructor is invoked for the fake; the two answers are written straight into its
    // fields.
    auto* fake = reinterpret_cast<FakeStream*>(kavrin_object_new(ManagedStreamTests_FakeStream));
    fake->canRead = canRead;
    fake->canSeek = canSeek;
    return fake;
}

// What a refused call raised: its class, message and parameter name.
struct Refusal
{
    // Three empty strings mean the call raised nothing. paramName also stays empty for an
    // exception that is not an ArgumentException.
    std::string type, message, paramName;
};

// Invokes a static method through the runtime and describes what it raised. At least one argument
// is needed, because the parameter array takes its length from the pack.
template <class... A>
Refusal RefusalOf(kavrin::Method* method, A... args)
{
    // The tuple gives each argument a stable home until the invoke returns, since the parameter
    // array may point into it. The fold below runs left to right, so slot i belongs to argument i.
    std::tuple<A...> values{args...};
    void* params[sizeof...(A)] = {};
    std::apply([&](auto&... value) {
        int i = 0;
        ((params[i++] = Slot(value)), ...);
    }, values);
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(method, nullptr, params, &exception);
    if (!exception)
        return {};
    kavrin::Class* klass = kavrin_object_get_class(exception);
    std::string paramName;
    // _paramName exists only in ArgumentException and its subclasses such as
    // ArgumentNullException, so the class is checked before the cast. On another exception the
    // read would hit unrelated memory.
    if (kavrin_class_is_subclass_of(klass, System_ArgumentException, false))
        paramName = Utf8(reinterpret_cast<kavrin::corlib::ArgumentException*>(exception)->_paramName);
    return {kavrin_class_get_full_name(klass), Utf8(kavrin_exception_get_message(exception)), paramName};
}
}

using namespace ManagedStreamTests;

TEST(ScriptManagedStreamTest, ReadsSeeksAndLengthsOfAMemoryStreamLandAtTheAddress)
{
    const std::vector<uint8_t> content = {10, 11, 12, 13, 14, 15, 16};
    Stream* stream = NewMemoryStream(content);

    // Starts at -1, which no length can be, so a helper that wrote nothing would fail the
    // comparison. The helpers return void and answer only through the address.
    kavrin::Int64 length = -1;
    scripttest::Invoke<void>(LengthEntry(), nullptr, stream, reinterpret_cast<intptr_t>(&length));
    EXPECT_EQ(static_cast<kavrin::Int64>(content.size()), length);

    // Reads continue from where the last one stopped and stop at the end.
    kavrin::ArrayOf<uint8_t>* buffer = Bytes(std::vector<uint8_t>(8, 0xEE));
    int32_t read = -1;
    // Three bytes go in at index 1, so 10, 11 and 12 fill indexes 1 to 3 while indexes 0 and 4
    // keep 0xEE. This checks both the offset and the count.
    scripttest::Invoke<void>(ReadEntry(), nullptr, buffer, int32_t{1}, int32_t{3}, stream, reinterpret_cast<intptr_t>(&read));
    EXPECT_EQ(3, read);
    EXPECT_EQ((std::vector<uint8_t>{0xEE, 10, 11, 12, 0xEE}), std::vector<uint8_t>(buffer->data(), buffer->data() + 5));
    // Eight bytes are asked for but only 7 - 3 = 4 remain, so the answer is 4 and the bytes 13 to
    // 16 land at indexes 0 to 3.
    scripttest::Invoke<void>(ReadEntry(), nullptr, buffer, int32_t{0}, int32_t{8}, stream, reinterpret_cast<intptr_t>(&read));
    EXPECT_EQ(static_cast<int32_t>(content.size()) - 3, read);
    EXPECT_EQ(13, buffer->data()[0]);
    EXPECT_EQ(16, buffer->data()[3]);

    // Seeks from each origin answer the new position; the next read starts there.
    struct Case
    {
        kavrin::Int64 offset;
        uint32_t origin;
        kavrin::Int64 position;
    };
    // Origins are 0 for begin, 1 for current and 2 for end. The order of the cases matters,
    // because those from the current position build on the one before: 2, then 2 + 3 = 5, then 5 -
    // 2 = 3. From the end of 7 bytes, -1 gives 6 and 4 gives 11, since seeking past the end is
    // allowed.
    for (const Case c : {Case{2, 0, 2}, Case{3, 1, 5}, Case{-2, 1, 3}, Case{-1, 2, 6}, Case{0, 2, 7}, Case{4, 2, 11}})
    {
        kavrin::Int64 position = -1;
        scripttest::Invoke<void>(SeekEntry(), nullptr, c.offset, c.origin, stream, reinterpret_cast<intptr_t>(&position));
        EXPECT_EQ(c.position, position) << c.offset << " from " << c.origin;
    }
    // The last case left the position at 11, beyond the 7 bytes, so the read answers 0 instead of
    // raising.
    scripttest::Invoke<void>(ReadEntry(), nullptr, buffer, int32_t{0}, int32_t{2}, stream, reinterpret_cast<intptr_t>(&read));
    EXPECT_EQ(0, read) << "past the end nothing is read";

    kavrin::Int64 position = -1;
    scripttest::Invoke<void>(SeekEntry(), nullptr, kavrin::Int64{4}, uint32_t{0}, stream, reinterpret_cast<intptr_t>(&position));
    scripttest::Invoke<void>(ReadEntry(), nullptr, buffer, int32_t{0}, int32_t{2}, stream, reinterpret_cast<intptr_t>(&read));
    EXPECT_EQ(2, read);
    EXPECT_EQ(content[4], buffer->data()[0]);
    EXPECT_EQ(content[5], buffer->data()[1]);
}

TEST(ScriptManagedStreamTest, ScriptCodeCallsTheHelpersDirectly)
{
    Stream* stream = NewMemoryStream({1, 2, 3, 4, 5});
    // An unaligned address inside a larger block: only the answer's own bytes change.
    uint8_t block[16];
    std::memset(block, 0xAB, sizeof block);
    // From the end of five bytes, -2 gives position 3. The eight-byte answer covers block[3] to
    // block[10], which makes block[2] and block[11] the neighbours to check.
    ZolvaEngine::ManagedStreamHelpers_ManagedStreamSeek(-2, 2, stream, reinterpret_cast<intptr_t>(block + 3));
    kavrin::Int64 position = 0;
    // Copied out with memcpy because dereferencing a misaligned Int64 pointer is undefined in C++.
    std::memcpy(&position, block + 3, sizeof position);
    EXPECT_EQ(3, position);
    EXPECT_EQ(0xAB, block[2]);
    EXPECT_EQ(0xAB, block[11]);

    kavrin::ArrayOf<uint8_t>* buffer = Bytes({0, 0, 0});
    int32_t read = 0;
    // The read starts where the seek ended, at position 3, so only the bytes 4 and 5 are left
    // although three are requested.
    ZolvaEngine::ManagedStreamHelpers_ManagedStreamRead(buffer, 0, 3, stream, reinterpret_cast<intptr_t>(&read));
    EXPECT_EQ(2, read);
    EXPECT_EQ(4, buffer->data()[0]);
    EXPECT_EQ(5, buffer->data()[1]);
    EXPECT_NO_THROW(ZolvaEngine::ManagedStreamHelpers_ValidateStream(stream));
}

TEST(ScriptManagedStreamTest, RefusedCallsRaiseArgumentErrorsAndWriteNothing)
{
    constexpr uint8_t kUntouched = 0x5A;
    struct Case
    {
        const char* name;
        Stream* stream;
        bool zeroAddress;
        const char* type;
        const char* message;   // empty: not compared (the runtime's own null-argument text)
        const char* paramName;
    };
    FakeStream* unreadable = NewFake(false, true);
    FakeStream* unseekable = NewFake(true, false);
    FakeStream* neither = NewFake(false, false);
    FakeStream* good = NewFake(true, true);
    auto asStream = [](FakeStream* fake) { return reinterpret_cast<Stream*>(fake); };
    // Each row holds for all three entry points: a read is refused on an unseekable stream and a
    // seek on an unreadable one, with the same type, message and parameter name.
    const Case cases[] = {
        {"null stream", nullptr, false, "System.ArgumentNullException", "", "stream"},
        {"unreadable", asStream(unreadable), false, "System.ArgumentException", "Target stream is not readable.", "stream"},
        {"unseekable", asStream(unseekable), false, "System.ArgumentException", "Target stream is not seekable.", "stream"},
        // Checked in order: readability before seekability, the address before the stream.
        {"neither", asStream(neither), false, "System.ArgumentException", "Target stream is not readable.", "stream"},
        {"zero address", asStream(good), true, "System.ArgumentException", "Return value address cannot be 0.", "returnValueAddress"},
        {"zero address, null stream", nullptr, true, "System.ArgumentException", "Return value address cannot be 0.", "returnValueAddress"},
    };
    for (const Case& c : cases)
    {
        // Eight bytes hold the largest answer, the Int64 of seek and length; the int32 of a read
        // would land in the first four.
        uint8_t slot[8];
        std::memset(slot, kUntouched, sizeof slot);
        const intptr_t address = c.zeroAddress ? 0 : reinterpret_cast<intptr_t>(slot);
        kavrin::ArrayOf<uint8_t>* buffer = Bytes({7, 7, 7, 7});
        // The elements of a braced list are evaluated in order, so index i here matches entries[i]
        // below.
        const Refusal refusals[] = {
            RefusalOf(ReadEntry(), buffer, int32_t{0}, int32_t{4}, c.stream, address),
            RefusalOf(SeekEntry(), kavrin::Int64{1}, uint32_t{0}, c.stream, address),
            RefusalOf(LengthEntry(), c.stream, address),
        };
        const char* entries[] = {"read", "seek", "length"};
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + entries[i]);
            EXPECT_EQ(c.type, refusals[i].type);
            if (*c.message)
            {
                EXPECT_EQ(c.message, refusals[i].message);
            }
            EXPECT_EQ(c.paramName, refusals[i].paramName);
        }
        for (uint8_t byte : slot)
            ASSERT_EQ(kUntouched, byte) << c.name << ": the address was written";
        EXPECT_EQ(7, buffer->data()[0]) << c.name;
    }
    // The stream that answers true twice was refused only because of the address, so its count
    // must be 0 as well: the address check comes before any use of the stream.
    EXPECT_EQ(0, unreadable->uses + unseekable->uses + neither->uses + good->uses) << "a refused stream is never used";

    // ValidateStream alone, as registered.
    kavrin::Method* validate = Helper("ValidateStream", {"stream"});
    // The cast lets the template deduce Stream*; a bare nullptr would deduce nullptr_t instead.
    EXPECT_EQ("System.ArgumentNullException", RefusalOf(validate, static_cast<Stream*>(nullptr)).type);
    EXPECT_EQ("Target stream is not seekable.", RefusalOf(validate, asStream(unseekable)).message);
    EXPECT_EQ("", RefusalOf(validate, asStream(good)).type);

    // The same fake with both answers true is used and its answers stored.
    kavrin::Int64 length = 0;
    scripttest::Invoke<void>(LengthEntry(), nullptr, asStream(good), reinterpret_cast<intptr_t>(&length));
    EXPECT_EQ(99, length);
    // The count was 0 after the refusals, so 1 means the length was asked for exactly once.
    EXPECT_EQ(1, good->uses);
}
