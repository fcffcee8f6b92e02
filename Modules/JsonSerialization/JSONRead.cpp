/*
 * Parses a JSON text into a rapidjson document once, in the constructor, then hands out its values
 * as the caller names fields one at a time. BeginMember moves m_Current to the named child and
 * pushes the old position, the value readers convert whatever node m_Current points at, and
 * EndMember steps back out. Two stacks carry the nesting: m_Saved holds the node and type name to
 * return to, and m_Frames holds the cached version and inherited meta flags. A failed parse leaves
 * a null root, so member lookups find nothing rather than stopping the read.
 */
#include "Modules/JsonSerialization/JSONRead.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/SerializedReferenceMapping.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
    bool IsSpace(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

    // Leading white space, an optional sign and the decimal digits up to the first other
    // character; wraps on overflow.
    uint64_t ParseDecimal(const char* text, size_t length, bool& negative)
    {
        size_t i = 0;
        while (i < length && IsSpace(text[i]))
            ++i;
        negative = false;
        if (i < length && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        uint64_t value = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10u + (uint64_t)(text[i] - '0');
        return value;
    }

    // The sign is applied in unsigned arithmetic, so "-9223372036854775808" yields the lowest
    // int64 without signed overflow. Digits above the int64 range keep their bit pattern:
    // "18446744073709551615" comes out as -1, which the uint64_t reader casts back to the full
    // value.
    int64_t StringToInt64(const char* text, size_t length)
    {
        bool negative;
        uint64_t value = ParseDecimal(text, length, negative);
        return (int64_t)(negative ? 0u - value : value);
    }

    // Sign, digits, an optional fraction; no exponent and no words.
    double StringToFloat(const char* text, size_t length)
    {
        size_t i = 0;
        bool negative = false;
        if (i < length && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        double value = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10.0 + (text[i] - '0');
        if (i < length && text[i] == '.')
        {
            // Each digit weighs a tenth of the one before: "2.25" becomes 2 + 2 * 0.1 + 5 * 0.01.
            double scale = 0.1;
            for (++i; i < length && text[i] >= '0' && text[i] <= '9'; ++i, scale *= 0.1)
                value += (text[i] - '0') * scale;
        }
        // The cast through float rounds to single precision before widening, so text "0.1" gives
        // the double nearest to the float 0.1, not to the decimal 0.1.
        return (double)(float)(negative ? -value : value);
    }

    // Only the first text is lowered, and only its ASCII letters, so b has to be passed in lower
    // case.
    bool EqualsIgnoringCase(const char* a, size_t length, const char* b)
    {
        size_t n = std::strlen(b);
        if (length != n)
            return false;
        for (size_t i = 0; i < n; ++i)
        {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z')
                x = (char)(x - 'A' + 'a');
            if (x != y)
                return false;
        }
        return true;
    }

    // A double truncated toward zero into [low, high]; NaN gives 0.
    template<class T>
    T Truncate(double value)
    {
        if (std::isnan(value))
            return 0;
        double t = std::trunc(value);
        // Both bounds are tested before the cast, because casting an out-of-range double to an
        // integer is undefined. The test is >= since the int64_t maximum rounds up to 2^63 as a
        // double, a value the type itself cannot hold.
        if (t <= (double)std::numeric_limits<T>::min())
            return std::numeric_limits<T>::min();
        if (t >= (double)std::numeric_limits<T>::max())
            return std::numeric_limits<T>::max();
        return (T)t;
    }
}

// A null text is read as an empty one, which is a parse error and not an empty object.
JSONRead::JSONRead(const char* text, uint32_t flags)
    : JSONRead(text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0, flags)
{
}

JSONRead::JSONRead(const char* text, size_t length, uint32_t flags)
    : TransferBase(flags), m_Current(nullptr), m_TypeName(nullptr), m_DidReadLastProperty(false), m_ParseError(false),
    m_ParseErrorCode(rapidjson::kParseErrorNone), m_ParseErrorOffset(0), m_ArrayCursor(0), m_Frames(kMemTempAlloc),
    m_Saved(kMemTempAlloc), m_MemberIndex(kMemTempAlloc), m_IndexedObjects(kMemTempAlloc), m_LastIndexed(nullptr)
{
    Parse(text != nullptr ? text : "", text != nullptr ? length : 0);
    m_Current = &m_Document;
    m_Frames.reserve(64);
    // The root frame is never popped by a matched BeginMember and EndMember, so m_Frames.back() is
    // valid even outside any member. Version -1 means not looked up yet.
    m_Frames.push_back({-1, 0});
}

namespace
{
    // The recursive parser nests one call per level: it is taken only when the text holds so few
    // openers that no nesting could be deeper than this, whatever the text.
    const size_t kJSONRecursiveParseMaxOpeners = 1024;

    // Brackets inside strings are counted too, so the count can exceed the real depth but never
    // fall below it. 1024 openers still take the recursive parser, 1025 the iterative one.
    bool JSONReadNestingIsShallow(const char* text, size_t length)
    {
        size_t openers = 0;
        for (size_t i = 0; i < length; ++i)
            openers += size_t(text[i] == '{') + size_t(text[i] == '[');
        return openers <= kJSONRecursiveParseMaxOpeners;
    }
}

void JSONRead::Parse(const char* text, size_t length)
{
    // Deep documents are parsed iteratively (the same grammar without recursion), shallow ones by
    // the faster recursive parser. The parser stops after the root value and the rest is checked
    // here, because its own end test takes a NUL for the end of the text.
    rapidjson::MemoryStream memory(text, length);
    // This wrapper skips a leading UTF-8 byte order mark, which the parser would otherwise reject
    // as an invalid value.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    if (JSONReadNestingIsShallow(text, length))
        m_Document.ParseStream<rapidjson::kParseStopWhenDoneFlag, rapidjson::UTF8<> >(stream);
    else
        m_Document.ParseStream<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag, rapidjson::UTF8<> >(stream);
    if (m_Document.HasParseError())
    {
        m_ParseErrorCode = m_Document.GetParseError();
        m_ParseErrorOffset = m_Document.GetErrorOffset();
    }
    else
    {
        // For "{} x" the root ends at 2, the blank is skipped and the error offset becomes 3. A
        // NUL is not white space here, so it too counts as content after the root.
        size_t end = stream.Tell();
        while (end < length && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r'))
            ++end;
        if (end < length)
        {
            m_ParseErrorCode = rapidjson::kParseErrorDocumentRootNotSingular;
            m_ParseErrorOffset = end;
        }
    }
    if (m_ParseErrorCode != rapidjson::kParseErrorNone)
    {
        m_ParseError = true;
        // With content after the root, a complete tree has already been built. Clearing it keeps
        // callers from reading values out of a rejected text.
        m_Document.SetNull();
    }
}

const char* JSONRead::GetParseErrorReason() const
{
    return m_ParseError ? rapidjson::GetParseError_En((rapidjson::ParseErrorCode)m_ParseErrorCode) : "";
}

// Builds the hash index of an object on its first lookup and reuses it afterwards. The key
// contains the object's address, so equal names in different objects stay apart. Keys and results
// point into the document, so its objects must not be changed or moved while the index is in use.
JSONRead::Value* JSONRead::FindIndexedMember(Value* object, const char* name, size_t length)
{
    // Consecutive lookups in the same object skip even the set test.
    if (object != m_LastIndexed)
    {
        if (!m_IndexedObjects.contains(object))
        {
            // Insertion keeps the first member of a name, as the plain lookup finds it.
            m_MemberIndex.reserve_buckets((m_MemberIndex.size() + object->MemberCount()) * 3 / 2 + 1);
            for (Value::MemberIterator it = object->MemberBegin(); it != object->MemberEnd(); ++it)
                m_MemberIndex.insert(MemberKey{object, it->name.GetString(), it->name.GetStringLength()}, &it->value);
            m_IndexedObjects.insert(object);
        }
        m_LastIndexed = object;
    }
    return m_MemberIndex.find_value(MemberKey{object, name, length}, nullptr);
}

JSONRead::Value* JSONRead::GetMemberNode(Value* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    if (node->IsObject())
    {
        // A few members are scanned; more are indexed once and found by hash.
        const size_t length = std::strlen(name);
        if (node->MemberCount() > 8)
            return FindIndexedMember(node, name, length);
        for (Value::MemberIterator it = node->MemberBegin(); it != node->MemberEnd(); ++it)
            if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), name, length) == 0)
                return &it->value;
        return nullptr;
    }
    // An array ignores the name and gives out its elements in order, one per call, through the
    // shared m_ArrayCursor. Past the end the result is null and the cursor stays put.
    if (node->IsArray())
    {
        if (m_ArrayCursor >= node->Size())
            return nullptr;
        return &(*node)[m_ArrayCursor++];
    }
    return nullptr;
}

// The current name wins over any former one. typeName is the type that contains the field, not the
// type of the field itself, because renames are registered per containing type.
JSONRead::Value* JSONRead::FindFieldNode(const char* typeName, Value* node, const char* name)
{
    if (Value* found = GetMemberNode(node, name))
        return found;
    if (typeName == nullptr || node == nullptr || !node->IsObject() || !HasFieldRenames(typeName, name))
        return nullptr;
    // Former names of the field, in ascending byte order.
    Value* best = nullptr;
    const char* bestName = nullptr;
    for (Value::MemberIterator it = node->MemberBegin(); it != node->MemberEnd(); ++it)
    {
        const char* stored = it->name.GetString();
        // The smallest stored name is chosen, so the result does not depend on the member order in
        // the text: with former names "a" and "b" both present, "a" is taken.
        if (IsRegisteredFieldRename(typeName, name, stored) && (bestName == nullptr || std::strcmp(stored, bestName) < 0))
        {
            best = &it->value;
            bestName = stored;
        }
    }
    return best;
}

// Returns true only after pushing onto both stacks, so a true result must be matched by one
// EndMember and a false one by none.
bool JSONRead::BeginMember(const char* name, uint32_t metaFlags, const char* typeName)
{
    // Cleared first so that each early return below reports the property as not read.
    m_DidReadLastProperty = false;
    if ((metaFlags & 0x80000) != 0 && (GetFlags() & 0x2) != 0)
        return false;
    if (m_Current == nullptr || !m_Current->IsObject())
        return false;
    // The lookup needs the containing type, so m_TypeName is replaced only afterwards, when it
    // becomes the container for nested fields.
    Value* found = FindFieldNode(m_TypeName, m_Current, name);
    if (found == nullptr)
        return false;
    m_Saved.push_back({m_Current, m_TypeName});
    m_Current = found;
    m_TypeName = typeName;
    // Flags accumulate downwards: a member with 0x1 inside one with 0x100 gets 0x101. This lets
    // the value readers see a flag set on an outer member.
    m_Frames.push_back({-1, metaFlags | m_Frames.back().metaFlags});
    return true;
}

void JSONRead::EndMember()
{
    m_Frames.pop_back();
    m_Current = m_Saved.back().node;
    m_TypeName = m_Saved.back().typeName;
    m_Saved.pop_back();
    // Set last, because members read inside this one have overwritten it.
    m_DidReadLastProperty = true;
}

// Pushes no frame, so meta flags and any cached version of the surrounding member stay in force.
// It shares m_Saved with BeginMember, so calls must nest strictly and end with LeaveNode.
void JSONRead::EnterNode(Value* node, const char* typeName)
{
    m_Saved.push_back({m_Current, m_TypeName});
    m_Current = node;
    m_TypeName = typeName;
}

void JSONRead::LeaveNode()
{
    m_Current = m_Saved.back().node;
    m_TypeName = m_Saved.back().typeName;
    m_Saved.pop_back();
}

void JSONRead::ReportUnexpectedNode()
{
    ErrorString("Unexpected node type.");
}

// Gives 1 when the node is not an object or has no "serializedVersion". The result is cached in
// the frame, so the member search normally runs once per frame.
int JSONRead::LookupVersion()
{
    Frame& frame = m_Frames.back();
    if (frame.version != -1)
        return frame.version;
    int version = 1;
    if (m_Current != nullptr && m_Current->IsObject())
    {
        Value::MemberIterator it = m_Current->FindMember("serializedVersion");
        if (it != m_Current->MemberEnd())
        {
            // ReadSigned32 reads from m_Current, so the version node is put there briefly. A
            // version stored as 2.0 or "2" therefore also reads as 2.
            Value* saved = m_Current;
            m_Current = &it->value;
            version = ReadSigned32();
            m_Current = saved;
        }
    }
    frame.version = version;
    return version;
}

// Numbers out of range are clamped while strings wrap: 3000000000 gives 2147483647, but
// "3000000000" gives -1294967296. Booleans, null and containers give 0. m_Current must not be null
// here or in the other value readers.
int32_t JSONRead::ReadSigned32()
{
    const Value& v = *m_Current;
    if (v.IsInt())
        return v.GetInt();
    if (v.IsNumber())
        return Truncate<int32_t>(v.GetDouble());
    if (v.IsString())
        return (int32_t)StringToInt64(v.GetString(), v.GetStringLength());
    return 0;
}

uint32_t JSONRead::ReadUnsigned()
{
    const Value& v = *m_Current;
    if (v.IsUint())
        return v.GetUint();
    if (v.IsNumber())
        return Truncate<uint32_t>(v.GetDouble());
    if (v.IsString())
    {
        // Under 0x100 a string is taken as a truth value, not as digits: "True" gives 1 and other
        // text 0.
        if ((m_Frames.back().metaFlags & 0x100) != 0)
            return EqualsIgnoringCase(v.GetString(), v.GetStringLength(), "true") ? 1u : 0u;
        return (uint32_t)StringToInt64(v.GetString(), v.GetStringLength());
    }
    return 0;
}

void JSONRead::ReadValue(uint8_t& value)
{
    const Value& v = *m_Current;
    if (v.IsBool())
    {
        // A JSON boolean counts only under 0x100; without that flag even true is stored as 0.
        value = (m_Frames.back().metaFlags & 0x100) != 0 && v.GetBool() ? 1 : 0;
        return;
    }
    // Only the low eight bits are kept, so 300 is stored as 44.
    value = (uint8_t)ReadUnsigned();
}

// Unlike the 32-bit reader, a boolean, null or container leaves value as the caller set it.
void JSONRead::ReadValue(int64_t& value)
{
    const Value& v = *m_Current;
    if (v.IsInt64())
        value = v.GetInt64();
    else if (v.IsNumber())
        value = Truncate<int64_t>(v.GetDouble());   // in its own range, not through 32 bits
    else if (v.IsString())
        value = StringToInt64(v.GetString(), v.GetStringLength());
}

// A negative number is clamped to 0, while the string "-1" wraps to the largest uint64_t. Other
// node kinds leave value untouched.
void JSONRead::ReadValue(uint64_t& value)
{
    const Value& v = *m_Current;
    if (v.IsUint64())
        value = v.GetUint64();
    else if (v.IsNumber())
        value = Truncate<uint64_t>(v.GetDouble());
    else if (v.IsString())
        value = (uint64_t)StringToInt64(v.GetString(), v.GetStringLength());
}

// A JSON number keeps double precision; a string goes through StringToFloat and is rounded to
// float.
double JSONRead::ReadDouble()
{
    const Value& v = *m_Current;
    if (v.IsNumber())
        return v.GetDouble();
    if (v.IsString())
        return StringToFloat(v.GetString(), v.GetStringLength());
    return 0;
}

void JSONRead::ReadValue(bool& value)
{
    const Value& v = *m_Current;
    if (v.IsBool())
        value = v.GetBool();
    else if (v.IsNumber())
        value = v.GetDouble() != 0;
    else if (v.IsString())
        value = EqualsIgnoringCase(v.GetString(), v.GetStringLength(), "true");
    else
        value = false;
}

void JSONRead::ReadString(core::string& value)
{
    // The integer tests run before IsNumber, which is true for integers as well; otherwise 5 would
    // become "5.000000".
    const Value& v = *m_Current;
    char text[64];
    if (v.IsString())
        value.assign(v.GetString(), std::strlen(v.GetString()));     // up to the first NUL
    else if (v.IsInt())
        value.assign(text, (size_t)std::snprintf(text, sizeof(text), "%i", v.GetInt()));
    else if (v.IsUint())
        value.assign(text, (size_t)std::snprintf(text, sizeof(text), "%u", v.GetUint()));
    else if (v.IsInt64())
        value.assign(text, (size_t)std::snprintf(text, sizeof(text), "%lli", (long long)v.GetInt64()));
    else if (v.IsUint64())
        value.assign(text, (size_t)std::snprintf(text, sizeof(text), "%llu", (unsigned long long)v.GetUint64()));
    else if (v.IsNumber())
    {
        // The length is measured first because "%f" writes every integer digit: 1e300 needs 308
        // characters, far more than the fixed buffer holds. One more is reserved for the
        // terminator and left out of the result.
        int n = std::snprintf(nullptr, 0, "%f", v.GetDouble());
        core::string formatted;
        formatted.resize((size_t)n + 1);
        std::snprintf(formatted.data(), (size_t)n + 1, "%f", v.GetDouble());
        value.assign(formatted.c_str(), (size_t)n);
    }
    else if (v.IsBool())
        value.assign(v.GetBool() ? "true" : "false", (size_t)(v.GetBool() ? 4 : 5));
    else
        value.assign("", (size_t)0);
}

void JSONRead::TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags)
{
    // Both start at 0 because a read may leave its target untouched, as the int64_t reader does on
    // null.
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID", fieldMetaFlags);
    Transfer(pathID, "m_PathID", fieldMetaFlags);
    // With flag 0x1 the pair is mapped to an instance ID. Without it m_FileID already is the
    // instance ID, and m_PathID is read but not used.
    if ((GetFlags() & 0x1) != 0)
        instanceID = GetDefaultSerializedReferenceMapping().LocalIdentifierToInstanceID(fileID, pathID);
    else
        instanceID = fileID;
}
