// ZolvaEngine.GUITargetAttribute: marks an OnGUI method with the displays it is called on (bit n
// of displayMask is display n); without it an OnGUI runs on display 0 only. The native GUI asks
// GetGUITargetAttrValue once per script class when it registers a component.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ZolvaEngine
{
namespace
{
// Turns the display indices written on a GUI method into a bit mask. The lookup finds the method
// by name, walks from it through the declarations it overrides, and builds the first target
// attribute it meets through the constructor that fits its argument count. Each constructor
// reduces its indices to displayMask, which the lookup returns, or -1 when there is no attribute.
// Indices are checked both when parsed from the declaration and when turned into bits, so script
// code calling a constructor directly meets the same range.
constexpr int32_t kGUITargetDisplayCount = 8;

// Index 3 gives 1 << 3, which is 8. The range test comes first, so the shift count stays between 0
// and 7.
int32_t GUITargetDisplayBit(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUITargetDisplayCount)
        kavrin_raise_argument("A GUI target display index must be from 0 to 7", "displayIndex");
    return int32_t(1) << displayIndex;
}

// The attribute's arguments are display indices written as whole numbers.
bool GUITargetParseIndex(const char* text, int32_t& index)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Text left after the number rejects the whole argument: "3" is accepted, "3a" stops at the a,
    // and "8" is out of range. A number too large for long is clamped by strtol to its limit and
    // so fails the range test too.
    if (*end != '\0' || value < 0 || value >= kGUITargetDisplayCount)
        return false;
    index = static_cast<int32_t>(value);
    return true;
}

// The access level is a value within masked bits, not a single flag, so it is compared for
// equality after masking.
bool GUITargetIsPrivate(kavrin::Method* method)
{
    return (kavrin_method_get_flags(method) & kavrin::kMethodAttrAccessMask) == kavrin::kMethodAttrPrivate;
}

// The instance method of that name a reflection look-up with public and non-public members
// finds: the class's own first, then the non-private ones of its bases.
kavrin::Method* GUITargetFindMethod(kavrin::Class* klass, const char* name)
{
    for (kavrin::Class* owner = klass; owner != nullptr; owner = kavrin_class_get_parent(owner))
    {
        // The iterator belongs to one class and has to start again at null for each base.
        void* iterator = nullptr;
        while (kavrin::Method* method = kavrin_class_get_methods(owner, &iterator))
            if (kavrin_method_is_instance(method) && std::strcmp(kavrin_method_get_name(method), name) == 0 &&
                (owner == klass || !GUITargetIsPrivate(method)))
                return method;
    }
    return nullptr;
}

// An override inherits the attributes of the declarations it overrides: the same-named virtual
// methods of the bases, up to the one that opened the slot.
std::vector<kavrin::Method*> GUITargetDeclarationChain(kavrin::Method* method)
{
    // The method itself goes first, so an attribute written on the override is found before an
    // inherited one.
    std::vector<kavrin::Method*> chain{method};
    const int params = kavrin_method_get_param_count(method);
    kavrin::Method* current = method;
    kavrin::Class* owner = kavrin_method_get_class(method);
    // A non-virtual method, or one that opens a new slot, overrides nothing, so the chain ends
    // there.
    while (kavrin_method_is_virtual(current) && (kavrin_method_get_flags(current) & kavrin::kMethodAttrNewSlot) == 0)
    {
        owner = owner != nullptr ? kavrin_class_get_parent(owner) : nullptr;
        if (owner == nullptr)
            break;
        kavrin::Method* declared = nullptr;
        void* iterator = nullptr;
        // Candidates are matched by name, virtual flag and parameter count; parameter types are
        // not compared.
        while (kavrin::Method* candidate = kavrin_class_get_methods(owner, &iterator))
            if (kavrin_method_is_virtual(candidate) && kavrin_method_get_param_count(candidate) == params &&
                std::strcmp(kavrin_method_get_name(candidate), kavrin_method_get_name(method)) == 0)
            {
                declared = candidate;
                break;
            }
        // A base that does not redeclare the method is passed over: current stays the same and the
        // next round moves owner one class further up.
        if (declared == nullptr)
            continue;
        chain.push_back(declared);
        current = declared;
    }
    return chain;
}

// Makes the attribute as its declaration wrote it: the constructor of its argument count.
GUITargetAttribute* GUITargetMake(kavrin::Method* method, int attribute)
{
    const int count = kavrin_method_get_attribute_argument_count(method, attribute);
    std::vector<int32_t> indices;
    for (int i = 0; i < count; ++i)
    {
        int32_t index = 0;
        const char* text = kavrin_method_get_attribute_argument_at(method, attribute, i);
        if (!GUITargetParseIndex(text, index))
        {
            // The message names the class, the method and the offending text so the declaration
            // can be found; a null argument is shown as empty.
            const std::string message = std::string("GUITarget on ") + kavrin_class_get_full_name(kavrin_method_get_class(method)) + "." +
                                        kavrin_method_get_name(method) + ": the display index \"" + (text != nullptr ? text : "") +
                                        "\" is not a whole number from 0 to 7";
            Debug_LogText(LogType::Error, message.c_str(), nullptr);
            kavrin_raise_argument(message.c_str(), "displayIndex");
        }
        indices.push_back(index);
    }
    auto* target = reinterpret_cast<GUITargetAttribute*>(kavrin_object_new(ZolvaEngine_GUITargetAttribute));
    // Indices were parsed in declaration order, so their positions match the constructor
    // parameters.
    if (count == 0)
        GUITargetAttribute_ctor(target);
    else if (count == 1)
        GUITargetAttribute_ctorOne(target, indices[0]);
    else if (count == 2)
        GUITargetAttribute_ctorTwo(target, indices[0], indices[1]);
    else
    {
        // The first two indices have parameters of their own and the rest go into an array. With
        // four arguments the array has length 2 and receives indices[2] and indices[3].
        auto* rest = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, static_cast<size_t>(count - 2)));
        for (int i = 2; i < count; ++i)
            rest->data()[i - 2] = indices[static_cast<size_t>(i)];
        GUITargetAttribute_ctorMany(target, indices[0], indices[1], rest);
    }
    return target;
}
}

// No arguments means all eight displays: (1 << 8) - 1 is 255, bits 0 to 7.
void GUITargetAttribute_ctor(GUITargetAttribute* self) { self->displayMask = (int32_t(1) << kGUITargetDisplayCount) - 1; }
void GUITargetAttribute_ctorOne(GUITargetAttribute* self, int32_t displayIndex) { self->displayMask = GUITargetDisplayBit(displayIndex); }
void GUITargetAttribute_ctorTwo(GUITargetAttribute* self, int32_t displayIndex, int32_t displayIndex1)
{
    // Bits are combined with OR, so naming a display twice has no further effect: 1 and 1 give 2,
    // while 0 and 2 give 5.
    self->displayMask = GUITargetDisplayBit(displayIndex) | GUITargetDisplayBit(displayIndex1);
}
void GUITargetAttribute_ctorMany(GUITargetAttribute* self, int32_t displayIndex, int32_t displayIndex1,
                                 kavrin::ArrayOf<int32_t>* displayIndexList)
{
    int32_t mask = GUITargetDisplayBit(displayIndex) | GUITargetDisplayBit(displayIndex1);
    // A null list is accepted and adds nothing to the first two displays.
    if (displayIndexList != nullptr)
        for (uint32_t i = 0; i < displayIndexList->length; ++i)
            mask |= GUITargetDisplayBit((*displayIndexList)[i]);
    // The mask is stored only after each index has passed its check, so a bad index raises before
    // displayMask is written.
    self->displayMask = mask;
}

// Returns the mask, from 1 to 255, or -1 when the type, method or attribute is not found. As -1
// has every bit set, a caller must test for it before reading bits.
int32_t GUITargetAttribute_GetGUITargetAttrValue(kavrin::Object* type, kavrin::String* methodName)
{
    kavrin::Class* klass = type != nullptr ? kavrin_class_from_system_type(type) : nullptr;
    if (klass == nullptr || methodName == nullptr)
        return -1;
    char* name = kavrin_string_to_utf8(methodName, nullptr);
    kavrin::Method* method = name != nullptr ? GUITargetFindMethod(klass, name) : nullptr;
    // The name is needed only for the lookup and is released here, ahead of the early return and
    // of a raise from GUITargetMake.
    kavrin_free(name);
    if (method == nullptr)
        return -1;
    // The nearest declaration wins: masks from several levels are not merged.
    for (kavrin::Method* declaration : GUITargetDeclarationChain(method))
        for (int i = 0, count = kavrin_method_get_attribute_count(declaration); i < count; ++i)
            if (kavrin_method_get_attribute_class(declaration, i) == ZolvaEngine_GUITargetAttribute)
                return GUITargetMake(declaration, i)->displayMask;
    return -1;
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUITargetAttribute, GUITargetAttribute, kIMGUIModuleAssembly,
                   "public class ZolvaEngine.GUITargetAttribute : System.Attribute")
    KAVRIN_FIELD(displayMask, "internal")
    KAVRIN_METHOD(GUITargetAttribute_ctor, "public .ctor()")
    KAVRIN_METHOD(GUITargetAttribute_ctorOne, "public .ctor(displayIndex)")
    KAVRIN_METHOD(GUITargetAttribute_ctorTwo, "public .ctor(displayIndex, displayIndex1)")
    KAVRIN_METHOD(GUITargetAttribute_ctorMany, "public .ctor(displayIndex, displayIndex1, displayIndexList)")
    KAVRIN_METHOD(GUITargetAttribute_GetGUITargetAttrValue, "private static GetGUITargetAttrValue(klass, methodName)")
KAVRIN_END_CLASS()
