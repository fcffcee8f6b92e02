// Enum names: parse a member name (or a list of them, or a number) and name a value.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/BaseClassLibrary/BclInternal.h"

#include <cstring>
#include <string>

using namespace kavrin;

namespace bcl
{
using namespace detail;

namespace
{
// The name is a borrowed pointer to the text the runtime returns for the field; nothing here
// copies or frees it.
struct EnumMember
{
    const char* name;
    int64_t value;
};

// Callers use the result without a check: a null type or one that is not an enum raises here.
Class* EnumClassOf(corlib::TypeObject* enumType)
{
    if (!enumType)
        kavrin_raise_argument_null("enumType");
    Class* klass = kavrin_class_from_type(enumType->_impl);
    if (!klass || !kavrin_class_is_enum(klass))
        kavrin_raise_argument("Type provided must be an Enum.", "enumType");
    return klass;
}

// A value brought to the enum's own size, so that literals and boxed values compare alike.
int64_t Normalised(int64_t value, int32_t size)
{
    // Narrowing and widening again extends the sign: with size 1, 255 becomes -1, which is also
    // what BoxedValue reads from the byte 0xFF.
    switch (size)
    {
    case 1: return static_cast<int8_t>(value);
    case 2: return static_cast<int16_t>(value);
    case 4: return static_cast<int32_t>(value);
    default: return value;
    }
}

// Visits members in the runtime's field order until the visitor returns true, and returns whether
// one did. When several members share a value, the first one therefore supplies the name.
template <class F>
bool ForEachMember(Class* klass, F visit)
{
    const int32_t size = kavrin_class_value_size(klass);
    void* iterator = nullptr;
    while (Field* field = kavrin_class_get_fields(klass, &iterator))
    {
        int64_t value = 0;
        // Fields without a literal value are not members of the enum and are passed over.
        if (!kavrin_field_get_literal_value(field, &value))
            continue;
        if (visit(EnumMember{kavrin_field_get_name(field), Normalised(value, size)}))
            return true;
    }
    return false;
}

// The class must be the boxed object's own, because its size decides how many bytes are read; the
// default branch reads eight.
int64_t BoxedValue(Class* klass, Object* boxed)
{
    const int32_t size = kavrin_class_value_size(klass);
    const void* data = kavrin_object_unbox(boxed);
    int64_t value = 0;
    switch (size)
    {
    case 1: value = *static_cast<const int8_t*>(data); break;
    case 2: value = *static_cast<const int16_t*>(data); break;
    case 4: value = *static_cast<const int32_t*>(data); break;
    default: std::memcpy(&value, data, sizeof(value)); break;
    }
    return value;
}

// The value of a boxed enum of `klass` or of a boxed integer.
int64_t ValueOf(Class* klass, Object* value)
{
    if (!value)
        kavrin_raise_argument_null("value");
    Class* valueClass = kavrin_object_get_class(value);
    // A boxed enum of another type matches neither this test nor the integer list, so it raises
    // even if its number would fit.
    if (valueClass == klass)
        return BoxedValue(klass, value);
    // The integer is read at its own size, then brought to the enum's. An Int32 of 255 against a
    // one-byte enum becomes -1, equal to what ForEachMember reports for a member declared as 255.
    if (valueClass == System_Int32.get() || valueClass == System_Int64.get() || valueClass == System_Int16.get() ||
        valueClass == System_Byte.get() || valueClass == System_SByte.get() || valueClass == System_UInt16.get() ||
        valueClass == System_UInt32.get())
        return Normalised(BoxedValue(valueClass, value), kavrin_class_value_size(klass));
    kavrin_raise_argument("Object must be the same type as the enum or an integer.", "value");
}

Object* BoxEnum(Class* klass, int64_t value)
{
    char bytes[8] = {};
    const int32_t size = kavrin_class_value_size(klass);
    // Copying only the enum's size keeps what its type can hold: 0x0102 in a two-byte enum is
    // stored as 02 01.
    std::memcpy(bytes, &value, static_cast<size_t>(size));   // little-endian: the low bytes
    return kavrin_value_box(klass, bytes);
}

// Ignoring case folds only A to Z, by adding 32; other characters must match exactly.
bool SameName(std::u16string_view a, const char* b, bool ignoreCase)
{
    const size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        char16_t x = a[i], y = static_cast<unsigned char>(b[i]);
        if (ignoreCase)
        {
            if (x >= u'A' && x <= u'Z')
                x = static_cast<char16_t>(x + 32);
            if (y >= u'A' && y <= u'Z')
                y = static_cast<char16_t>(y + 32);
        }
        if (x != y)
            return false;
    }
    return true;
}
}

// Splits the text at commas, turns each part into a number and combines them with or: if A is 1
// and C is 4, "A, C" gives 5.
Object* Enum_Parse(corlib::TypeObject* enumType, String* value, bool ignoreCase)
{
    Class* klass = EnumClassOf(enumType);
    if (!value)
        kavrin_raise_argument_null("value");
    const std::u16string_view text = View(value);
    int64_t result = 0;
    size_t start = 0;
    bool any = false;
    // Running while start equals the size gives empty text, or text ending in a comma, one last
    // empty part, which raises below. Otherwise start ends at size + 1 and the loop stops.
    while (start <= text.size())
    {
        size_t end = text.find(u',', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view part = text.substr(start, end - start);
        while (!part.empty() && part.front() == u' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == u' ')
            part.remove_suffix(1);
        if (part.empty())
            kavrin_raise_argument("Must specify valid information for parsing in the string.", "value");
        int64_t partValue = 0;
        // The first character decides, since a member name cannot begin with a digit or sign. A
        // number is not looked up among the members, so one that no member has is accepted.
        const bool numeric = (part[0] >= u'0' && part[0] <= u'9') || part[0] == u'-' || part[0] == u'+';
        if (numeric)
        {
            Int64 number = 0;
            if (!Int64_TryParse(NewString(part), number))
                kavrin_raise_argument(("Requested value '" + Utf8(NewString(part)) + "' was not found.").c_str(), nullptr);
            partValue = number;
        }
        else if (!ForEachMember(klass, [&](const EnumMember& m) {
                     if (!SameName(part, m.name, ignoreCase))
                         return false;
                     partValue = m.value;
                     return true;
                 }))
            kavrin_raise_argument(("Requested value '" + Utf8(NewString(part)) + "' was not found.").c_str(), nullptr);
        result |= partValue;
        any = true;
        start = end + 1;
    }
    if (!any)
        kavrin_raise_argument("Must specify valid information for parsing in the string.", "value");
    return BoxEnum(klass, result);
}

// A value without a member gives null here, where Enum_ToString gives the number instead.
String* Enum_GetName(corlib::TypeObject* enumType, Object* value)
{
    Class* klass = EnumClassOf(enumType);
    const int64_t wanted = ValueOf(klass, value);
    const char* name = nullptr;
    ForEachMember(klass, [&](const EnumMember& m) {
        if (m.value != wanted)
            return false;
        name = m.name;
        return true;
    });
    return name ? kavrin_string_new(name) : nullptr;
}

bool Enum_IsDefined(corlib::TypeObject* enumType, Object* value)
{
    Class* klass = EnumClassOf(enumType);
    // Text is compared with whole names, case-sensitively, without the trimming or comma lists of
    // Enum_Parse. A null value skips this branch and raises in ValueOf.
    if (value && kavrin_object_get_class(value) == System_String.get())
    {
        const std::u16string_view text = View(reinterpret_cast<String*>(value));
        return ForEachMember(klass, [&](const EnumMember& m) { return SameName(text, m.name, false); });
    }
    const int64_t wanted = ValueOf(klass, value);
    return ForEachMember(klass, [&](const EnumMember& m) { return m.value == wanted; });
}

String* Enum_ToString(Object* boxedEnum)
{
    if (!boxedEnum)
        kavrin_raise_null_reference();
    Class* klass = kavrin_object_get_class(boxedEnum);
    const int64_t value = BoxedValue(klass, boxedEnum);
    const char* name = nullptr;
    ForEachMember(klass, [&](const EnumMember& m) {
        if (m.value != value)
            return false;
        name = m.name;
        return true;
    });
    // Combined flags are not split into names: with members 1 and 2 but none for 3, the value 3
    // gives "3".
    return name ? kavrin_string_new(name) : kavrin_string_new(std::to_string(value).c_str());
}
}
