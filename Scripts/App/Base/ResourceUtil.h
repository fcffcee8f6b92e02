#pragma once

// App.ResourceUtil: XML documents out of text and text resources, read forward-only with the base
// class library's XmlReader over a StringReader. Both readers are closed when the handler returns
// and also when it throws (the error then goes on to the caller).

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include <functional>
#include <string>

namespace App
{
// App.XmlReaderHandler: void (System.Xml.XmlReader reader).
struct XmlReaderHandler
{
    kavrin::corlib::Delegate base;
};
// App.TextAssetLoader: ZolvaEngine.TextAsset (), the loader ReadXmlAsset calls.
struct TextAssetLoader
{
    kavrin::corlib::Delegate base;
};

using XmlHandlerFn = std::function<void(bcl::XmlReader*)>;
using TextAssetLoaderFn = std::function<ZolvaEngine::Object*()>;

// One StringReader over `text` and one XmlReader over it, `handler` called once with the reader,
// then the XmlReader closed and the StringReader closed, in that order. Null text is
// ArgumentNullException (the StringReader's).
void ResourceUtil_ReadXml(kavrin::String* text, const XmlHandlerFn& handler);
// `loader()`; when it gives a live text asset, ReadXml over its text, then the asset unloaded.
// Nothing is read when the loader finds nothing.
void ResourceUtil_ReadXmlAsset(const TextAssetLoaderFn& loader, const XmlHandlerFn& handler);
// ReadXmlAsset with the text asset at `path` of the build's resources.
void ResourceUtil_ReadXmlResource(kavrin::String* path, const XmlHandlerFn& handler);
// ReadXmlResource walking the document: `onElement` at every element start, `onEndElement` (when
// given) at every element end; other nodes are skipped.
void ResourceUtil_ReadXmlResourceElements(kavrin::String* path, const XmlHandlerFn& onElement, const XmlHandlerFn& onEndElement);
// ReadXml over `text` calling `onElement` at every element start only.
void ResourceUtil_ReadXmlElements(kavrin::String* text, const XmlHandlerFn& onElement);
// The document walk both element readers use; a missing onElement is NullReferenceException at the
// first element.
void ResourceUtil_WalkElements(bcl::XmlReader* reader, const XmlHandlerFn& onElement, const XmlHandlerFn& onEndElement);

// For a catch block around a read of outside content: the message of the XmlException it caught,
// so that the caller can log a malformed document and keep what was read; any other exception is
// thrown on.
std::string ResourceUtil_XmlFaultMessage(const kavrin::ManagedException& raised);

// Content names a file that its reader appends to a folder of its own (a topic's page after
// "Catalog/Topics/<id>", a picture after "Figures/", a tour topic after "Onboarding/"). An empty
// name appends nothing; another stays inside that folder when, past one leading "/", it is not
// empty, begins with no further "/" (an absolute path), holds no ".." segment and no "\\", ":" or
// NUL (another system's separators and drive names).
bool ResourceUtil_StaysInFolder(const std::string& name);
// StaysInFolder; a name that leaves its folder is logged as an error,
// "<reader>: the file name "<name>" leaves its folder; it is not opened.", and false. Null is
// the empty name.
bool ResourceUtil_CheckContentName(const char* reader, kavrin::String* name);
inline constexpr const char kResourceUtilNameRefusedMiddle[] = ": the file name \"";
inline constexpr const char kResourceUtilNameRefusedEnd[] = "\" leaves its folder; it is not opened.";

// The script forms, over delegates.
void ResourceUtil_ReadXmlScript(kavrin::String* text, XmlReaderHandler* handler);
void ResourceUtil_ReadXmlAssetScript(TextAssetLoader* loader, XmlReaderHandler* handler);
void ResourceUtil_ReadXmlResourceScript(kavrin::String* path, XmlReaderHandler* handler);
void ResourceUtil_ReadXmlResourceElementsScript(kavrin::String* path, XmlReaderHandler* onElement, XmlReaderHandler* onEndElement);
void ResourceUtil_ReadXmlElementsScript(kavrin::String* text, XmlReaderHandler* onElement);
}

KAVRIN_DECLARE_CLASS(App_XmlReaderHandler);
KAVRIN_DECLARE_CLASS(App_TextAssetLoader);
