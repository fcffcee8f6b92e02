// App.ResourceUtil: XML reads over the base class library's reader.

#include "Scripts/App/Base/ResourceUtil.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>

// Reads XML from a string, a loaded text asset or a resource path, and hands the reader to a
// callback. The path form wraps a loader around the asset form, which passes the asset's text to
// ResourceUtil_ReadXml, where the readers are opened and closed. The element forms pass a callback
// that runs ResourceUtil_WalkElements. The script entry points turn delegates into std::function
// and then take the same route. Separate helpers sort XML faults from other exceptions and check
// file names taken from content.
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);

namespace App
{
namespace
{
// The parameter is a plain Object, so the compiler cannot reject another kind of asset; the class
// has to be checked before the call.
KAVRIN_EXTERN(ResourceUtilAssetText, "ZolvaEngine.TextAsset::get_text()", kavrin::String*(ZolvaEngine::Object*));
KAVRIN_EXTERN(ResourceUtilUnloadAsset, "ZolvaEngine.Resources::UnloadAsset(ZolvaEngine.Object)", void(ZolvaEngine::Object*));

// Closes the XmlReader, then the StringReader, however the handler left.
struct ResourceUtilReaders
{
    // Both stay null until their reader exists, so the destructor closes only what was really
    // opened.
    bcl::StringReader* text = nullptr;
    bcl::XmlReader* xml = nullptr;
    ~ResourceUtilReaders()
    {
        // The XmlReader draws on the StringReader, so it is closed while its source is still open.
        if (xml)
            bcl::XmlReader_Close(xml);
        if (text)
            bcl::StringReader_Close(text);
    }
};

XmlHandlerFn ResourceUtilHandlerOf(XmlReaderHandler* handler)
{
    // A null delegate must become an empty function: a lambda around null would count as set and
    // slip past the tests for a missing handler.
    if (handler == nullptr)
        return nullptr;
    // The lambda keeps only the bare delegate pointer, so the function must not outlive the call
    // it was made for.
    return [handler](bcl::XmlReader* reader) { kavrin::InvokeDelegate<void>(&handler->base, reader); };
}
}

void ResourceUtil_ReadXml(kavrin::String* text, const XmlHandlerFn& handler)
{
    ResourceUtilReaders readers;
    auto* stringReader = reinterpret_cast<bcl::StringReader*>(kavrin_object_new(System_IO_StringReader));
    bcl::StringReader_ctor(stringReader, text);
    // Stored only after the constructor has returned, so a reader whose constructor raised on null
    // text is not closed.
    readers.text = stringReader;
    readers.xml = bcl::XmlReader_Create(&stringReader->base);
    // Tested after both readers are made, so null text raises its own exception even when the
    // handler is missing too; the readers are still closed on the way out.
    if (!handler)
        kavrin_raise_null_reference();
    handler(readers.xml);
}

void ResourceUtil_ReadXmlAsset(const TextAssetLoaderFn& loader, const XmlHandlerFn& handler)
{
    if (!loader)
        kavrin_raise_null_reference();
    ZolvaEngine::Object* asset = loader();
    // A missing asset ends the call quietly, before the handler is looked at, so a missing handler
    // goes unreported in that case.
    if (ZolvaEngine::Object_op_Equality(asset, nullptr))
        return;
    // The text is read natively: only a text asset may get that far.
    kavrin_object_castclass(&asset->header, ZolvaEngine_TextAsset);
    ResourceUtil_ReadXml(ResourceUtilAssetText(asset), handler);
    // The unload follows the read because the text is fetched from the asset.
    ResourceUtilUnloadAsset(asset);
}

void ResourceUtil_ReadXmlResource(kavrin::String* path, const XmlHandlerFn& handler)
{
    ResourceUtil_ReadXmlAsset([path] { return ZolvaEngine::Resources_LoadOf(path, ZolvaEngine_TextAsset); }, handler);
}

void ResourceUtil_WalkElements(bcl::XmlReader* reader, const XmlHandlerFn& onElement, const XmlHandlerFn& onEndElement)
{
    // Each Read moves one node on from wherever the callback left the reader, so nodes a callback
    // consumes itself are not reported here.
    while (bcl::XmlReader_Read(reader))
    {
        const bcl::XmlNodeType type = bcl::XmlReader_get_NodeType(reader);
        if (type == bcl::XmlNodeType::Element)
        {
            if (!onElement)
                kavrin_raise_null_reference();
            // An element written as <a/> is reported as a start without a matching end, so
            // callbacks that count depth must ask the reader whether the element is empty.
            onElement(reader);
        }
        else if (type == bcl::XmlNodeType::EndElement && onEndElement)
            onEndElement(reader);
    }
}

void ResourceUtil_ReadXmlResourceElements(kavrin::String* path, const XmlHandlerFn& onElement, const XmlHandlerFn& onEndElement)
{
    // Capturing by reference is enough, since the walk finishes before this call returns.
    ResourceUtil_ReadXmlResource(path, [&](bcl::XmlReader* reader) { ResourceUtil_WalkElements(reader, onElement, onEndElement); });
}

void ResourceUtil_ReadXmlElements(kavrin::String* text, const XmlHandlerFn& onElement)
{
    ResourceUtil_ReadXml(text, [&](bcl::XmlReader* reader) { ResourceUtil_WalkElements(reader, onElement, nullptr); });
}

std::string ResourceUtil_XmlFaultMessage(const kavrin::ManagedException& raised)
{
    kavrin::Object* exception = raised.exception();
    // The bare throw passes on the exception being handled, so this may be called only from inside
    // a catch block; outside one it would terminate the program.
    if (exception == nullptr || kavrin_object_isinst(exception, System_Xml_XmlException) == nullptr)
        throw;
    return ZolvaEngine::ScriptText(reinterpret_cast<kavrin::corlib::Exception*>(exception)->_message);
}

bool ResourceUtil_StaysInFolder(const std::string& name)
{
    if (name.empty())
        return true;
    // One leading slash is dropped, so "/a/b" is judged as "a/b". A lone "/" leaves nothing and is
    // refused, unlike the empty name above.
    const std::string rest = name[0] == '/' ? name.substr(1) : name;
    // The explicit length 3 brings the NUL into the set; built from the literal alone, the string
    // would end before it.
    if (rest.empty() || rest[0] == '/' || rest.find_first_of(std::string("\\:\0", 3)) != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= rest.size())
    {
        // The last segment has no slash after it, so npos is brought down to the end of the text.
        const size_t slash = std::min(rest.find('/', start), rest.size());
        // Only a whole segment of two dots is refused: "a/../b" fails, while "a/..b" passes.
        if (rest.compare(start, slash - start, "..") == 0 && slash - start == 2)
            return false;
        // After the last segment this is one past the size, which ends the loop.
        start = slash + 1;
    }
    return true;
}

bool ResourceUtil_CheckContentName(const char* reader, kavrin::String* name)
{
    const std::string text = name != nullptr ? ZolvaEngine::ScriptText(name) : std::string();
    // A refusal is logged and returned, not raised, so the caller must test the result before
    // opening anything.
    if (ResourceUtil_StaysInFolder(text))
        return true;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                               (std::string(reader) + kResourceUtilNameRefusedMiddle + text + kResourceUtilNameRefusedEnd).c_str(), nullptr);
    return false;
}

void ResourceUtil_ReadXmlScript(kavrin::String* text, XmlReaderHandler* handler) { ResourceUtil_ReadXml(text, ResourceUtilHandlerOf(handler)); }

void ResourceUtil_ReadXmlAssetScript(TextAssetLoader* loader, XmlReaderHandler* handler)
{
    // Tested here because the lambda below is never empty, so the test in
    // ResourceUtil_ReadXmlAsset could not notice a null delegate.
    if (loader == nullptr)
        kavrin_raise_null_reference();
    ResourceUtil_ReadXmlAsset([loader] { return kavrin::InvokeDelegate<ZolvaEngine::Object*>(&loader->base); }, ResourceUtilHandlerOf(handler));
}

void ResourceUtil_ReadXmlResourceScript(kavrin::String* path, XmlReaderHandler* handler)
{
    ResourceUtil_ReadXmlResource(path, ResourceUtilHandlerOf(handler));
}

void ResourceUtil_ReadXmlResourceElementsScript(kavrin::String* path, XmlReaderHandler* onElement, XmlReaderHandler* onEndElement)
{
    // A null onEndElement becomes an empty function, which the walk skips, so scripts may leave it
    // out.
    ResourceUtil_ReadXmlResourceElements(path, ResourceUtilHandlerOf(onElement), ResourceUtilHandlerOf(onEndElement));
}

void ResourceUtil_ReadXmlElementsScript(kavrin::String* text, XmlReaderHandler* onElement)
{
    ResourceUtil_ReadXmlElements(text, ResourceUtilHandlerOf(onElement));
}
}

using namespace App;

// The signatures given here have to agree with the InvokeDelegate calls above.
KAVRIN_DELEGATE(App_XmlReaderHandler, XmlReaderHandler, kAppScriptAssembly, "public sealed class App.XmlReaderHandler", void(bcl::XmlReader*))
KAVRIN_DELEGATE(App_TextAssetLoader, TextAssetLoader, kAppScriptAssembly, "public sealed class App.TextAssetLoader",
                ZolvaEngine::Object*())

KAVRIN_BEGIN_CLASS(App_ResourceUtil, kavrin::Object, kAppScriptAssembly, "public static class App.ResourceUtil")
    KAVRIN_METHOD(ResourceUtil_ReadXmlScript, "public static ReadXml(text, handler)")
    KAVRIN_METHOD(ResourceUtil_ReadXmlAssetScript, "public static ReadXmlAsset(loader, handler)")
    KAVRIN_METHOD(ResourceUtil_ReadXmlResourceScript, "public static ReadXmlResource(path, handler)")
    KAVRIN_METHOD(ResourceUtil_ReadXmlResourceElementsScript, "public static ReadXmlResourceElements(path, onElement, onEndElement)")
    KAVRIN_METHOD(ResourceUtil_ReadXmlElementsScript, "public static ReadXmlElements(text, onElement)")
KAVRIN_END_CLASS()
