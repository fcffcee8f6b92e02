// The request handlers of ZolvaEngine.Networking: CertificateHandler, DownloadHandler with
// DownloadHandlerBuffer, UploadHandler with UploadHandlerRaw. Each owns one native handler through
// m_Ptr; the script side adds disposal, the decoding of received bytes by the response's
// character set and the construction functions.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/ZolvaWebRequestModule/ZolvaWebRequestModule.h"

#include <string>

namespace ZolvaEngine::Networking
{
namespace
{
using ByteArray = kavrin::ArrayOf<uint8_t>;

// Gives the native request handlers their script-side life cycle and turns received bytes into
// text. A constructor function allocates the object and stores the native pointer in m_Ptr, and
// Dispose or the finalizer releases it and sets the field to 0. Reading text goes through virtual
// GetText, which fetches the bytes through virtual GetData, picks an encoding from the content
// type and decodes. Public accessors dispatch virtually on the base class's method, so a derived
// handler changes the outcome by overriding it.
KAVRIN_EXTERN(CertificateHandler_Release, "ZolvaEngine.Networking.CertificateHandler::Release()", void(CertificateHandler*));
KAVRIN_EXTERN(DownloadHandler_Release, "ZolvaEngine.Networking.DownloadHandler::Release()", void(DownloadHandler*));
KAVRIN_EXTERN(DownloadHandler_GetContentType, "ZolvaEngine.Networking.DownloadHandler::GetContentType()", kavrin::String*(DownloadHandler*));
KAVRIN_EXTERN(DownloadHandler_InternalGetByteArray,
              "ZolvaEngine.Networking.DownloadHandler::InternalGetByteArray(ZolvaEngine.Networking.DownloadHandler)", ByteArray*(DownloadHandler*));
KAVRIN_EXTERN(DownloadHandlerBuffer_Create,
              "ZolvaEngine.Networking.DownloadHandlerBuffer::Create(ZolvaEngine.Networking.DownloadHandlerBuffer)",
              intptr_t(DownloadHandlerBuffer*));
KAVRIN_EXTERN(UploadHandler_Release, "ZolvaEngine.Networking.UploadHandler::Release()", void(UploadHandler*));
KAVRIN_EXTERN(UploadHandlerRaw_Create,
              "ZolvaEngine.Networking.UploadHandlerRaw::Create(ZolvaEngine.Networking.UploadHandlerRaw,System.Byte[])",
              intptr_t(UploadHandlerRaw*, ByteArray*));
KAVRIN_EXTERN(UploadHandlerRaw_InternalSetContentType, "ZolvaEngine.Networking.UploadHandlerRaw::InternalSetContentType(System.String)",
              void(UploadHandlerRaw*, kavrin::String*));

// Finds a method by name and parameter count and raises a missing-method error when there is none,
// so callers never dispatch through null. They keep the result in a function-local static, which
// limits the lookup by name to the first call.
kavrin::Method* HandlerMethod(kavrin::Class* klass, const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, params);
    if (!method)
        kavrin_raise_missing_method(name);
    return method;
}

// ---- CertificateHandler ----

void CertificateHandler_ctor(CertificateHandler*) {}

// Release receives only the object, so m_Ptr must still be set when it runs and is cleared
// afterwards. The zero then makes a second Dispose, or the finalizer after a Dispose, do nothing.
void CertificateHandler_Dispose(CertificateHandler* self)
{
    if (self->m_Ptr != 0)
    {
        CertificateHandler_Release(self);
        self->m_Ptr = 0;
    }
}

void CertificateHandler_Finalize(CertificateHandler* self)
{
    // The base finalizer (System.Object's, which does nothing) follows whether or not Dispose raises.
    CertificateHandler_Dispose(self);
}

// The base class answers false for any certificate; a derived handler has to override this to
// accept one.
bool CertificateHandler_ValidateCertificate(CertificateHandler*, ByteArray*) { return false; }

// Looks up the base method but calls it virtually, so a derived class's override gives the answer.
// A direct call to the function above would always yield false.
bool CertificateHandler_ValidateCertificateNative(CertificateHandler* self, ByteArray* certificateData)
{
    static kavrin::Method* validate = HandlerMethod(ZolvaEngine_Networking_CertificateHandler, "ValidateCertificate", 1);
    return kavrin::CallVirtual<bool>(validate, self, certificateData);
}

// ---- DownloadHandler ----

void DownloadHandler_ctor(DownloadHandler*) {}

// The buffer and asset bundle handlers keep their pointer in this same base field and register no
// Dispose of their own, so this releases theirs as well. As with certificates, the field is
// cleared only after Release.
void DownloadHandler_Dispose(DownloadHandler* self)
{
    if (self->m_Ptr != 0)
    {
        DownloadHandler_Release(self);
        self->m_Ptr = 0;
    }
}

// Frees the native handler of an object that was dropped without Dispose; after a Dispose it finds
// 0 and does nothing.
void DownloadHandler_Finalize(DownloadHandler* self) { DownloadHandler_Dispose(self); }

// With no override, the data property is null and GetText returns the empty string.
ByteArray* DownloadHandler_GetData(DownloadHandler*) { return nullptr; }

// Strips characters of the given set from both ends and leaves those in the middle alone. The
// result is a view into the caller's text, so it must not outlive that text; input made up only of
// such characters gives an empty view.
std::string_view TrimCharset(std::string_view s, std::string_view characters)
{
    while (!s.empty() && characters.find(s.front()) != std::string_view::npos)
        s.remove_prefix(1);
    while (!s.empty() && characters.find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return s;
}

// Returns the position of the first match, or npos. Only A to Z are folded, so the result does not
// depend on the locale and the bytes of non-ASCII characters are compared as they are. In
// "text/html; Charset=utf-8" the word "charset" is found at 11.
size_t FindIgnoringAsciiCase(std::string_view text, std::string_view word)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Adding the word's size on the left, and not subtracting it on the right, keeps the unsigned
    // arithmetic from wrapping when the text is shorter than the word.
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
    {
        bool same = true;
        for (size_t k = 0; k < word.size() && same; ++k)
            same = lower(text[i + k]) == lower(word[k]);
        if (same)
            return i;
    }
    return std::string_view::npos;
}
}

// The charset name a content type names (RFC 2045 parameter syntax), or empty when it names none.
std::string CharsetNameOfContentType(std::string_view contentType)
{
    const size_t k = FindIgnoringAsciiCase(contentType, "charset");
    if (k == std::string_view::npos)
        return {};
    // The search starts at the charset word, so an equals sign of an earlier parameter is passed
    // over: in "a=b; charset=x" the word is at 5 and the sign found is at 12, not 1.
    const size_t equals = contentType.find('=', k);
    if (equals == std::string_view::npos)
        return {};
    constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
    std::string_view name = TrimCharset(contentType.substr(equals + 1), kWhiteSpace);
    // The second whitespace pass removes blanks that stood inside the quotes: a value of "' utf-8
    // '" loses its quotes first and then the spaces, leaving "utf-8".
    name = TrimCharset(TrimCharset(name, "'\""), kWhiteSpace);
    // Drops parameters that follow the charset: "utf-8; x=1" becomes "utf-8".
    if (const size_t semicolon = name.find(';'); semicolon != std::string_view::npos)
        name = name.substr(0, semicolon);
    // Copies the name, because the view points into the caller's text.
    return std::string(name);
}

// Chooses the encoding for GetText. UTF-8 is the answer for an empty content type, for one without
// a charset and for a name the lookup does not know; only the last case logs a warning.
kavrin::corlib::Encoding* DownloadHandler_GetTextEncoder(DownloadHandler* self)
{
    kavrin::String* contentType = DownloadHandler_GetContentType(self);
    if (kavrin_string_length(contentType) != 0)
    {
        // The script string is UTF-16, while the searches below and the warning work on bytes, so
        // it is converted once up front.
        const std::string text = kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(contentType),
                                                           kavrin_string_length(contentType));
        // CharsetNameOfContentType returns an empty name both when there is no charset and when
        // its value is blank. Repeating its two searches here tells these apart, so a plain
        // "text/html" falls through to UTF-8 without a warning.
        const bool named = FindIgnoringAsciiCase(text, "charset") != std::string::npos &&
                           text.find('=', FindIgnoringAsciiCase(text, "charset")) != std::string::npos;
        if (named)
        {
            const std::string name = CharsetNameOfContentType(text);
            // A code page of 0 means that the name is unknown, and control goes on to the warning.
            if (const int32_t codePage = kavrin::text::CodePageForName(name))
                return kavrin::text::EncodingForCodePage(codePage);
            // The format carries the name and the lookup's own message.
            const std::string warning = "Unsupported encoding '" + name + "' in the response's content type: '" + name +
                                        "' is not a supported encoding name. The text is decoded as UTF-8.";
            Debug_LogText(LogType::Warning, warning.c_str(), nullptr);
        }
    }
    return kavrin::text::Utf8();
}

// Gets the bytes through the virtual GetData, so a derived class need only supply bytes to have
// its text decoded.
kavrin::String* DownloadHandler_GetText(DownloadHandler* self)
{
    static kavrin::Method* getData = HandlerMethod(ZolvaEngine_Networking_DownloadHandler, "GetData", 0);
    ByteArray* bytes = kavrin::CallVirtual<ByteArray*>(getData, self);
    // Leaves before the encoding is chosen, so a response without a body logs no warning about its
    // charset. With a body, the choice is made anew on each call, and an unknown charset is
    // reported each time.
    if (!bytes || bytes->length == 0)
        return kavrin_string_empty();
    return kavrin::text::GetString(DownloadHandler_GetTextEncoder(self), bytes);
}

// Must dispatch virtually: a direct call to the base GetData would return null even for a buffer
// handler.
ByteArray* DownloadHandler_get_data(DownloadHandler* self)
{
    static kavrin::Method* getData = HandlerMethod(ZolvaEngine_Networking_DownloadHandler, "GetData", 0);
    return kavrin::CallVirtual<ByteArray*>(getData, self);
}

// The override decides what happens here: a buffer handler decodes its bytes with the base
// GetText, while an asset bundle handler raises a not-supported exception.
kavrin::String* DownloadHandler_get_text(DownloadHandler* self)
{
    static kavrin::Method* getText = HandlerMethod(ZolvaEngine_Networking_DownloadHandler, "GetText", 0);
    return kavrin::CallVirtual<kavrin::String*>(getText, self);
}

// ---- DownloadHandlerBuffer ----

namespace
{
// Replaces m_Ptr without releasing what it held, so it belongs in construction only.
void DownloadHandlerBuffer_InternalCreateBuffer(DownloadHandlerBuffer* self) { self->base.m_Ptr = DownloadHandlerBuffer_Create(self); }
void DownloadHandlerBuffer_ctor(DownloadHandlerBuffer* self) { DownloadHandlerBuffer_InternalCreateBuffer(self); }
// Fetches the bytes from the native handler on every call; the script object keeps no copy.
ByteArray* DownloadHandlerBuffer_InternalGetData(DownloadHandlerBuffer* self) { return DownloadHandler_InternalGetByteArray(&self->base); }
ByteArray* DownloadHandlerBuffer_GetData(DownloadHandlerBuffer* self) { return DownloadHandlerBuffer_InternalGetData(self); }

// ---- UploadHandler ----

void UploadHandler_ctor(UploadHandler*) {}

// Same order as in the other handlers: release while m_Ptr is set, then clear it. UploadHandlerRaw
// registers no Dispose of its own and relies on this one.
void UploadHandler_Dispose(UploadHandler* self)
{
    if (self->m_Ptr != 0)
    {
        UploadHandler_Release(self);
        self->m_Ptr = 0;
    }
}

void UploadHandler_Finalize(UploadHandler* self) { UploadHandler_Dispose(self); }
// The base class drops the content type; UploadHandlerRaw overrides this to pass it on.
void UploadHandler_SetContentType(UploadHandler*, kavrin::String*) {}

// ---- UploadHandlerRaw ----

void UploadHandlerRaw_ctor(UploadHandlerRaw* self, ByteArray* data)
{
    // Null sends nothing; an empty array is refused so that "no data" has one spelling.
    if (data && data->length == 0)
        kavrin_raise_argument("Cannot create a data handler without payload data", "data");
    // Reached with null or with at least one byte. An empty array has already raised above, before
    // a native handler was created.
    self->base.m_Ptr = UploadHandlerRaw_Create(self, data);
}

// Hands the type to the native handler and keeps nothing on the script side.
void UploadHandlerRaw_SetContentType(UploadHandlerRaw* self, kavrin::String* newContentType)
{
    UploadHandlerRaw_InternalSetContentType(self, newContentType);
}
}

// Lets C++ code create the object as a script constructor call would: allocation first, then the
// constructor that creates the native buffer.
DownloadHandlerBuffer* DownloadHandlerBuffer_New()
{
    auto* handler = reinterpret_cast<DownloadHandlerBuffer*>(kavrin_object_new(ZolvaEngine_Networking_DownloadHandlerBuffer));
    DownloadHandlerBuffer_ctor(handler);
    return handler;
}

// An empty array raises out of this function, so the caller gets no handler; null is a valid
// argument.
UploadHandlerRaw* UploadHandlerRaw_New(ByteArray* data)
{
    auto* handler = reinterpret_cast<UploadHandlerRaw*>(kavrin_object_new(ZolvaEngine_Networking_UploadHandlerRaw));
    UploadHandlerRaw_ctor(handler, data);
    return handler;
}

// Dispatches on the handler's real class, so the value reaches the native side for a raw upload
// handler and is ignored by the plain base class.
void UploadHandler_set_contentType(UploadHandler* self, kavrin::String* value)
{
    static kavrin::Method* setContentType = HandlerMethod(ZolvaEngine_Networking_UploadHandler, "SetContentType", 1);
    kavrin::CallVirtual<void>(setContentType, self, value);
}
}

using namespace ZolvaEngine;
using namespace ZolvaEngine::Networking;

// HandlerMethod finds methods by the names and parameter counts in these signatures, such as
// "ValidateCertificate" with 1, so a change here must be matched in the lookups above. The pointer
// field is registered on the three base classes only, and derived handlers inherit it.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_CertificateHandler, CertificateHandler, kZolvaWebRequestModuleAssembly,
                   "public class ZolvaEngine.Networking.CertificateHandler : System.Object, System.IDisposable")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_METHOD(CertificateHandler_ctor, "protected .ctor()")
    KAVRIN_METHOD(CertificateHandler_Release, "private Release()")
    KAVRIN_METHOD(CertificateHandler_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(CertificateHandler_ValidateCertificate, "protected virtual ValidateCertificate(certificateData)")
    KAVRIN_METHOD(CertificateHandler_ValidateCertificateNative, "internal ValidateCertificateNative(certificateData)")
    KAVRIN_METHOD(CertificateHandler_Dispose, "public Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_DownloadHandler, DownloadHandler, kZolvaWebRequestModuleAssembly,
                   "public class ZolvaEngine.Networking.DownloadHandler : System.Object, System.IDisposable")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_METHOD(DownloadHandler_ctor, "internal .ctor()")
    KAVRIN_METHOD(DownloadHandler_Release, "private Release()")
    KAVRIN_METHOD(DownloadHandler_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(DownloadHandler_Dispose, "public Dispose()")
    KAVRIN_METHOD(DownloadHandler_get_data, "public get_data()")
    KAVRIN_METHOD(DownloadHandler_get_text, "public get_text()")
    KAVRIN_METHOD(DownloadHandler_GetData, "protected virtual GetData()")
    KAVRIN_METHOD(DownloadHandler_GetText, "protected virtual GetText()")
    KAVRIN_METHOD(DownloadHandler_GetTextEncoder, "private GetTextEncoder()")
    KAVRIN_METHOD(DownloadHandler_GetContentType, "private GetContentType()")
    KAVRIN_METHOD(DownloadHandler_InternalGetByteArray, "protected static InternalGetByteArray(dh)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_DownloadHandlerBuffer, DownloadHandlerBuffer, kZolvaWebRequestModuleAssembly,
                   "public sealed class ZolvaEngine.Networking.DownloadHandlerBuffer : ZolvaEngine.Networking.DownloadHandler")
    KAVRIN_METHOD(DownloadHandlerBuffer_ctor, "public .ctor()")
    KAVRIN_METHOD(DownloadHandlerBuffer_Create, "private static Create(obj)")
    KAVRIN_METHOD(DownloadHandlerBuffer_InternalCreateBuffer, "private InternalCreateBuffer()")
    KAVRIN_METHOD(DownloadHandlerBuffer_GetData, "protected override GetData()")
    KAVRIN_METHOD(DownloadHandlerBuffer_InternalGetData, "private InternalGetData()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_UploadHandler, UploadHandler, kZolvaWebRequestModuleAssembly,
                   "public class ZolvaEngine.Networking.UploadHandler : System.Object, System.IDisposable")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_METHOD(UploadHandler_ctor, "internal .ctor()")
    KAVRIN_METHOD(UploadHandler_Release, "private Release()")
    KAVRIN_METHOD(UploadHandler_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(UploadHandler_Dispose, "public Dispose()")
    KAVRIN_METHOD(UploadHandler_set_contentType, "public set_contentType(value)")
    KAVRIN_METHOD(UploadHandler_SetContentType, "internal virtual SetContentType(newContentType)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_UploadHandlerRaw, UploadHandlerRaw, kZolvaWebRequestModuleAssembly,
                   "public sealed class ZolvaEngine.Networking.UploadHandlerRaw : ZolvaEngine.Networking.UploadHandler")
    KAVRIN_METHOD(UploadHandlerRaw_ctor, "public .ctor(data)")
    KAVRIN_METHOD(UploadHandlerRaw_Create, "private static Create(self, data)")
    KAVRIN_METHOD(UploadHandlerRaw_InternalSetContentType, "private InternalSetContentType(newContentType)")
    KAVRIN_METHOD(UploadHandlerRaw_SetContentType, "internal override SetContentType(newContentType)")
KAVRIN_END_CLASS()
