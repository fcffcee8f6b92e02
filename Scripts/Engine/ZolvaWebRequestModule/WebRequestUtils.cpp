// ZolvaEngineInternal.WebRequestUtils: the URL rules of web requests. A URL is normalised before
// the native request sees it: paths resolve against a fixed local base, host names without a
// scheme borrow the base's scheme, local file URLs are rebuilt with an unescaped path, and the
// native redirect logic resolves each Location through RedirectTo.

#include "Scripts/Engine/ZolvaWebRequestModule/WebRequestUtils.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Scripts/Engine/ZolvaWebRequestModule/WWWTranscoder.h"
#include "Scripts/Engine/ZolvaWebRequestModule/ZolvaWebRequestModule.h"

namespace ZolvaEngineInternal
{
namespace
{
// The scheme whose opaque form keeps only its decoded absolute path (an archive-entry URL).
constexpr const char kPathOnlyScheme[] = "jar";

// The registration at the end of the file hands this struct over as the script class's static
// storage, and the entry there names the same field, so renaming or retyping it here means
// changing that entry too.
struct WebRequestUtilsStatics
{
    // Built by the class initializer: the address of the host-name matcher (a plain C++ object,
    // so the field holds no managed reference).
    intptr_t domainRegex;
};

// Being noreturn, this lets callers use an optional right after the failure test without an else
// branch.
[[noreturn]] void RaiseUriFormat(const std::string& message)
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(System_FormatException, message.c_str()));
}

std::string UtilsText(kavrin::String* s)
{
    return kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(s), kavrin_string_length(s));
}

kavrin::String* UtilsString(const std::string& s) { return kavrin_string_new_len(s.data(), s.size()); }

ParsedUri RequireAbsolute(std::string_view text)
{
    std::string error;
    std::optional<ParsedUri> uri = ParseAbsoluteUri(text, &error);
    if (!uri)
        RaiseUriFormat(error);
    return *uri;
}

// On failure the reason is read back through the error pointer, so it must point to a real string.
ParsedUri ResolveOrRaise(const ParsedUri& base, std::string_view reference, std::string* error)
{
    std::optional<ParsedUri> relative = ParseUriReference(reference, error);
    if (!relative)
        RaiseUriFormat(*error);
    return ResolveUri(base, *relative);
}

}

// The matcher is built on the first call and lives until the program ends, so its address can be
// stored as a plain number by WebRequestUtils_cctor.
const DomainPatternMatcher& DomainRegex()
{
    static const DomainPatternMatcher matcher;
    return matcher;
}

std::string URLDecode(std::string_view encoded)
{
    // Percent escapes decoded byte-wise, then the bytes read as UTF-8 (bad sequences become U+FFFD).
    const std::string bytes = ZolvaEngine::WWWTranscoder::URLDecode(encoded);
    const std::u16string chars = kavrin::text::DecodeBytes(kavrin::text::kCodePageUtf8, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, chars.data(), chars.size());
}

// Picks the final text form: file URLs are rebuilt or kept, text with escapes is kept as parsed, a
// scheme without a following slash is put together by hand, and the rest takes the canonical form.
std::string MakeUriString(const ParsedUri& targetUri, std::string_view targetUrl, bool prependProtocol)
{
    if (targetUri.IsFile())
    {
        // A file URL that names another host keeps its text, since the rebuilt form below has no
        // place for a host.
        if (!targetUri.IsLoopback())
            return targetUri.original;
        std::string path = targetUri.AbsolutePath();
        if (path.find('%') != std::string::npos)
            path = URLDecode(path);
        if (!path.empty() && path[0] != '/')
            path = "/" + path;
        return "file://" + path;
    }
    // A percent sign means the caller has escaped the text already, and rebuilding it could change
    // those escapes.
    if (targetUrl.find('%') != std::string_view::npos)
        return targetUri.original;
    const std::string& scheme = targetUri.scheme;
    if (!prependProtocol && targetUrl.size() >= scheme.size() + 2 && targetUrl[scheme.size() + 1] != '/')
    {
        std::string built;
        built.reserve(targetUrl.size());
        built += scheme;
        built += ':';
        if (scheme == kPathOnlyScheme)
        {
            const std::string path = targetUri.AbsolutePath();
            built += path.find('%') != std::string::npos ? URLDecode(path) : path;
        }
        else
        {
            built += targetUri.PathAndQuery();
            built += targetUri.fragment;
        }
        return built;
    }
    return targetUri.AbsoluteUri();
}

std::string MakeInitialUrl(std::string_view targetUrlIn, std::string_view localUrl)
{
    // Returning here keeps the targetUrl[0] tests below in range, and an empty target succeeds
    // without localUrl being parsed.
    if (targetUrlIn.empty())
        return {};
    std::string targetUrl(targetUrlIn);
    const ParsedUri localUri = RequireAbsolute(localUrl);
    std::optional<ParsedUri> targetUri;
    bool prependProtocol = false;
    std::string error;
    if (targetUrl[0] == '/')
    {
        targetUri = ResolveOrRaise(localUri, targetUrl, &error);
        prependProtocol = true;
    }
    // This runs before the absolute parse because "example.com:8080/path" also reads as a URI
    // whose scheme is "example.com".
    if (!targetUri && DomainRegex().Matches(targetUrl))
    {
        // The target is still unset here, so the extended text goes on to the absolute parse
        // below.
        targetUrl = localUri.scheme + "://" + targetUrl;
        prependProtocol = true;
    }
    std::string absoluteError;   // e1: why the text is no absolute URI
    if (!targetUri && targetUrl[0] != '.')
        targetUri = ParseAbsoluteUri(targetUrl, &absoluteError);
    if (!targetUri)
    {
        // Text starting with a dot skips the absolute parse, which leaves absoluteError empty, so
        // a failure here reports its own reason. Otherwise the reason from the absolute parse
        // wins.
        std::optional<ParsedUri> relative = ParseUriReference(targetUrl, &error);
        if (!relative)
            RaiseUriFormat(absoluteError.empty() ? error : absoluteError);
        targetUri = ResolveUri(localUri, *relative);
        prependProtocol = true;
    }
    return MakeUriString(*targetUri, targetUrl, prependProtocol);
}

std::string RedirectTo(std::string_view baseUri, std::string_view redirectUri)
{
    std::string error;
    // A redirect that starts with "/" has no scheme, so it parses as a relative reference.
    std::optional<ParsedUri> redirect = ParseUriReference(redirectUri, &error);
    if (!redirect)
        RaiseUriFormat(error);
    // An absolute redirect never touches the base, so a malformed base raises only when the
    // redirect is relative.
    if (redirect->IsAbsolute())
        return redirect->AbsoluteUri();
    return ResolveUri(RequireAbsolute(baseUri), *redirect).AbsoluteUri();
}

namespace
{
void WebRequestUtils_cctor()
{
    kavrin::ClassStatics<WebRequestUtilsStatics>(ZolvaEngineInternal_WebRequestUtils)->domainRegex = reinterpret_cast<intptr_t>(&DomainRegex());
}

kavrin::String* WebRequestUtils_RedirectTo_Script(kavrin::String* baseUri, kavrin::String* redirectUri)
{
    if (!baseUri || !redirectUri)
        kavrin_raise_argument_null(!baseUri ? "baseUri" : "redirectUri");
    return UtilsString(RedirectTo(UtilsText(baseUri), UtilsText(redirectUri)));
}

kavrin::String* WebRequestUtils_MakeInitialUrl_Script(kavrin::String* targetUrl, kavrin::String* localUrl)
{
    // Only the base must be present: a null target counts as empty and gives an empty string.
    if (!localUrl)
        kavrin_raise_argument_null("localUrl");
    return UtilsString(MakeInitialUrl(targetUrl ? UtilsText(targetUrl) : std::string(), UtilsText(localUrl)));
}

kavrin::String* WebRequestUtils_URLDecode_Script(kavrin::String* encoded)
{
    if (!encoded)
        kavrin_raise_null_reference();
    return UtilsString(URLDecode(UtilsText(encoded)));
}
}
}

using namespace ZolvaEngineInternal;

KAVRIN_BEGIN_CLASS(ZolvaEngineInternal_WebRequestUtils, kavrin::Object, ZolvaEngine::kZolvaWebRequestModuleAssembly,
                   "internal static class ZolvaEngineInternal.WebRequestUtils")
    KAVRIN_STATICS(WebRequestUtilsStatics)
    KAVRIN_STATIC_FIELD(domainRegex, "private static System.IntPtr")
    KAVRIN_METHOD(WebRequestUtils_cctor, ".cctor()")
    KAVRIN_METHOD(WebRequestUtils_RedirectTo_Script, "internal static RedirectTo(baseUri, redirectUri)")
    KAVRIN_METHOD(WebRequestUtils_MakeInitialUrl_Script, "internal static MakeInitialUrl(targetUrl, localUrl)")
    KAVRIN_METHOD(WebRequestUtils_URLDecode_Script, "internal static URLDecode(encoded)")
KAVRIN_END_CLASS()
