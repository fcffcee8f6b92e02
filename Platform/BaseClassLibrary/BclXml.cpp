// System.Xml.XmlReader: a forward-only reader over libxml2's text reader. The text is parsed
// without network access, external entities or DTD loading; malformed input raises XmlException
// with libxml2's message and position, and the reader then stays at its end.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/BaseClassLibrary/BclInternal.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace kavrin;

namespace bcl
{
using namespace detail;

namespace
{
// Turns the text of a StringReader into a run of nodes: XmlReader_Create copies it as UTF-8 and
// opens a libxml2 reader over the copy, XmlReader_Read steps that reader, and the getters answer
// for the current node. The values below, held in _state, steer this: only kXmlInteractive has a
// current node, while kXmlEndOfFile and kXmlError make later reads return false. Create does not
// set _state on its normal path, so it counts on a new object holding zero, which is kXmlInitial.
// After XmlReader_Close, calls that go through Handle raise.
enum XmlReaderState : int32_t
{
    kXmlInitial = 0,
    kXmlInteractive = 1,
    kXmlEndOfFile = 2,
    kXmlError = 3,
    kXmlClosed = 4,
    kXmlNoText = 5,   // an empty text: the first read raises
};

// Called first by the methods that need the parser, so a closed reader raises before their
// arguments are looked at. The result is null in state kXmlNoText, where no parser was created;
// test the state before using it.
xmlTextReaderPtr Handle(XmlReader* self)
{
    if (self->_state == kXmlClosed)
        Raise(System_ObjectDisposedException, "Cannot access a closed XmlReader.");
    return reinterpret_cast<xmlTextReaderPtr>(self->_reader);
}

bool Positioned(XmlReader* self) { return self->_state == kXmlInteractive; }

// The text still belongs to the libxml2 reader, so it is not freed here, unlike in OwnedXmlText.
// Null becomes the empty string.
String* XmlText(const xmlChar* text)
{
    return text ? kavrin_string_new(reinterpret_cast<const char*>(text)) : kavrin_string_empty();
}

// Nodes without a name of their own (text, comments, CDATA, white space, the document) are
// named "#text", "#comment"... by libxml2 and have the empty name here.
String* XmlNodeName(const xmlChar* name)
{
    // No XML name can start with '#', so this test cannot hide the name of an element or
    // attribute.
    return name && name[0] == '#' ? kavrin_string_empty() : XmlText(name);
}

// libxml2 hands back an owned copy for these; the string is built and the copy freed.
String* OwnedXmlText(xmlChar* text, bool nullWhenAbsent)
{
    // Lets GetAttribute tell a missing attribute (null) from one that is present but empty.
    if (!text)
        return nullWhenAbsent ? nullptr : kavrin_string_empty();
    String* s = kavrin_string_new(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return s;
}

// The first error of a read, kept in the reader's error slot (the handler's argument).
struct XmlErrorSlot
{
    std::string message;
};

void XmlCollectError(void* arg, xmlErrorPtr error)
{
    auto* slot = static_cast<XmlErrorSlot*>(arg);
    // One read can report several errors; a message already in the slot is kept, as the later ones
    // are often only consequences of it.
    if (!slot || !error || !slot->message.empty())
        return;
    std::string text = error->message ? error->message : "malformed XML";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    slot->message = text + " Line " + std::to_string(error->line) + ", position " + std::to_string(error->int2) + ".";
}

// Frees the parser before the buffer it reads from. Zeroing both fields makes a second call
// harmless, as when the finalizer runs after XmlReader_Close.
void Release(XmlReader* self)
{
    if (self->_reader)
        xmlFreeTextReader(reinterpret_cast<xmlTextReaderPtr>(self->_reader));
    std::free(reinterpret_cast<void*>(self->_buffer));
    self->_reader = 0;
    self->_buffer = 0;
}

void BclXmlReader_Finalize(XmlReader* self) { Release(self); }
// Goes through XmlReader_Close rather than Release alone, so that later calls find the closed
// state and raise instead of using a null parser.
void BclXmlReader_Dispose(XmlReader* self) { XmlReader_Close(self); }
}

XmlReader* XmlReader_Create(TextReader* input)
{
    if (!input)
        kavrin_raise_argument_null("input");
    if (!kavrin_object_isinst(&input->header, System_IO_StringReader))
        Raise(System_NotSupportedException, "An XmlReader reads from a StringReader only.");
    String* text = StringReader_ReadToEnd(reinterpret_cast<StringReader*>(input));
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(text, &length);
    // The buffer must outlive the reader; copied to malloc so the finalizer can free it.
    char* buffer = static_cast<char*>(std::malloc(length + 1));
    if (!buffer)
    {
        kavrin_free(utf8);
        Raise(System_OutOfMemoryException, "No memory for the XML text.");
    }
    // The extra byte carries the terminator along.
    std::memcpy(buffer, utf8, length + 1);
    kavrin_free(utf8);
    auto* self = reinterpret_cast<XmlReader*>(kavrin_object_new(System_Xml_XmlReader));
    self->_buffer = reinterpret_cast<intptr_t>(buffer);
    // Creation succeeds even for an empty text; the error is put off to the first XmlReader_Read.
    // _reader stays zero in this state.
    if (length == 0)
    {
        self->_state = kXmlNoText;
        return self;
    }
    // xmlReaderForMemory takes the size as an int, so a longer text would be cut or turn negative
    // in the cast below.
    if (length > static_cast<size_t>(INT32_MAX))
    {
        // Frees the buffer now instead of leaving it to the finalizer.
        Release(self);
        Raise(System_Xml_XmlException, "The XML text is too long.");
    }
    // The encoding is given explicitly because the text has been converted: a declaration such as
    // encoding="utf-16" inside it no longer describes these bytes.
    xmlTextReaderPtr reader = xmlReaderForMemory(buffer, static_cast<int>(length), nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_NOWARNING);
    if (!reader)
    {
        Release(self);
        Raise(System_Xml_XmlException, "The XML reader could not be created.");
    }
    self->_reader = reinterpret_cast<intptr_t>(reader);
    return self;
}

// Returns true on a new node and false at the end. A failure raises once; after that the state is
// kXmlError and further calls return false.
bool XmlReader_Read(XmlReader* self)
{
    xmlTextReaderPtr reader = Handle(self);
    if (self->_state == kXmlEndOfFile || self->_state == kXmlError)
        return false;
    if (self->_state == kXmlNoText)
    {
        self->_state = kXmlError;
        Raise(System_Xml_XmlException, "Root element is missing.");
    }
    XmlErrorSlot slot;
    // The slot lives on this call's stack, so the handler is installed for this one read and
    // removed right after it; left in place, it would point at a dead object.
    xmlTextReaderSetStructuredErrorHandler(reader, &XmlCollectError, &slot);
    const int rc = xmlTextReaderRead(reader);
    xmlTextReaderSetStructuredErrorHandler(reader, nullptr, nullptr);
    // An error reported during a step that still returned 1 counts as a failure too, so both
    // conditions are needed.
    if (rc == 1 && slot.message.empty())
    {
        self->_state = kXmlInteractive;
        return true;
    }
    if (rc == 0 && slot.message.empty())
    {
        self->_state = kXmlEndOfFile;
        return false;
    }
    // Set before raising, since Raise does not return.
    self->_state = kXmlError;
    Raise(System_Xml_XmlException, slot.message.empty() ? std::string("The XML text is malformed.") : slot.message);
}

XmlNodeType XmlReader_get_NodeType(XmlReader* self)
{
    xmlTextReaderPtr reader = Handle(self);
    if (!Positioned(self))
        return XmlNodeType::None;
    const int type = xmlTextReaderNodeType(reader);
    // The cast works because libxml2's reader node types use the same numbers as XmlNodeType, 0 to
    // 17. The -1 it returns on failure becomes None.
    return type >= 0 && type <= 17 ? static_cast<XmlNodeType>(type) : XmlNodeType::None;
}

String* XmlReader_get_Name(XmlReader* self)
{
    xmlTextReaderPtr reader = Handle(self);
    return Positioned(self) ? XmlNodeName(xmlTextReaderConstName(reader)) : kavrin_string_empty();
}

String* XmlReader_get_LocalName(XmlReader* self)
{
    xmlTextReaderPtr reader = Handle(self);
    return Positioned(self) ? XmlNodeName(xmlTextReaderConstLocalName(reader)) : kavrin_string_empty();
}

String* XmlReader_get_Value(XmlReader* self)
{
    xmlTextReaderPtr reader = Handle(self);
    return Positioned(self) ? XmlText(xmlTextReaderConstValue(reader)) : kavrin_string_empty();
}

int32_t XmlReader_get_Depth(XmlReader* self)
{
    xmlTextReaderPtr reader = Handle(self);
    // libxml2 reports failure as -1, which is turned into 0. A start tag and its end tag have the
    // same depth; the serializer's loops rely on this to find the end of an element.
    return Positioned(self) ? std::max(0, xmlTextReaderDepth(reader)) : 0;
}

bool XmlReader_get_IsEmptyElement(XmlReader* self)
{
    xmlTextReaderPtr reader = Handle(self);
    // True for <a/> but not for <a></a>. The first form is followed by no EndElement node, so a
    // loop waiting for one must ask this beforehand.
    return Positioned(self) && xmlTextReaderIsEmptyElement(reader) == 1;
}

// Does not use Handle, so it can also be asked of a closed reader, where it is true.
bool XmlReader_get_EOF(XmlReader* self)
{
    return self->_state == kXmlEndOfFile || self->_state == kXmlError || self->_state == kXmlClosed;
}

int32_t XmlReader_get_AttributeCount(XmlReader* self)
{
    xmlTextReaderPtr reader = Handle(self);
    return Positioned(self) ? std::max(0, xmlTextReaderAttributeCount(reader)) : 0;
}

String* XmlReader_GetAttribute(XmlReader* self, String* name)
{
    xmlTextReaderPtr reader = Handle(self);
    if (!name)
        kavrin_raise_argument_null("name");
    if (!Positioned(self))
        return nullptr;
    // Keeps the UTF-8 bytes alive for the duration of the call below.
    const std::string key = Utf8(name);
    return OwnedXmlText(xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(key.c_str())), true);
}

String* XmlReader_GetAttributeAt(XmlReader* self, int32_t index)
{
    xmlTextReaderPtr reader = Handle(self);
    // The count is 0 when there is no current node, so every index is then out of range.
    if (index < 0 || index >= XmlReader_get_AttributeCount(self))
        kavrin_raise_argument_out_of_range("i");
    return OwnedXmlText(xmlTextReaderGetAttributeNo(reader, index), false);
}

// From an element this goes to its first attribute, then to the next on each call. Name, value and
// node type then describe the attribute until XmlReader_MoveToElement goes back.
bool XmlReader_MoveToNextAttribute(XmlReader* self)
{
    xmlTextReaderPtr reader = Handle(self);
    return Positioned(self) && xmlTextReaderMoveToNextAttribute(reader) == 1;
}

bool XmlReader_MoveToElement(XmlReader* self)
{
    xmlTextReaderPtr reader = Handle(self);
    return Positioned(self) && xmlTextReaderMoveToElement(reader) == 1;
}

void XmlReader_Close(XmlReader* self)
{
    Release(self);
    self->_state = kXmlClosed;
}
}

using namespace bcl;

// XmlReader_get_NodeType casts libxml2's numbers straight to this enum, so the values must not be
// renumbered.
KAVRIN_BEGIN_CLASS(System_Xml_XmlNodeType, XmlNodeType, "System.Xml.dll", "public enum System.Xml.XmlNodeType")
    KAVRIN_ENUM_VALUE(None, 0)
    KAVRIN_ENUM_VALUE(Element, 1)
    KAVRIN_ENUM_VALUE(Attribute, 2)
    KAVRIN_ENUM_VALUE(Text, 3)
    KAVRIN_ENUM_VALUE(CDATA, 4)
    KAVRIN_ENUM_VALUE(EntityReference, 5)
    KAVRIN_ENUM_VALUE(Entity, 6)
    KAVRIN_ENUM_VALUE(ProcessingInstruction, 7)
    KAVRIN_ENUM_VALUE(Comment, 8)
    KAVRIN_ENUM_VALUE(Document, 9)
    KAVRIN_ENUM_VALUE(DocumentType, 10)
    KAVRIN_ENUM_VALUE(DocumentFragment, 11)
    KAVRIN_ENUM_VALUE(Notation, 12)
    KAVRIN_ENUM_VALUE(Whitespace, 13)
    KAVRIN_ENUM_VALUE(SignificantWhitespace, 14)
    KAVRIN_ENUM_VALUE(EndElement, 15)
    KAVRIN_ENUM_VALUE(EndEntity, 16)
    KAVRIN_ENUM_VALUE(XmlDeclaration, 17)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Xml_XmlReader, XmlReader, "System.Xml.dll", "public class System.Xml.XmlReader : System.IDisposable")
    KAVRIN_FIELD(_reader, "private")
    KAVRIN_FIELD(_buffer, "private")
    KAVRIN_FIELD(_state, "private")
    KAVRIN_METHOD(XmlReader_Create, "public static Create(input)")
    KAVRIN_METHOD(XmlReader_Read, "public virtual Read()")
    KAVRIN_METHOD(XmlReader_get_NodeType, "public virtual get_NodeType()")
    KAVRIN_METHOD(XmlReader_get_Name, "public virtual get_Name()")
    KAVRIN_METHOD(XmlReader_get_LocalName, "public virtual get_LocalName()")
    KAVRIN_METHOD(XmlReader_get_Value, "public virtual get_Value()")
    KAVRIN_METHOD(XmlReader_get_Depth, "public virtual get_Depth()")
    KAVRIN_METHOD(XmlReader_get_IsEmptyElement, "public virtual get_IsEmptyElement()")
    KAVRIN_METHOD(XmlReader_get_EOF, "public virtual get_EOF()")
    KAVRIN_METHOD(XmlReader_get_AttributeCount, "public virtual get_AttributeCount()")
    KAVRIN_METHOD(XmlReader_GetAttribute, "public virtual GetAttribute(name)")
    KAVRIN_METHOD(XmlReader_GetAttributeAt, "public virtual GetAttribute(i)")
    KAVRIN_METHOD(XmlReader_MoveToNextAttribute, "public virtual MoveToNextAttribute()")
    KAVRIN_METHOD(XmlReader_MoveToElement, "public virtual MoveToElement()")
    KAVRIN_METHOD(XmlReader_Close, "public virtual Close()")
    KAVRIN_METHOD(BclXmlReader_Dispose, "public Dispose()")
    KAVRIN_METHOD(BclXmlReader_Finalize, "protected override Finalize()")
KAVRIN_END_CLASS()
