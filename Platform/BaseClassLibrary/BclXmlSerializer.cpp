// System.Xml.Serialization.XmlSerializer, the reading half: a document read into instances of
// script classes by the names of their public fields. A field marked [XmlAttribute] is read from
// the attribute of its name; any other field from the child element of its name: a simple value
// from the element's text, a list or array from a wrapper element holding one element per item
// (named after the item's class), another class from the element's own attributes and children.
// Unknown attributes and elements are skipped and absent ones keep what the constructor set.
// Malformed XML, a root element of another name or a value that is no value of its field's type
// raises InvalidOperationException ("There is an error in XML document ...") carrying the cause.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/BaseClassLibrary/BclInternal.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cstring>
#include <string>

using namespace kavrin;

namespace bcl
{
using namespace detail;

// Builds an object graph from one forward pass over an XmlReader. XmlSerializer_DeserializeReader
// finds the root element and checks its name, then XmlSerializerReadObject creates the object,
// fills fields from attributes, and walks the child elements, calling itself for nested classes
// and, through XmlSerializerReadList, for list items. The helpers share the reader's position as
// their only cursor: each is entered with the reader on a start tag and must leave it on that
// element's end, or on the element itself if it is empty. Otherwise the caller's loop would lose
// its place.
struct XmlSerializer
{
    Object header;
    intptr_t _class;    // the kavrin::Class* of the documents' root type
};

// Found through the field's metadata: XmlSerializerAttributeName tests for this type and fetches
// its first argument by index, without going through an instance.
struct XmlAttributeAttribute
{
    Object header;
    String* _attributeName;
};

// A mark without data. Its presence makes XmlSerializerReadable refuse the field, both as an
// attribute and as an element.
struct XmlIgnoreAttribute
{
    Object header;
};

namespace
{
// Nested documents deeper than this are refused: each level is a C++ call.
constexpr int kXmlSerializerMaxDepth = 64;

// ECMA-335 element type codes of the simple fields read.
enum : int
{
    kXsBoolean = 0x02,
    kXsI4 = 0x08,
    kXsI8 = 0x0a,
    kXsR4 = 0x0c,
    kXsR8 = 0x0d,
    kXsString = 0x0e,
};

// Marked noreturn so that callers may end a branch with it and leave a variable unset or a return
// out.
[[noreturn]] void XmlSerializerFail(const std::string& cause)
{
    Raise(System_InvalidOperationException, "There is an error in XML document: " + cause);
}

// The class's own short name (without namespace or generic arity), as elements name it.
std::string XmlSerializerShortName(Class* klass)
{
    std::string name = kavrin_class_get_name(klass);
    // The runtime writes generic arity after a backtick: "Pair`2" becomes "Pair".
    if (size_t tick = name.find('`'); tick != std::string::npos)
        name.resize(tick);
    return name;
}

// Walks up the base classes, so a class derived from List<string> counts as a list too and gives
// String as its item. On false, item is left as it was.
bool XmlSerializerIsList(Class* klass, Class*& item)
{
    for (Class* at = klass; at != nullptr; at = kavrin_class_get_parent(at))
    {
        Class* definition = kavrin_class_get_generic_type_definition(at);
        if (definition != nullptr && std::strcmp(kavrin_class_get_name(definition), "List`1") == 0 &&
            kavrin_class_get_generic_argument_count(at) == 1)
        {
            item = kavrin_class_get_generic_argument(at, 0);
            return true;
        }
    }
    return false;
}

// Decides for attributes and elements alike whether a field takes part: it must be public, of the
// instance, not a constant, and not marked as unserialized or ignored.
bool XmlSerializerReadable(Field* field)
{
    const uint32_t flags = kavrin_field_get_flags(field);
    constexpr uint32_t kStatic = 0x10, kPublic = 0x06, kAccessMask = 0x07, kNotSerialized = 0x80, kLiteral = 0x40;
    // Access is a number in the low three bits, not a set of flags, so the whole mask is compared:
    // 0x04 shares a bit with kPublic but gives 4, not 6, and is refused. 0x16 is public yet has
    // kStatic set, and is refused as well.
    if ((flags & kStatic) || (flags & kLiteral) || (flags & kNotSerialized) || (flags & kAccessMask) != kPublic)
        return false;
    return !kavrin_field_has_attribute(field, System_Xml_Serialization_XmlIgnoreAttribute);
}

// Starts at the most derived class, so its field wins over one of the same name in a base. A match
// that is not readable does not end the search; the base classes are still tried. Null means the
// element is unknown.
Field* XmlSerializerFindField(Class* klass, const std::string& name)
{
    for (Class* at = klass; at != nullptr; at = kavrin_class_get_parent(at))
    {
        Field* field = kavrin_class_get_field_from_name(at, name.c_str());
        if (field != nullptr && XmlSerializerReadable(field))
            return field;
    }
    return nullptr;
}

// The attribute name of a field marked [XmlAttribute] (its argument, else the field's name); empty
// for a field read from an element.
std::string XmlSerializerAttributeName(Field* field)
{
    if (!kavrin_field_has_attribute(field, System_Xml_Serialization_XmlAttributeAttribute))
        return std::string();
    const char* argument = kavrin_field_get_attribute_argument(field, System_Xml_Serialization_XmlAttributeAttribute, 0);
    // [XmlAttribute] without an argument, or with an empty one, falls back to the field's name, so
    // a marked field does not yield the empty result that stands for "read from an element".
    return argument != nullptr && argument[0] != '\0' ? std::string(argument) : std::string(kavrin_field_get_name(field));
}

// Converts the text by the field's type code and stores it. Parse failures are caught below and
// raised again with the field's name and the offending text.
void XmlSerializerSetSimple(Object* target, Field* field, String* text)
{
    const int code = kavrin_type_get_type(kavrin_field_get_type(field));
    const std::string name = kavrin_field_get_name(field);
    try
    {
        switch (code)
        {
        case kXsString:
            // kavrin_field_set_value takes the address of the value, so a string passes the
            // address of its reference, just as a number passes the address of the number.
            kavrin_field_set_value(target, field, &text);
            return;
        case kXsBoolean:
        {
            // XML booleans: true, false, 1, 0, with white space around.
            std::string value = Utf8(text);
            const size_t first = value.find_first_not_of(" \t\r\n");
            const size_t last = value.find_last_not_of(" \t\r\n");
            // For " true\n" first is 1 and last is 4, which gives the 4 characters "true". A text
            // of white space alone has no first character and becomes empty, which is then
            // refused. The comparison is case-sensitive, so "True" is refused too.
            value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
            bool parsed;
            if (value == "true" || value == "1")
                parsed = true;
            else if (value == "false" || value == "0")
                parsed = false;
            else
                XmlSerializerFail("'" + value + "' is no boolean (field " + name + ")");
            kavrin_field_set_value(target, field, &parsed);
            return;
        }
        case kXsI4:
        {
            const int32_t parsed = Int32_Parse(text);
            kavrin_field_set_value(target, field, &parsed);
            return;
        }
        case kXsI8:
        {
            const Int64 parsed = Int64_Parse(text);
            kavrin_field_set_value(target, field, &parsed);
            return;
        }
        case kXsR4:
        {
            const float parsed = Single_Parse(text);
            kavrin_field_set_value(target, field, &parsed);
            return;
        }
        case kXsR8:
        {
            const double parsed = Double_Parse(text);
            kavrin_field_set_value(target, field, &parsed);
            return;
        }
        default:
            // Reached when a field marked [XmlAttribute] has a type outside the cases above and
            // its attribute is present in the document.
            XmlSerializerFail("the field " + name + " cannot be read from text");
        }
    }
    catch (const ManagedException& e)
    {
        Object* raised = e.exception();
        // XmlSerializerFail raises inside this try as well; its exception already names the field
        // and goes on unchanged instead of being wrapped a second time.
        if (raised != nullptr && kavrin_object_isinst(raised, System_InvalidOperationException))
            throw;
        auto* exception = reinterpret_cast<corlib::Exception*>(raised);
        // What the parsers raise, for a bad format or a number out of range, becomes the cause in
        // the one exception type that callers expect.
        XmlSerializerFail("'" + Utf8(text) + "' is no value of the field " + name + ": " +
                                      (exception != nullptr ? Utf8(exception->_message) : std::string("not a number")));
    }
}

// The text of the element the reader is on; the reader ends on its end (or on the empty element).
String* XmlSerializerElementText(XmlReader* reader)
{
    // <a/> has no end node, so reading on would run into the siblings that follow it.
    if (XmlReader_get_IsEmptyElement(reader))
        return kavrin_string_empty();
    std::u16string text;
    const int32_t depth = XmlReader_get_Depth(reader);
    while (XmlReader_Read(reader))
    {
        const XmlNodeType type = XmlReader_get_NodeType(reader);
        if (type == XmlNodeType::EndElement && XmlReader_get_Depth(reader) == depth)
            break;
        // Comments and processing instructions are passed over, so <a>1<!-- x -->2</a> gives "12".
        // Only the node type is tested, not the depth, so text inside nested elements is added as
        // well.
        if (type == XmlNodeType::Text || type == XmlNodeType::CDATA || type == XmlNodeType::Whitespace ||
            type == XmlNodeType::SignificantWhitespace)
            text += View(XmlReader_get_Value(reader));
    }
    return NewString(text);
}

// Leaves the reader on the end of the element it is on.
void XmlSerializerSkip(XmlReader* reader)
{
    if (XmlReader_get_IsEmptyElement(reader))
        return;
    // Comparing depths lets a nested element of the same name pass: in <a><a></a></a> the inner
    // end tag is one level deeper and does not stop the loop. Being a loop, it is not bound by the
    // nesting limit.
    const int32_t depth = XmlReader_get_Depth(reader);
    while (XmlReader_Read(reader))
        if (XmlReader_get_NodeType(reader) == XmlNodeType::EndElement && XmlReader_get_Depth(reader) == depth)
            return;
}

Object* XmlSerializerReadObject(XmlReader* reader, Class* klass, int level);

// Calls `each` on every child element of the element the reader is on, the reader on the child;
// `each` must leave it on the child's end.
template <class Each>
void XmlSerializerChildren(XmlReader* reader, Each&& each)
{
    if (XmlReader_get_IsEmptyElement(reader))
        return;
    // Kept per call, so nested calls each wait for their own end tag.
    const int32_t depth = XmlReader_get_Depth(reader);
    while (XmlReader_Read(reader))
    {
        const XmlNodeType type = XmlReader_get_NodeType(reader);
        if (type == XmlNodeType::EndElement && XmlReader_get_Depth(reader) == depth)
            return;
        // Only direct children arrive here, provided that the callback has consumed everything
        // inside the child. If it returned early, grandchildren would be taken for children.
        if (type == XmlNodeType::Element)
            each();
    }
}

// Adds the items of a wrapper element to the field's list. The level is that of the owning object;
// the wrapper adds none of its own.
void XmlSerializerReadList(XmlReader* reader, Object* target, Field* field, Class* listClass, Class* itemClass, int level)
{
    Object* list = nullptr;
    kavrin_field_get_value(target, field, &list);
    // A list made by the constructor is kept and added to: with two items already there and three
    // in the document, it ends with five. Only a null field gets a new list.
    if (list == nullptr)
    {
        list = kavrin_object_new(listClass);
        kavrin_runtime_object_init_exception(list, nullptr);
        kavrin_field_set_value(target, field, &list);
    }
    // Looked up once on the list's own class, which may be derived from List, and used for every
    // item.
    Method* adder = kavrin_class_get_method_from_name(listClass, "Add", 1);
    const std::string itemName = XmlSerializerShortName(itemClass);
    const bool itemIsString = std::strcmp(kavrin_class_get_name(itemClass), "String") == 0;
    XmlSerializerChildren(reader, [&] {
        // String items are named "string" in lower case, as in C#, while other items carry the
        // short name of their class. Elements of another name are skipped.
        if (Utf8(XmlReader_get_LocalName(reader)) != (itemIsString ? std::string("string") : itemName))
        {
            XmlSerializerSkip(reader);
            return;
        }
        Object* item = itemIsString ? &XmlSerializerElementText(reader)->header : XmlSerializerReadObject(reader, itemClass, level + 1);
        // The invoked method receives the object reference itself, not its address as
        // kavrin_field_set_value does.
        void* args[] = {item};
        kavrin_runtime_invoke(adder, list, args, nullptr);
    });
}

// The constructor runs before anything is read, so fields that the document does not mention keep
// its values. The reader must be on the element's start tag, since attributes are read from there
// before the children are entered.
Object* XmlSerializerReadObject(XmlReader* reader, Class* klass, int level)
{
    // The root is level 0, so objects down to level 64 are read and level 65 raises.
    if (level > kXmlSerializerMaxDepth)
        XmlSerializerFail("the document nests deeper than " + std::to_string(kXmlSerializerMaxDepth) + " levels");
    Object* target = kavrin_object_new(klass);
    kavrin_runtime_object_init_exception(target, nullptr);
    // Attributes first: every field marked as one reads its own.
    void* iterator = nullptr;
    for (Class* at = klass; at != nullptr; at = kavrin_class_get_parent(at))
    {
        // The iterator belongs to one class and must start again from null for each base class.
        iterator = nullptr;
        while (Field* field = kavrin_class_get_fields(at, &iterator))
        {
            if (!XmlSerializerReadable(field))
                continue;
            const std::string attribute = XmlSerializerAttributeName(field);
            if (attribute.empty())
                continue;
            // Looking an attribute up by name does not move the reader, so it is still on the
            // element when the children are walked.
            String* value = XmlReader_GetAttribute(reader, kavrin_string_new(attribute.c_str()));
            // Null means the attribute is absent and the field stays as it is; an attribute that
            // is present but empty gives an empty string and is stored or parsed.
            if (value != nullptr)
                XmlSerializerSetSimple(target, field, value);
        }
    }
    XmlSerializerChildren(reader, [&] {
        Field* field = XmlSerializerFindField(klass, Utf8(XmlReader_get_LocalName(reader)));
        // A field marked [XmlAttribute] is not filled from a child element of the same name; that
        // element is skipped like an unknown one.
        if (field == nullptr || !XmlSerializerAttributeName(field).empty())
        {
            XmlSerializerSkip(reader);
            return;
        }
        Type* type = kavrin_field_get_type(field);
        const int code = kavrin_type_get_type(type);
        // These codes must match the cases in XmlSerializerSetSimple: one listed only here would
        // end in its default branch and raise, one listed only there would work for attributes but
        // not for elements.
        if (code == kXsString || code == kXsBoolean || code == kXsI4 || code == kXsI8 || code == kXsR4 || code == kXsR8)
        {
            XmlSerializerSetSimple(target, field, XmlSerializerElementText(reader));
            return;
        }
        Class* fieldClass = kavrin_type_get_class_or_element_class(type);
        Class* itemClass = nullptr;
        // Tested before the general case; otherwise a list would be read as an ordinary object by
        // its own public fields.
        if (fieldClass != nullptr && XmlSerializerIsList(fieldClass, itemClass))
        {
            XmlSerializerReadList(reader, target, field, fieldClass, itemClass, level);
            return;
        }
        // Value types other than the simple ones end here, since the code below stores an object
        // reference.
        if (fieldClass == nullptr || !kavrin_type_is_reference(type))
            XmlSerializerFail("the field " + std::string(kavrin_field_get_name(field)) + " cannot be read from XML");
        // Unlike a list, an object that the constructor put in the field is replaced by a new one,
        // not filled in.
        Object* value = XmlSerializerReadObject(reader, fieldClass, level + 1);
        kavrin_field_set_value(target, field, &value);
    });
    return target;
}
}

// Resolves the script's type object to a runtime class once, so an unusable type raises here and
// not during reading.
void XmlSerializer_ctor(XmlSerializer* self, Object* type)
{
    if (type == nullptr)
        kavrin_raise_argument_null("type");
    Type* resolved = kavrin_type_from_system_type(type);
    Class* klass = resolved != nullptr ? kavrin_type_get_class_or_element_class(resolved) : nullptr;
    if (klass == nullptr)
        kavrin_raise_argument("The type cannot be read from XML.", "type");
    self->_class = reinterpret_cast<intptr_t>(klass);
}

// For native callers that already have the class. It does not go through XmlSerializer_ctor and
// checks nothing, so klass must not be null.
XmlSerializer* XmlSerializer_New(Class* klass)
{
    auto* self = reinterpret_cast<XmlSerializer*>(kavrin_object_new(System_Xml_Serialization_XmlSerializer));
    self->_class = reinterpret_cast<intptr_t>(klass);
    return self;
}

// Takes the reader from before the root element, since it advances before it looks. The reader
// stays open and belongs to the caller; after success it is on the root's end, and nothing behind
// that has been read.
Object* XmlSerializer_DeserializeReader(XmlSerializer* self, XmlReader* reader)
{
    if (reader == nullptr)
        kavrin_raise_argument_null("xmlReader");
    auto* klass = reinterpret_cast<Class*>(self->_class);
    try
    {
        while (XmlReader_Read(reader))
        {
            // Passes over the declaration, comments and white space in front of the root.
            if (XmlReader_get_NodeType(reader) != XmlNodeType::Element)
                continue;
            const std::string root = Utf8(XmlReader_get_LocalName(reader));
            if (root != XmlSerializerShortName(klass))
                XmlSerializerFail("<" + root + "> was not expected; the document's root is <" + XmlSerializerShortName(klass) + ">");
            return XmlSerializerReadObject(reader, klass, 0);
        }
    }
    catch (const ManagedException& e)
    {
        Object* raised = e.exception();
        // Only parser errors are converted, keeping their message with line and position. Others,
        // among them those from XmlSerializerFail, go on unchanged.
        if (raised != nullptr && kavrin_object_isinst(raised, System_Xml_XmlException))
            XmlSerializerFail(Utf8(reinterpret_cast<corlib::Exception*>(raised)->_message));
        throw;
    }
    XmlSerializerFail("the document has no root element");
}

Object* XmlSerializer_Deserialize(XmlSerializer* self, TextReader* input)
{
    if (input == nullptr)
        kavrin_raise_argument_null("textReader");
    // Created outside the try: if this raises, there is no reader to close.
    XmlReader* reader = XmlReader_Create(input);
    try
    {
        Object* result = XmlSerializer_DeserializeReader(self, reader);
        XmlReader_Close(reader);
        return result;
    }
    catch (...)
    {
        // Frees the parser and its buffer at once on failure too, instead of waiting for the
        // finalizer, and lets the exception go on.
        XmlReader_Close(reader);
        throw;
    }
}
}

using namespace bcl;

// Both Deserialize overloads share one script name and differ in their parameter, whose registered
// name is also the one reported when the argument is null.
KAVRIN_BEGIN_CLASS(System_Xml_Serialization_XmlSerializer, XmlSerializer, "System.Xml.dll", "public class System.Xml.Serialization.XmlSerializer")
    KAVRIN_FIELD(_class, "private")
    KAVRIN_METHOD(XmlSerializer_ctor, "public .ctor(type)")
    KAVRIN_METHOD(XmlSerializer_Deserialize, "public Deserialize(textReader)")
    KAVRIN_METHOD(XmlSerializer_DeserializeReader, "public Deserialize(xmlReader)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Xml_Serialization_XmlAttributeAttribute, XmlAttributeAttribute, "System.Xml.dll",
                   "public class System.Xml.Serialization.XmlAttributeAttribute : System.Attribute")
    KAVRIN_FIELD(_attributeName, "private")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Xml_Serialization_XmlIgnoreAttribute, XmlIgnoreAttribute, "System.Xml.dll",
                   "public class System.Xml.Serialization.XmlIgnoreAttribute : System.Attribute")
KAVRIN_END_CLASS()
