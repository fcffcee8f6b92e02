// NaN and the infinities are written as words; set as the library's default because its pretty
// writer does not pass a flags argument on to its base.
#define RAPIDJSON_WRITE_DEFAULT_FLAGS rapidjson::kWriteNanAndInfFlag

#include "Modules/JsonSerialization/JSONWrite.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/SerializedReferenceMapping.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The pool serves allocations from the buffer inside this object first and takes chunks from
// m_PoolBase when that is full. The document draws on the same pool, so the pool must be
// constructed before it and outlive it. The root is an object, ready to take named members.
JSONWrite::JSONWrite(uint32_t flags)
    : TransferBase(flags)
    , m_Pool(m_PoolBuffer, sizeof(m_PoolBuffer), kPoolChunkBytes, &m_PoolBase)
    , m_Document(rapidjson::kObjectType, &m_Pool)
    , m_Current(nullptr)
    , m_MetaFlags(kMemTempAlloc)
    , m_Parents(kMemTempAlloc)
    , m_Names(kMemTempAlloc)
{
    m_Current = &m_Document;
    m_MetaFlags.reserve(64);
    // A bottom entry for the root, so that back() is valid before any member is opened.
    m_MetaFlags.push_back(0);
}

// Opens a member as an empty object held in m_Open, outside its parent, until EndMember moves it
// in. Returns false for an omitted member, having pushed nothing; the caller must then skip
// EndMember.
bool JSONWrite::BeginMember(const char* name, uint32_t metaFlags, const char*)
{
    if (IsOmitted(metaFlags))
        return false;
    // Flags accumulate down the tree: a member with 0x4 inside one with 0x1 gets 0x5. A flag on a
    // container thus reaches the values within it.
    m_MetaFlags.push_back(metaFlags | m_MetaFlags.back());
    m_Parents.push_back(m_Current);
    // Only the pointer is kept; the characters are copied in AppendToNode, so the name must stay
    // valid until EndMember.
    m_Names.push_back(name);
    m_Open.emplace_back(rapidjson::kObjectType);
    // m_Current and the entries of m_Parents point into m_Open, so its container must not move
    // existing elements when it grows.
    m_Current = &m_Open.back();
    return true;
}

// Closes the innermost open member, so calls must nest and match each BeginMember that returned
// true. The append comes before the pops because it reads the last name and the last value.
void JSONWrite::EndMember()
{
    Value* parent = m_Parents.back();
    AppendToNode(*parent, m_Names.back(), m_Open.back());
    m_Open.pop_back();
    m_Names.pop_back();
    m_Parents.pop_back();
    m_MetaFlags.pop_back();
    m_Current = parent;
}

// Moves value into parent, leaving value null. An array ignores the name; an object gets its own
// copy of it. Names are not compared with those already there, so a repeated name yields two
// members. A parent of another kind, such as a number, rejects the value.
void JSONWrite::AppendToNode(Value& parent, const char* name, Value& value)
{
    Document::AllocatorType& allocator = m_Document.GetAllocator();
    if (parent.IsArray())
        parent.PushBack(value, allocator);
    else if (parent.IsObject())
        parent.AddMember(Value(name, allocator), value, allocator);
    else
        RejectValue(value);
}

// Appends a null value and returns its address to be filled in place, with no round trip through
// m_Open. The pointer holds only until the next append to the same parent, which may move the
// elements. A parent that is neither array nor object gives nullptr, without a log message.
JSONWrite::Value* JSONWrite::AppendSlot(Value& parent, const char* name)
{
    Document::AllocatorType& allocator = m_Document.GetAllocator();
    if (parent.IsArray())
    {
        Value placeholder;
        parent.PushBack(placeholder, allocator);
        return &parent[parent.Size() - 1];
    }
    if (!parent.IsObject())
        return nullptr;
    Value placeholder;
    parent.AddMember(rapidjson::StringRef(""), placeholder, allocator);
    // AddMember appends at the end, so the last member is the new one; its name is then copied in,
    // and the caller's text need not outlive the call.
    Value::Member& member = *(parent.MemberEnd() - 1);
    member.name.SetString(name, (rapidjson::SizeType)std::strlen(name), allocator);
    return &member.value;
}

void JSONWrite::RejectValue(Value& value)
{
    ErrorString("Unexpected node type.");
    value.SetNull();
}

void JSONWrite::SetStringValue(const char* text, size_t length)
{
    // Copies the bytes into the pool, so callers may pass a local buffer, as WriteHex64 does. The
    // explicit length keeps any NUL inside the text.
    m_Current->SetString(text, (rapidjson::SizeType)length, m_Document.GetAllocator());
}

// Stores the version as a string, so 2 is written as "serializedVersion": "2". Call it before the
// other members to have it come first; on a node that is not an object it does nothing. The
// longest int, -2147483648, needs 12 bytes with its NUL, within the 16.
void JSONWrite::SetVersion(int version)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", version);
    Document::AllocatorType& allocator = m_Document.GetAllocator();
    if (m_Current->IsObject())
        m_Current->AddMember("serializedVersion", Value(text, allocator), allocator);
}

void JSONWrite::WriteValue(uint8_t value)
{
    // Under the boolean flag, set here or on an enclosing member, 5 is written as true and 0 as
    // false; otherwise the number itself.
    if ((m_MetaFlags.back() & kJSONMetaBoolean) != 0)
        m_Current->SetBool(value != 0);
    else
        m_Current->SetUint(value);
}

// Writes the eight bytes in memory order, high digit of each byte first. This is not the number's
// usual hex form: on a little-endian machine 1 becomes "0100000000000000".
void JSONWrite::WriteHex64(const void* bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    char text[17];
    for (int i = 0; i < 8; ++i)
    {
        text[2 * i] = kDigits[b[i] >> 4];
        text[2 * i + 1] = kDigits[b[i] & 15];
    }
    text[16] = 0;
    SetStringValue(text, 16);
}

void JSONWrite::WriteValue(int64_t value)
{
    if ((m_MetaFlags.back() & kJSONMetaHex64) != 0)
        WriteHex64(&value);
    else
        m_Current->SetInt64(value);
}

void JSONWrite::WriteValue(uint64_t value)
{
    // Same bytes and same text as the signed overload under the hex flag; as a number, values
    // above the int64 maximum stay positive.
    if ((m_MetaFlags.back() & kJSONMetaHex64) != 0)
        WriteHex64(&value);
    else
        m_Current->SetUint64(value);
}

void JSONWrite::TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags)
{
    // Works on copies, so the caller's ID is not changed. Without the file identifier flag,
    // instance ID 42 gives m_FileID 42 and m_PathID 0; with it, the mapping supplies both.
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if ((GetFlags() & kJSONTransferFileIdentifiers) != 0)
        GetDefaultSerializedReferenceMapping().InstanceIDToLocalIdentifier(instanceID, fileID, pathID);
    Transfer(fileID, "m_FileID", fieldMetaFlags);
    Transfer(pathID, "m_PathID", fieldMetaFlags);
}

// Writes an object with the raw ID as its one member, as in {"instanceID": 42}; the file
// identifier flag has no effect here.
void JSONWrite::TransferInstanceIDReference(int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    if (!BeginMember(name, metaFlags))
        return;
    Transfer(instanceID, "instanceID");
    EndMember();
}

namespace
{
    typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator> Buffer;

    // The compact text exactly as the library's writer makes it (its escapes, its number forms,
    // NaN and the infinities as words), written through a cursor held in a register for a whole
    // string or number: the library's writer loads and stores its buffer position for every
    // character, since a character store may alias it.
    class CompactText
    {
    public:
        CompactText() = default;
        // The object owns a malloc block, so a copy would free it twice.
        CompactText(const CompactText&) = delete;
        CompactText& operator=(const CompactText&) = delete;
        ~CompactText() { std::free(m_Begin); }

        // Recurses through Node, so stack use grows with the nesting depth of the tree.
        void Container(const JSONWrite::Value& value)
        {
            if (value.IsObject())
            {
                Put('{');
                for (JSONWrite::Value::ConstMemberIterator m = value.MemberBegin(); m != value.MemberEnd(); ++m)
                {
                    // The comma and colon travel with the name, so one room check covers all of
                    // them; the first member passes 0 for no comma.
                    Quoted(m->name.GetString(), m->name.GetStringLength(), m != value.MemberBegin() ? ',' : 0, ':');
                    Node(m->value);
                }
                Put('}');
                return;
            }
            Put('[');
            for (JSONWrite::Value::ConstValueIterator v = value.Begin(); v != value.End(); ++v)
            {
                if (v != value.Begin())
                    Put(',');
                Node(*v);
            }
            Put(']');
        }

        void Node(const JSONWrite::Value& value)
        {
            switch (value.GetType())
            {
                case rapidjson::kObjectType:
                case rapidjson::kArrayType:
                    Container(value);
                    return;
                case rapidjson::kNullType:
                    Words("null", 4);
                    return;
                case rapidjson::kFalseType:
                    Words("false", 5);
                    return;
                case rapidjson::kTrueType:
                    Words("true", 4);
                    return;
                case rapidjson::kStringType:
                    Quoted(value.GetString(), value.GetStringLength(), 0, 0);
                    return;
                // Only the number type is left here.
                default:
                    Number(value);
                    return;
            }
        }

        // Not NUL-terminated, so use it with Size(); a later write may move the block.
        const char* Data() const { return m_Begin; }
        size_t Size() const { return (size_t)(m_Cursor - m_Begin); }

    private:
        // Ensures count free bytes at the cursor without advancing it; the caller writes and then
        // stores the new cursor. Before the first write all three pointers are null, the free
        // space is 0, and Grow allocates.
        char* Room(size_t count)
        {
            if ((size_t)(m_End - m_Cursor) < count)
                Grow(count);
            return m_Cursor;
        }

        void Grow(size_t count)
        {
            const size_t used = (size_t)(m_Cursor - m_Begin);
            // Doubles, with a floor of 1024 and never less than the request: 1000 bytes used and
            // 100 wanted gives 2000, while 6004 wanted gives 7004.
            const size_t capacity = std::max<size_t>(std::max<size_t>(1024, used * 2), used + count);
            char* grown = static_cast<char*>(std::realloc(m_Begin, capacity));
            // A failed realloc leaves the old block alive and m_Begin still points to it, so the
            // destructor frees it.
            if (grown == nullptr)
                throw std::bad_alloc();
            m_Begin = grown;
            // The block may have moved, so cursor and end are rebuilt from the offset.
            m_Cursor = grown + used;
            m_End = grown + capacity;
        }

        void Put(char c)
        {
            char* p = Room(1);
            *p = c;
            m_Cursor = p + 1;
        }

        void Words(const char* text, size_t length)
        {
            char* p = Room(length);
            std::memcpy(p, text, length);
            m_Cursor = p + length;
        }

        // A string in quotes, with the separator before it and the one after it (0: none).
        void Quoted(const char* text, size_t length, char before, char after)
        {
            static const char kHex[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
            // The escape of each byte: 0 none, 'u' six characters, else a backslash and that letter.
            static const char kEscape[256] = {
                'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f', 'r', 'u', 'u',
                'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',
                0, 0, '"', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\\', 0, 0, 0,
            };
            // Worst case: two quotes, two separators and six characters per byte, so 22 for a
            // length of 3. Nothing below checks for room again. Bytes from 0x80 up have no escape,
            // so UTF-8 sequences pass through unchanged.
            char* p = Room(4 + length * 6);
            if (before != 0)
                *p++ = before;
            *p++ = '"';
            size_t i = 0;
            // Copies eight bytes at a time until a block holds a byte to escape. That block and
            // all that follows go through the byte loop, which also takes a tail shorter than
            // eight.
            for (; i + 8 <= length; i += 8)
            {
                uint64_t eight;
                std::memcpy(&eight, text + i, 8);
                if (!NeedsNoEscape(eight))
                    break;
                std::memcpy(p, &eight, 8);
                p += 8;
            }
            for (; i < length; ++i)
            {
                const unsigned char c = (unsigned char)text[i];
                const char escape = kEscape[c];
                if (escape == 0)
                {
                    *p++ = (char)c;
                    continue;
                }
                *p++ = '\\';
                *p++ = escape;
                if (escape == 'u')
                {
                    *p++ = '0';
                    *p++ = '0';
                    *p++ = kHex[c >> 4];
                    *p++ = kHex[c & 15];
                }
            }
            *p++ = '"';
            if (after != 0)
                *p++ = after;
            m_Cursor = p;
        }

        void Number(const JSONWrite::Value& value)
        {
            // Ample for integers: the longest, -9223372036854775808, has 20 characters.
            char* p = Room(32);
            // Doubles are told apart first, so 1.0 keeps its fraction and prints as 1.0, while the
            // integer 1 prints as 1. Integers then try the narrowest type first; only values above
            // the int64 maximum reach the last branch.
            if (value.IsDouble())
            {
                const double d = value.GetDouble();
                const rapidjson::internal::Double bits(d);
                if (bits.IsNan())
                    m_Cursor = CopyWord(p, "NaN", 3);
                else if (bits.IsInf())
                    m_Cursor = bits.Sign() ? CopyWord(p, "-Infinity", 9) : CopyWord(p, "Infinity", 8);
                else
                    m_Cursor = rapidjson::internal::dtoa(d, p, rapidjson::Writer<Buffer>::kDefaultMaxDecimalPlaces);
            }
            else if (value.IsInt())
                m_Cursor = rapidjson::internal::i32toa(value.GetInt(), p);
            else if (value.IsUint())
                m_Cursor = rapidjson::internal::u32toa(value.GetUint(), p);
            else if (value.IsInt64())
                m_Cursor = rapidjson::internal::i64toa(value.GetInt64(), p);
            else
                m_Cursor = rapidjson::internal::u64toa(value.GetUint64(), p);
        }

        // Whether none of eight bytes needs an escape: none is below 0x20, a quote or a backslash
        // (the word tests for a byte below n and for a zero byte, exact as to whether one exists).
        static bool NeedsNoEscape(uint64_t eight)
        {
            constexpr uint64_t kOnes = 0x0101010101010101ull;
            constexpr uint64_t kHighs = 0x8080808080808080ull;
            // XOR turns a matching byte into zero. Subtracting 1 then borrows and sets its high
            // bit, while the AND with the complement ignores bytes that had that bit already. For
            // control characters 0x0A - 0x20 gives 0xEA, high bit set; 'A' gives 0x21, clear. A
            // borrow may also mark a neighbour, but only when a real match exists.
            const uint64_t quote = eight ^ (kOnes * '"');
            const uint64_t backslash = eight ^ (kOnes * '\\');
            const uint64_t found = ((eight - kOnes * 0x20) & ~eight) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
            return (found & kHighs) == 0;
        }

        static char* CopyWord(char* p, const char* word, size_t length)
        {
            std::memcpy(p, word, length);
            return p + length;
        }

        // Once allocated, m_Begin <= m_Cursor <= m_End holds between calls.
        char* m_Begin = nullptr;
        char* m_Cursor = nullptr;
        char* m_End = nullptr;
    };
}

// Replaces the contents of out with the whole tree and leaves the tree as it is. Members still
// open are not in the text, since they join their parent only in EndMember.
void JSONWrite::OutputToString(core::string& out, uint32_t outputFlags) const
{
    if ((outputFlags & kJSONOutputPretty) == 0)
    {
        CompactText text;
        text.Node(m_Document);
        out.assign(text.Data(), text.Size());
        return;
    }
    Buffer buffer;
    rapidjson::PrettyWriter<Buffer> writer(buffer);
    writer.SetIndent(' ', 4);
    // Relies on the default flags set at the top: without them the writer refuses a NaN or an
    // infinity and Accept stops there, leaving the text cut short.
    m_Document.Accept(writer);
    out.assign(buffer.GetString(), buffer.GetSize());
}
