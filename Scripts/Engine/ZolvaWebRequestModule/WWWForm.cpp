// ZolvaEngine.WWWForm: named text fields turned into the body and headers of a url-encoded form
// post. Each form draws its 40-character boundary from the engine's shared random generator.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/ZolvaWebRequestModule/WWWForm.h"
#include "Scripts/Engine/ZolvaWebRequestModule/WWWTranscoder.h"

// The constructor creates both lists through these class handles, so they are declared here, ahead
// of the list instances near the end.
KAVRIN_DECLARE_CLASS(List_WWWFormFieldData);
KAVRIN_DECLARE_CLASS(List_WWWFormFieldNames);

namespace ZolvaEngine
{
namespace
{
constexpr int kFormBoundaryLength = 40;
constexpr size_t kFormDataInitialCapacity = 1024;

// The engine's shared generator, through the same binding ZolvaEngine.Random.Range uses.
KAVRIN_EXTERN(WWWForm_RandomRangeInt, "ZolvaEngine.Random::RandomRangeInt(System.Int32,System.Int32)", int32_t(int32_t, int32_t));

// Gives a view into the array's own storage and copies nothing, so the array has to outlive the
// view. The array is not tested for null here; WWWForm_get_data does that before it calls.
std::string_view FormBytes(kavrin::ArrayOf<uint8_t>* array)
{
    return {reinterpret_cast<const char*>(array->data()), array->length};
}

kavrin::corlib::Encoding* WWWForm_get_DefaultEncoding() { return kavrin::text::Ascii(); }

// The two lists run in parallel: entry i of fieldNames belongs to entry i of formData, and
// WWWForm_get_data pairs them by that index. The value is turned into bytes now, while the name
// stays a string until the body is built. A repeated name is not looked up; it simply becomes one
// more pair.
void WWWForm_AddFieldEncoded(WWWForm* self, kavrin::String* fieldName, kavrin::String* value, kavrin::corlib::Encoding* e)
{
    kavrin::list_detail::Add(self->fieldNames, fieldName);
    // A null encoding raises here, after the name was listed.
    kavrin::list_detail::Add(self->formData, kavrin::text::GetBytes(e, value));
}
}

// Closes the two gaps between digits, capitals and small letters in ASCII. The 62 draws 48 to 109
// map as follows: 48 to 57 stay "0" to "9", 58 to 83 gain 7 and become "A" (65) to "Z" (90), and
// 84 to 109 gain 13 and become "a" (97) to "z" (122).
uint8_t FormBoundaryCharacter(int32_t r)
{
    if (r < 58)
        return static_cast<uint8_t>(r);
    // The test is on the shifted value, so 83 still passes as 90 while 84 would give 91 and falls
    // through to the small letters.
    if (r + 7 <= 90)
        return static_cast<uint8_t>(r + 7);
    return static_cast<uint8_t>(r + 13);
}

void WWWForm_ctor(WWWForm* self)
{
    self->formData = reinterpret_cast<kavrin::List<kavrin::ArrayOf<uint8_t>*>*>(kavrin_object_new(List_WWWFormFieldData));
    self->fieldNames = reinterpret_cast<kavrin::List<kavrin::String*>*>(kavrin_object_new(List_WWWFormFieldNames));
    auto* boundary = reinterpret_cast<kavrin::ArrayOf<uint8_t>*>(kavrin_array_new(System_Byte, kFormBoundaryLength));
    // The upper bound 110 is exclusive; a draw of 110 would map to 123, which is no letter.
    // Creating a form takes 40 draws, so it moves on the sequence that other users of the shared
    // generator see.
    for (int i = 0; i < kFormBoundaryLength; ++i)
        (*boundary)[i] = FormBoundaryCharacter(WWWForm_RandomRangeInt(48, 110));
    self->boundary = boundary;
}

WWWForm* WWWForm_New()
{
    auto* form = reinterpret_cast<WWWForm*>(kavrin_object_new(ZolvaEngine_WWWForm));
    WWWForm_ctor(form);
    return form;
}

void WWWForm_AddField(WWWForm* self, kavrin::String* fieldName, kavrin::String* value)
{
    WWWForm_AddFieldEncoded(self, fieldName, value, kavrin::text::Utf8());
}

// Builds a new dictionary on each call, so entries a caller adds or changes do not reach the form.
// The form parameter is unnamed because the content type does not depend on the fields.
kavrin::Dictionary<kavrin::String*, kavrin::String*>* WWWForm_get_headers(WWWForm*)
{
    auto* headers = reinterpret_cast<kavrin::Dictionary<kavrin::String*, kavrin::String*>*>(kavrin_object_new(Dictionary_String_String_WebRequest));
    kavrin::dictionary_detail::Ctor(headers);
    kavrin::dictionary_detail::Add(headers, kavrin_string_new("Content-Type"), kavrin_string_new(kUrlEncodedFormMediaType));
    return headers;
}

// Rebuilds the body from the lists on each call, in the order the fields were added. A field "a b"
// with the value "1&2" comes out as "a%20b=1%262". A form without fields leaves the stream empty.
kavrin::ArrayOf<uint8_t>* WWWForm_get_data(WWWForm* self)
{
    std::string stream;
    stream.reserve(kFormDataInitialCapacity);
    const int32_t count = self->fieldNames->_size;
    for (int32_t i = 0; i < count; ++i)
    {
        kavrin::String* fieldName = kavrin::list_detail::GetItem(self->fieldNames, i);
        kavrin::ArrayOf<uint8_t>* value = kavrin::list_detail::GetItem(self->formData, i);
        // WWWForm_AddFieldEncoded does not test the name, so a null one has to be caught here,
        // before its characters are read.
        if (!fieldName || !value)
            kavrin_raise_null_reference();
        // Names are encoded as UTF-8 whatever encoding was passed for the value.
        const std::string nameBytes = kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(fieldName),
                                                               kavrin_string_length(fieldName));
        // The separator goes before each field but the first, so the body neither starts nor ends
        // with "&".
        if (i > 0)
            stream += '&';
        stream += WWWTranscoder::DataEncode(nameBytes);
        stream += '=';
        stream += WWWTranscoder::DataEncode(FormBytes(value));
    }
    return kavrin::text::NewByteArray(stream.data(), stream.size());
}
}

using namespace ZolvaEngine;

KAVRIN_LIST_INSTANCE(List_WWWFormFieldData, kavrin::ArrayOf<uint8_t>*, "byte[]", kZolvaWebRequestModuleAssembly)
KAVRIN_LIST_INSTANCE(List_WWWFormFieldNames, kavrin::String*, "string", kZolvaWebRequestModuleAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_String_String_WebRequest, kavrin::String*, kavrin::String*, "string", "string",
                           kZolvaWebRequestModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_WWWForm, WWWForm, kZolvaWebRequestModuleAssembly, "public class ZolvaEngine.WWWForm")
    KAVRIN_FIELD(formData, "private System.Collections.Generic.List<byte[]>")
    KAVRIN_FIELD(fieldNames, "private System.Collections.Generic.List<string>")
    KAVRIN_FIELD(boundary, "private")
    KAVRIN_METHOD(WWWForm_ctor, "public .ctor()")
    // DefaultEncoding: the encoding of the transcoder's literals.
    KAVRIN_METHOD(WWWForm_get_DefaultEncoding, "internal static get_DefaultEncoding()")
    KAVRIN_METHOD(WWWForm_AddField, "public AddField(fieldName, value)")
    KAVRIN_METHOD(WWWForm_AddFieldEncoded, "public AddField(fieldName, value, e)")
    KAVRIN_METHOD(WWWForm_get_headers, "public get_headers()")
    KAVRIN_METHOD(WWWForm_get_data, "public get_data()")
KAVRIN_END_CLASS()
