// App.ColorPicker, ColorSet and ColorSetBuilder: the pick colour sequence, the colour table with its
// shared-material groups, and the temporary layer of an additional model.

#include "Scripts/App/Viewer/ColorPicker.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace App
{
namespace
{
// The managed signature in the text and the C++ function type describe the same call, so they must
// change together.
KAVRIN_EXTERN(ColorPickerShaderFind, "ZolvaEngine.Shader::Find(System.String)", ZolvaEngine::Shader*(kavrin::String*));

// Looks a virtual up by name with no parameters on the base class App_ColorSet. The three
// ColorSet_Call functions each keep the result in a static local, so the lookup runs once per
// virtual, on its first call.
kavrin::Method* ColorSetVirtual(const char* name)
{
    return kavrin_class_get_method_from_name(App_ColorSet, name, 0);
}

// Six decimals, halves to even, single precision.
float ColorPickerRoundChannel(float step)
{
    // The step is on the 0-255 scale and the result on 0 to 1: step 15 gives 15 / 255 = 0.0588235,
    // rounded to 0.058824. The rounding error is far below half a grid step, so
    // ColorPickerQuantizeChannel gets the same step back.
    return std::nearbyint(step / 255.0f * 1000000.0f) / 1000000.0f;
}

float ColorPickerQuantizeChannel(float c)
{
    // Finds the nearest multiple of 15. For 0.058824 the product is about 15.0001, a fifteenth of
    // that rounds to 1, and the result is 15 again; 0.3 gives 76.5, then 5.1, then 75. The result
    // is a whole number, which lets it serve as an exact dictionary key.
    return std::nearbyint(c * 255.0f / 15.0f) * 15.0f;
}

// Formatted in one call: gcc's overflow check misreads a chain of string concatenations once
// enough of the batch is inlined around it.
std::string ColorPickerKeyText(ZolvaEngine::Vector3 key)
{
    // Three ints take at most 11 characters each and the punctuation 6, so 39 characters and the
    // terminator fit in the buffer.
    char text[48];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", static_cast<int>(key.x), static_cast<int>(key.y), static_cast<int>(key.z));
    return text;
}

// A single-part entry has no member list, so opening and closing an overlay leaves it unchanged,
// and it always reports that it still has its part.
void ColorSet_OnBeginOverlay(ColorSet*) {}
bool ColorSet_OnEndOverlay(ColorSet*) { return true; }
bool ColorSet_IsGroup(ColorSet*) { return false; }

bool ColorSetBuilder_IsGroup(ColorSetBuilder*) { return true; }
// From here until the matching pop, ColorSetBuilder_Add puts members in the temporary layer, so
// the earlier members stay untouched.
void ColorSetBuilder_OnBeginOverlay(ColorSetBuilder* self) { LayeredCollection_PushLayer(self->members); }
// Drops the members added while the layer was open; answers whether the group still has any.
bool ColorSetBuilder_OnEndOverlay(ColorSetBuilder* self)
{
    // The pop must come before the count, or members that are about to go would still be counted.
    LayeredList_PopLayer(self->members);
    return LayeredList_get_Count(self->members) > 0;
}
}

ColorSet* ColorSet_New(ZolvaEngine::GameObject* target)
{
    auto* made = reinterpret_cast<ColorSet*>(kavrin_object_new(App_ColorSet));
    ColorSet_ctor(made, target);
    return made;
}

void ColorSet_ctor(ColorSet* self, ZolvaEngine::GameObject* target) { self->target = target; }

ZolvaEngine::GameObject* ColorSet_GetTarget(ColorSet* entry) { return entry != nullptr ? entry->target : nullptr; }

bool ColorSet_CallIsGroup(ColorSet* entry)
{
    // The method is resolved on the base class, but CallVirtual dispatches on the entry's own
    // class, so a ColorSetBuilder passed as a ColorSet answers with its override.
    static kavrin::Method* method = ColorSetVirtual("IsGroup");
    return kavrin::CallVirtual<bool>(method, entry);
}

void ColorSet_CallOnBeginOverlay(ColorSet* entry)
{
    static kavrin::Method* method = ColorSetVirtual("OnBeginOverlay");
    kavrin::CallVirtual<void>(method, entry);
}

bool ColorSet_CallOnEndOverlay(ColorSet* entry)
{
    static kavrin::Method* method = ColorSetVirtual("OnEndOverlay");
    return kavrin::CallVirtual<bool>(method, entry);
}

ColorSetBuilder* ColorSetBuilder_New(ZolvaEngine::GameObject* first)
{
    auto* made = reinterpret_cast<ColorSetBuilder*>(kavrin_object_new(App_ColorSetBuilder));
    ColorSetBuilder_ctor(made, first);
    return made;
}

// The first part becomes both the base entry's target and the first member. ColorSet_GetTarget
// therefore still answers for a group, and a walk over the members includes that part.
void ColorSetBuilder_ctor(ColorSetBuilder* self, ZolvaEngine::GameObject* first)
{
    ColorSet_ctor(&self->base, first);
    self->members = LayeredGameObjectList_New();
    ColorSetBuilder_Add(self, first);
}

void ColorSetBuilder_Add(ColorSetBuilder* self, ZolvaEngine::GameObject* member) { LayeredList_Add(self->members, member); }

ColorSetBuilder* ColorSet_AsGroup(ColorSet* entry)
{
    // The null test comes first because the virtual call needs an object to dispatch on. The class
    // check below then confirms the type before the pointer is used as a group; it is the same
    // object, not a copy.
    if (entry == nullptr || !ColorSet_CallIsGroup(entry))
        return nullptr;
    return reinterpret_cast<ColorSetBuilder*>(kavrin_object_isinst(&entry->header, App_ColorSetBuilder));
}

ColorPicker* ColorPicker_New()
{
    auto* made = reinterpret_cast<ColorPicker*>(kavrin_object_new(App_ColorPicker));
    ColorPicker_ctor(made);
    return made;
}

// Sets only the defaults. The colour table is made in Init, and the methods that use the table
// raise a null reference while it is null, so Init must run before parts are given colours.
void ColorPicker_ctor(ColorPicker* self)
{
    self->fadeAlpha = 0.5f;
    self->trackBase = true;
}

// Starts the sequence again and replaces the table, so entries of an earlier run are no longer
// found. Both shaders are looked up again too, which overwrites whatever the setters stored.
void ColorPicker_Init(ColorPicker* self)
{
    self->colorIndex = 0;
    self->table = LayeredColorDictionary_New();
    const char* fadeName = ScreenScale_get_UseVariantNames() ? kFadeShaderName : kFadeShaderLegacyName;
    self->fadeShader = ColorPickerShaderFind(kavrin_string_new(fadeName));
    self->pickShader = ColorPickerShaderFind(kavrin_string_new(kPickShaderName));
}

// Steps the counter and turns it into three base-17 digits, red being the lowest. Index 16 gives
// steps (240, 0, 0), index 17 gives (0, 15, 0) and index 18 gives (15, 15, 0). The steps stay in
// the picker because AssignColor takes the part's key from them, so each part needs its NextColor
// call before its AssignColor call.
ZolvaEngine::Color ColorPicker_NextColor(ColorPicker* self)
{
    // Counting up before use makes the first index 1, so black, the colour of index 0, is not
    // handed out at the start.
    self->colorIndex += 1;
    // Only base parts move the saved index. While an overlay is open it stays at the last base
    // colour, and EndOverlay goes back to it.
    if (self->trackBase)
        self->savedIndex = self->colorIndex;
    const int32_t index = self->colorIndex;
    // The remainder by 255 wraps a channel after 17 values: 16 x 15 = 240 is the highest step, and
    // 17 x 15 = 255 becomes 0 while the next channel moves on by one.
    self->redStep = std::fmod(static_cast<float>(index * 15), 255.0f);
    self->greenStep = std::fmod(static_cast<float>((index / 17) * 15), 255.0f);
    self->blueStep = std::fmod(static_cast<float>((index / 289) * 15), 255.0f);
    self->red = ColorPickerRoundChannel(self->redStep);
    self->green = ColorPickerRoundChannel(self->greenStep);
    self->blue = ColorPickerRoundChannel(self->blueStep);
    // Black is the background's colour: past this point keys repeat and earlier parts lose theirs.
    if (index > 0 && index % kPickColorCount == 0)
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning,
                                   ("Pick colours are used up after " + std::to_string(kPickColorCount) +
                                    " parts: the colours of later parts repeat earlier ones.")
                                       .c_str(),
                                   nullptr);
    return ZolvaEngine::Color{self->red, self->green, self->blue, 1.0f};
}

ZolvaEngine::Vector3 ColorPicker_Quantize(float r, float g, float b)
{
    return ZolvaEngine::Vector3{ColorPickerQuantizeChannel(r), ColorPickerQuantizeChannel(g), ColorPickerQuantizeChannel(b)};
}

// Registers a part under the steps of the latest NextColor call; r, g and b are the pick colour
// its material carries now. True means that this colour had no entry and the part opened a group
// under its own key. False means that the part joined the entry its material's colour already had.
// The key is written in both cases.
bool ColorPicker_AssignColor(ColorPicker* self, ZolvaEngine::GameObject* part, ZolvaEngine::Vector3& key, float r, float g, float b)
{
    ColorTable* table = self->table;
    if (table == nullptr)
        kavrin_raise_null_reference();
    key = ZolvaEngine::Vector3{self->redStep, self->greenStep, self->blueStep};
    // The material's colour comes back as floats, so it is snapped to the grid first; a direct
    // comparison with the stored steps could miss by a rounding error.
    const ZolvaEngine::Vector3 shared = ColorPicker_Quantize(r, g, b);
    if (!LayeredDictionary_ContainsKey(table, shared))
    {
        // The material carries no pick colour yet: the part opens a group under its own key.
        if (LayeredDictionary_ContainsKey(table, key))
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning,
                                       ("The pick colour " + ColorPickerKeyText(key) +
                                        " is handed out again; the part that had it can no longer be picked.")
                                           .c_str(),
                                       nullptr);
        // Even a lone part gets a group here, because later parts that use the same material will
        // look up this key and can then be added without replacing the entry.
        LayeredDictionary_set_Item(table, key, &ColorSetBuilder_New(part)->base.header);
        return true;
    }
    // The material is shared with a part that already has a colour.
    auto* entry = reinterpret_cast<ColorSet*>(LayeredDictionary_get_Item(table, shared));
    ColorSetBuilder* group = ColorSet_AsGroup(entry);
    // The material's colour can also be a key that holds a single part, stored by the last step of
    // this method. Say B joined a group and also got its own entry at (30, 0, 0): a part whose
    // material carries that colour finds B's single entry, which is replaced by a group of B and
    // the new part.
    if (group == nullptr)
    {
        group = ColorSetBuilder_New(ColorSet_GetTarget(entry));
        LayeredDictionary_set_Item(table, shared, &group->base.header);
        // A group made during an overlay missed the push that BeginOverlay gave the existing
        // entries. Pushing between the constructor and the Add below keeps the earlier part in the
        // lower layer and puts the new one in the temporary layer.
        if (!self->trackBase)
            ColorSet_CallOnBeginOverlay(&group->base);
    }
    ColorSetBuilder_Add(group, part);
    // The part is already in the group at this point, so a taken key costs it only its own entry.
    // The result is false with or without that entry.
    if (LayeredDictionary_ContainsKey(table, key))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kColorKeyTakenMessage, nullptr);
        return false;
    }
    // Besides its place in the group, the part gets a single entry under its own key, so it can be
    // found by either colour.
    LayeredDictionary_set_Item(table, key, &ColorSet_New(part)->header);
    return false;
}

bool ColorPicker_Contains(ColorPicker* self, ZolvaEngine::Vector3 key)
{
    if (self->table == nullptr)
        kavrin_raise_null_reference();
    return LayeredDictionary_ContainsKey(self->table, key);
}

ColorSet* ColorPicker_Find(ColorPicker* self, ZolvaEngine::Vector3 key)
{
    if (self->table == nullptr)
        kavrin_raise_null_reference();
    return reinterpret_cast<ColorSet*>(LayeredDictionary_get_Item(self->table, key));
}

bool ColorPicker_TryFind(ColorPicker* self, ZolvaEngine::Vector3 key, ColorSet*& entry)
{
    if (self->table == nullptr)
        kavrin_raise_null_reference();
    // The table stores plain objects, so the result passes through an object pointer before it is
    // handed out as a ColorSet.
    kavrin::Object* found = nullptr;
    const bool hit = LayeredDictionary_TryGetValue(self->table, key, found);
    entry = reinterpret_cast<ColorSet*>(found);
    return hit;
}

// Opens the temporary layer in two stages: each existing entry opens a layer of its own, then the
// table does. With trackBase off, NextColor stops saving its index until EndOverlay.
void ColorPicker_BeginOverlay(ColorPicker* self)
{
    if (self->table == nullptr)
        kavrin_raise_null_reference();
    // The entries are walked before the table's own push, while current is still the dictionary
    // they were stored in.
    kavrin::Dictionary<ZolvaEngine::Vector3, kavrin::Object*>* open = self->table->current;
    // The version is taken once and passed to each step, as dictionary enumerators do to notice
    // changes. The callbacks must therefore not add or remove table keys; the ones here touch only
    // member lists.
    const int32_t version = open->_version;
    int32_t index = 0;
    for (int32_t i = kavrin::dictionary_detail::NextEntry(open, version, index); i >= 0;
         i = kavrin::dictionary_detail::NextEntry(open, version, index))
        ColorSet_CallOnBeginOverlay(reinterpret_cast<ColorSet*>((*open->_values)[i]));
    LayeredCollection_PushLayer(self->table);
    self->trackBase = false;
}

void ColorPicker_EndOverlay(ColorPicker* self)
{
    if (self->table == nullptr)
        kavrin_raise_null_reference();
    // The table's layer goes first, so entries made during the overlay are dropped whole and only
    // the root's entries are asked to close their layers.
    LayeredDictionary_PopLayer(self->table);
    kavrin::Dictionary<ZolvaEngine::Vector3, kavrin::Object*>* base = self->table->root;
    const int32_t version = base->_version;
    int32_t index = 0;
    for (int32_t i = kavrin::dictionary_detail::NextEntry(base, version, index); i >= 0;
         i = kavrin::dictionary_detail::NextEntry(base, version, index))
        ColorSet_CallOnEndOverlay(reinterpret_cast<ColorSet*>((*base->_values)[i]));
    // Later colours count as base colours again. If the base ended at index 40 and the overlay
    // used 41 to 45, the counter returns to 40 and the next part gets 41.
    self->trackBase = true;
    self->colorIndex = self->savedIndex;
}

ZolvaEngine::Shader* ColorPicker_get_PickShader(ColorPicker* self) { return self->pickShader; }
void ColorPicker_set_PickShader(ColorPicker* self, ZolvaEngine::Shader* value) { self->pickShader = value; }
ZolvaEngine::Shader* ColorPicker_get_FadeShader(ColorPicker* self) { return self->fadeShader; }
void ColorPicker_set_FadeShader(ColorPicker* self, ZolvaEngine::Shader* value) { self->fadeShader = value; }
float ColorPicker_get_FadeAlpha(ColorPicker* self) { return self->fadeAlpha; }
}

using namespace App;

// ColorSetVirtual finds IsGroup, OnBeginOverlay and OnEndOverlay by these names and without
// parameters, so a renamed virtual must be renamed in its ColorSet_Call function too.
KAVRIN_BEGIN_CLASS(App_ColorSet, ColorSet, kAppScriptAssembly, "public class App.ColorSet")
    KAVRIN_FIELD(target, "public ZolvaEngine.GameObject")
    KAVRIN_METHOD(ColorSet_ctor, "public .ctor(target)")
    KAVRIN_METHOD(ColorSet_IsGroup, "public virtual IsGroup()")
    KAVRIN_METHOD(ColorSet_OnBeginOverlay, "public virtual OnBeginOverlay()")
    KAVRIN_METHOD(ColorSet_OnEndOverlay, "public virtual OnEndOverlay()")
    KAVRIN_METHOD(ColorSet_GetTarget, "public static GetTarget(entry)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ColorSetBuilder, ColorSetBuilder, kAppScriptAssembly, "public class App.ColorSetBuilder : App.ColorSet")
    KAVRIN_FIELD(members, "private App.LayeredList`1<ZolvaEngine.GameObject>")
    KAVRIN_METHOD(ColorSetBuilder_ctor, "public .ctor(first)")
    KAVRIN_METHOD(ColorSetBuilder_Add, "public Add(member)")
    KAVRIN_METHOD(ColorSetBuilder_IsGroup, "public override IsGroup()")
    KAVRIN_METHOD(ColorSetBuilder_OnBeginOverlay, "public override OnBeginOverlay()")
    KAVRIN_METHOD(ColorSetBuilder_OnEndOverlay, "public override OnEndOverlay()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ColorPicker, ColorPicker, kAppScriptAssembly, "public class App.ColorPicker")
    KAVRIN_FIELD(pickShader, "private ZolvaEngine.Shader")
    KAVRIN_FIELD(fadeShader, "private ZolvaEngine.Shader")
    KAVRIN_FIELD(fadeAlpha, "private float")
    KAVRIN_FIELD(colorIndex, "private int")
    KAVRIN_FIELD(redStep, "private float")
    KAVRIN_FIELD(blueStep, "private float")
    KAVRIN_FIELD(greenStep, "private float")
    KAVRIN_FIELD(red, "private float")
    KAVRIN_FIELD(blue, "private float")
    KAVRIN_FIELD(green, "private float")
    KAVRIN_FIELD(savedIndex, "private int")
    KAVRIN_FIELD(trackBase, "private bool")
    KAVRIN_FIELD(table, "private App.LayeredDictionary`2<ZolvaEngine.Vector3, object>")
    KAVRIN_METHOD(ColorPicker_ctor, "public .ctor()")
    KAVRIN_METHOD(ColorPicker_Init, "public Init()")
    KAVRIN_METHOD(ColorPicker_NextColor, "public NextColor()")
    KAVRIN_METHOD(ColorPicker_AssignColor, "public AssignColor(part, out key, r, g, b)")
    KAVRIN_METHOD(ColorPicker_Contains, "public Contains(key)")
    KAVRIN_METHOD(ColorPicker_Find, "public Find(key)")
    KAVRIN_METHOD(ColorPicker_TryFind, "public TryFind(key, out entry)")
    KAVRIN_METHOD(ColorPicker_BeginOverlay, "public BeginOverlay()")
    KAVRIN_METHOD(ColorPicker_EndOverlay, "public EndOverlay()")
    KAVRIN_METHOD(ColorPicker_get_PickShader, "public get_PickShader()")
    KAVRIN_METHOD(ColorPicker_set_PickShader, "public set_PickShader(value)")
    KAVRIN_METHOD(ColorPicker_get_FadeShader, "public get_FadeShader()")
    KAVRIN_METHOD(ColorPicker_set_FadeShader, "public set_FadeShader(value)")
    KAVRIN_METHOD(ColorPicker_get_FadeAlpha, "public get_FadeAlpha()")
KAVRIN_END_CLASS()
