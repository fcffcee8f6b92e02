/*
 * Tests the memory stream by looking up members on its base class and calling them virtually, so
 * dispatch is covered along with the stream's own arithmetic. The fixture starts the runtime,
 * builds managed byte arrays and streams, and turns a raised managed exception into a string that
 * can be compared. One test walks a single stream through reads and seeks, where each result
 * depends on the position left by the step before. The other passes bad arguments and checks both
 * the exception and the unchanged position.
 */
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

using namespace kavrin;
using corlib::MemoryStream;
using corlib::SeekOrigin;
using corlib::Stream;
using Tests::Utf8;

namespace
{
class KavrinStreams : public ::testing::Test
{
protected:
    void SetUp() override { Tests::InitRuntime(); }

    static ArrayOf<uint8_t>* Bytes(std::initializer_list<uint8_t> bytes)
    {
        auto* array = reinterpret_cast<ArrayOf<uint8_t>*>(kavrin_array_new(System_Byte, bytes.size()));
        std::copy(bytes.begin(), bytes.end(), array->data());
        return array;
    }
    // The lookup is by name and parameter count on the base class, so CallVirtual has to find the
    // override from the object it is given.
    static Method* Base(const char* name, int count) { return kavrin_class_get_method_from_name(System_IO_Stream, name, count); }
    static Stream* New(ArrayOf<uint8_t>* buffer)
    {
        Object* stream = kavrin_object_new(System_IO_MemoryStream);
        Method* ctor = kavrin_class_get_method_from_name(System_IO_MemoryStream, ".ctor", 1);
        // A reference argument goes into the array as the object pointer itself, not as the
        // address of a variable that holds it.
        void* params[] = {buffer};
        Object* exception = nullptr;
        kavrin_runtime_invoke(ctor, stream, params, &exception);
        EXPECT_EQ(nullptr, exception);
        return reinterpret_cast<Stream*>(stream);
    }
    static int32_t Read(Stream* s, ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count)
    {
        return CallVirtual<int32_t>(Base("Read", 3), s, buffer, offset, count);
    }
    static Int64 Seek(Stream* s, Int64 offset, SeekOrigin origin) { return CallVirtual<Int64>(Base("Seek", 2), s, offset, origin); }

    // The class name and parameter name of what the call raised; empty when it returned.
    template <class F>
    static std::string Raised(F call)
    {
        try
        {
            call();
        }
        catch (const ManagedException& e)
        {
            std::string text = kavrin_class_get_full_name(kavrin_object_get_class(e.exception()));
            // The cast to ArgumentException holds only after this check. A null parameter name
            // comes back from Utf8 as "<null>", which is why some expected strings below end that
            // way.
            if (kavrin_class_is_subclass_of(kavrin_object_get_class(e.exception()), System_ArgumentException, false))
                text += " " + Utf8(reinterpret_cast<corlib::ArgumentException*>(e.exception())->_paramName);
            return text;
        }
        return "";
    }
};

TEST_F(KavrinStreams, AMemoryStreamReadsItsArrayThroughTheAbstractMembers)
{
    Stream* s = New(Bytes({1, 2, 3, 4, 5}));
    EXPECT_TRUE(kavrin_class_is_subclass_of(System_IO_MemoryStream, System_IO_Stream, false));
    EXPECT_TRUE(CallVirtual<bool>(Base("get_CanRead", 0), s));
    EXPECT_TRUE(CallVirtual<bool>(Base("get_CanSeek", 0), s));
    EXPECT_EQ(5, CallVirtual<Int64>(Base("get_Length", 0), s));

    ArrayOf<uint8_t>* buffer = Bytes({0, 0, 0, 0});
    // Offset 2 plus count 2 exactly fills the four-byte buffer, giving 0, 0, 1, 2 and leaving the
    // position at 2.
    EXPECT_EQ(2, Read(s, buffer, 2, 2));
    EXPECT_EQ(1, buffer->data()[2]);
    EXPECT_EQ(2, buffer->data()[3]);
    EXPECT_EQ(0, buffer->data()[1]) << "bytes before the offset stay";
    // From position 2 of 5, four bytes are asked for and three are left, so the buffer becomes 3,
    // 4, 5 and its last slot keeps the old 2.
    EXPECT_EQ(3, Read(s, buffer, 0, 4)) << "only what is left";
    EXPECT_EQ(5, buffer->data()[2]);
    EXPECT_EQ(0, Read(s, buffer, 0, 4));
    EXPECT_EQ(0, Read(s, buffer, 4, 0)) << "an empty read at the buffer's end is allowed";

    // End is 5, so -4 lands on 1; 2 further on is 3, and the byte at index 3 is 4.
    EXPECT_EQ(1, Seek(s, -4, SeekOrigin::End));
    EXPECT_EQ(3, Seek(s, 2, SeekOrigin::Current));
    EXPECT_EQ(1, Read(s, buffer, 0, 1));
    EXPECT_EQ(4, buffer->data()[0]);
    EXPECT_EQ(20, Seek(s, 20, SeekOrigin::Begin)) << "past the end is a valid position";
    // The position is now beyond the length, so the remaining count would be negative; the read
    // must give 0 and leave the position at 20.
    EXPECT_EQ(0, Read(s, buffer, 0, 4));
    EXPECT_EQ(20, reinterpret_cast<MemoryStream*>(s)->_position);
}

TEST_F(KavrinStreams, BadArgumentsRaiseAndLeaveThePositionAlone)
{
    Stream* s = New(Bytes({1, 2, 3}));
    ArrayOf<uint8_t>* buffer = Bytes({9, 9});
    // Starting at 1 rather than 0 makes a reset to the beginning show up as well as an unwanted
    // advance.
    EXPECT_EQ(1, Seek(s, 1, SeekOrigin::Begin));
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::string raised;
    };
    const Int64 huge = std::numeric_limits<Int64>::max();
    // The buffer has two bytes: offset 1 with count 2 needs three, and offset 3 is outside even
    // for an empty read. From position 1, seeking -2 would give -1. -huge - 1 is the smallest
    // Int64, while huge added to position 1 would overflow, so that case must be caught without
    // relying on the sum.
    const Case cases[] = {
        {"null buffer", [&] { Read(s, nullptr, 0, 1); }, "System.ArgumentNullException buffer"},
        {"negative offset", [&] { Read(s, buffer, -1, 1); }, "System.ArgumentOutOfRangeException offset"},
        {"negative count", [&] { Read(s, buffer, 0, -1); }, "System.ArgumentOutOfRangeException count"},
        {"past the buffer", [&] { Read(s, buffer, 1, 2); }, "System.ArgumentException <null>"},
        {"offset past the buffer", [&] { Read(s, buffer, 3, 0); }, "System.ArgumentException <null>"},
        {"before the beginning", [&] { Seek(s, -2, SeekOrigin::Current); }, "System.ArgumentException offset"},
        {"far before", [&] { Seek(s, -huge - 1, SeekOrigin::End); }, "System.ArgumentException offset"},
        {"beyond 32 bits", [&] { Seek(s, huge, SeekOrigin::Current); }, "System.ArgumentOutOfRangeException offset"},
        {"bad origin", [&] { Seek(s, 0, static_cast<SeekOrigin>(3)); }, "System.ArgumentException origin"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.raised, Raised(c.call)) << c.name;
        EXPECT_EQ(1, reinterpret_cast<MemoryStream*>(s)->_position) << c.name;
    }
    EXPECT_EQ(9, buffer->data()[0]);

    Object* stream = kavrin_object_new(System_IO_MemoryStream);
    void* params[] = {nullptr};
    Object* exception = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(System_IO_MemoryStream, ".ctor", 1), stream, params, &exception);
    // This has to be an ASSERT, because the next line reads the class of the exception.
    ASSERT_NE(nullptr, exception) << "a stream over no array";
    EXPECT_EQ(System_ArgumentNullException.get(), kavrin_object_get_class(exception));
}
}
