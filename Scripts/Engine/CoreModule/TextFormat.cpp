// ZolvaEngine.TextFormat: the composite formatting every ToString of the value types goes through.
// Placeholders are "{index}" or "{index:F<digits>}"; "{{" and "}}" stand for braces. Numbers use
// the invariant culture (the player's only one): floats without a format print their shortest
// round-trip text, integers their decimal text; other objects their own ToString.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace ZolvaEngine
{
namespace
{
// Turns a pattern and an array of boxed arguments into a script string in one left-to-right pass.
// TextFormat_Format parses the placeholders and hands each chosen argument to ValueText, which
// prints numbers, booleans and strings itself and sends other objects to ObjectText for their own
// ToString. That ToString may format its own fields, so the path can re-enter TextFormat_Format;
// the output text is local to each call. FormatBoxed and TextFormat_FormatClassNames serve native
// callers by building the argument array first. A malformed pattern or an index out of range
// raises a script exception, so no partial text is returned.
[[noreturn]] void RaiseFormatError(const char* message)
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(System_FormatException, message));
}

// Fixed-point text with a midpoint rounded away from zero: the exact decimal expansion of the
// value (every float and double has a finite one) is cut and rounded by hand.
std::string FixedAwayFromZero(double value, int digits)
{
    // A double has at most 1074 decimals, so a value below 10 needs 1076 characters and a
    // terminator. snprintf may cut longer text, but even 309 integer digits leave hundreds of
    // decimals, far more than the 31 that rounding can look at.
    std::vector<char> exact(1100);
    std::snprintf(exact.data(), exact.size(), "%.1074f", std::fabs(value));
    std::string text = exact.data();
    const size_t point = text.find('.');
    // Integer and fraction digits are joined without the point so that a carry can run through
    // both: 9.996 with 2 digits gives "999", and the first dropped digit is 6.
    std::string kept = text.substr(0, point) + text.substr(point + 1, digits);
    // The first dropped digit alone decides, which is enough because the expansion is exact: 0.125
    // with 2 digits drops a 5 and gives 0.13.
    const bool roundUp = point + 1 + digits < text.size() && text[point + 1 + digits] >= '5';
    if (roundUp)
    {
        // Trailing nines become zeros until a digit can take the carry. If none can, a leading 1
        // is added, so "999" becomes "1000".
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0 && kept[i] == '9'; --i)
            kept[i] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i];
    }
    // The point goes back in counted from the end, so a digit gained by the carry lands in the
    // integer part: "1000" with 2 digits gives "10.00".
    std::string result = kept.substr(0, kept.size() - digits);
    if (digits > 0)
    {
        result.push_back('.');
        result.append(kept, kept.size() - digits, std::string::npos);
    }
    // A value that rounds to zero keeps no sign.
    if (value < 0 && result.find_first_not_of("0.") != std::string::npos)
        result.insert(result.begin(), '-');
    return result;
}

template <class F>
std::string FloatText(F value, const std::string& spec)
{
    // NaN and the infinities must leave before the fixed-point path, which searches for a decimal
    // point that their printed form does not have.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[128];
    std::string text;
    if (!spec.empty() && (spec[0] == 'F' || spec[0] == 'f'))
    {
        // A bare "F" means two decimals. Counts outside 0 to 30 raise, which also bounds the
        // slicing in FixedAwayFromZero.
        int digits = spec.size() > 1 ? std::atoi(spec.c_str() + 1) : 2;
        if (digits < 0 || digits > 30)
            RaiseFormatError("Format specifier was invalid.");
        text = FixedAwayFromZero(static_cast<double>(value), digits);
        return text;
    }
    // The value keeps its own type here. Widening a float to double first would print 0.1f as
    // 0.10000000149011612 instead of 0.1.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Chooses the text by exact class, reading the unboxed data behind the object header. A null
// argument gives empty text, and the spec only affects float and double.
std::string ValueText(kavrin::Object* value, const std::string& spec)
{
    if (value == nullptr)
        return std::string();
    kavrin::Class* klass = kavrin_object_get_class(value);
    void* data = kavrin::ObjectData(value);
    if (klass == System_Single)
        return FloatText(*static_cast<float*>(data), spec);
    if (klass == System_Double)
        return FloatText(*static_cast<double*>(data), spec);
    if (klass == System_Int32)
        return std::to_string(*static_cast<int32_t*>(data));
    if (klass == System_UInt32)
        return std::to_string(*static_cast<uint32_t*>(data));
    if (klass == System_Int64)
        return std::to_string(*static_cast<long long*>(data));
    if (klass == System_Byte)
        return std::to_string(*static_cast<uint8_t*>(data));
    if (klass == System_Boolean)
        return *static_cast<bool*>(data) ? "True" : "False";
    if (klass == System_String)
        return ScriptText(reinterpret_cast<kavrin::String*>(value));
    return ScriptText(ObjectText(value));
}

void TextFormat_cctor() {}
}

kavrin::String* TextFormat_Format(kavrin::String* format, kavrin::ArrayOf<kavrin::Object*>* args)
{
    if (format == nullptr)
        kavrin_raise_argument_null("format");
    if (args == nullptr)
        kavrin_raise_argument_null("args");
    const std::string pattern = ScriptText(format);
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const char c = pattern[i];
        if (c == '}')
        {
            if (i + 1 < pattern.size() && pattern[i + 1] == '}')
            {
                out += '}';
                ++i;
                continue;
            }
            RaiseFormatError("Input string was not in a correct format.");
        }
        if (c != '{')
        {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '{')
        {
            out += '{';
            ++i;
            continue;
        }
        // The first closing brace ends the item, so a spec cannot contain one. "{1:F2}" gives the
        // item "1:F2", split into index 1 and spec "F2".
        const size_t close = pattern.find('}', i);
        if (close == std::string::npos)
            RaiseFormatError("Input string was not in a correct format.");
        const std::string item = pattern.substr(i + 1, close - i - 1);
        const size_t colon = item.find(':');
        const std::string number = item.substr(0, colon);
        int index = -1;
        auto parsed = std::from_chars(number.data(), number.data() + number.size(), index);
        // The whole number part must be consumed, so "{}", "{ 0}" and "{0,5}" all raise.
        // from_chars accepts a minus sign, hence the separate test for a negative index.
        if (number.empty() || parsed.ec != std::errc() || parsed.ptr != number.data() + number.size() || index < 0)
            RaiseFormatError("Input string was not in a correct format.");
        if (static_cast<uint32_t>(index) >= args->length)
            RaiseFormatError("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        out += ValueText(args->data()[index], colon == std::string::npos ? std::string() : item.substr(colon + 1));
        // Resumes at the closing brace; the loop's own increment then steps past it.
        i = close;
    }
    return kavrin_string_new(out.c_str());
}

// Arguments arrive already boxed, and their order in the list is their placeholder index.
kavrin::String* FormatBoxed(const char* pattern, std::initializer_list<kavrin::Object*> args)
{
    auto* array = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, args.size()));
    size_t i = 0;
    for (kavrin::Object* arg : args)
        array->data()[i++] = arg;
    return TextFormat_Format(kavrin_string_new(pattern), array);
}

kavrin::String* ObjectText(kavrin::Object* value)
{
    // The root ToString is looked up once and then serves as the slot from which each object's
    // override is found.
    static kavrin::Method* toString = kavrin_class_get_method_from_name(System_Object, "ToString", 0);
    if (!kavrin_class_is_valuetype(kavrin_object_get_class(value)))
        return kavrin::CallVirtual<kavrin::String*>(toString, value);
    // A boxed value's members take the value's data as their receiver; the root object's own text
    // (the type's name) reads the object header, so it is given the box.
    kavrin::Method* target = kavrin_object_get_virtual_method(value, toString);
    if (target == toString)
        return kavrin::CallVirtual<kavrin::String*>(toString, value);
    // The invoke hands a script exception back through this variable, so it is raised again here
    // to reach the caller of the formatting.
    kavrin::Object* exception = nullptr;
    kavrin::Object* text = kavrin_runtime_invoke(target, kavrin::ObjectData(value), nullptr, &exception);
    if (exception != nullptr)
        kavrin_raise_exception(exception);
    return reinterpret_cast<kavrin::String*>(text);
}

kavrin::Object* BoxFloat(float value) { return kavrin_value_box(System_Single, &value); }

// The pattern refers to the full name of the first class as {0} and of the second as {1}.
kavrin::String* TextFormat_FormatClassNames(const char* pattern, kavrin::Class* first, kavrin::Class* second)
{
    auto* args = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 2));
    (*args)[0] = reinterpret_cast<kavrin::Object*>(kavrin_string_new(kavrin_class_get_full_name(first)));
    (*args)[1] = reinterpret_cast<kavrin::Object*>(kavrin_string_new(kavrin_class_get_full_name(second)));
    return TextFormat_Format(kavrin_string_new(pattern), args);
}

void RaiseIndexError(const char* message)
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(System_IndexOutOfRangeException, message));
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_TextFormat, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.TextFormat")
    KAVRIN_METHOD(TextFormat_cctor, ".cctor()")
    KAVRIN_METHOD(TextFormat_Format, "public static Format(format, args)")
KAVRIN_END_CLASS()
