// ZolvaEngine.UI.InputField: the text entry control. The value is edited as UTF-16 code units;
// every index (caret, anchor, display window, limits) counts code units, as script strings do.

#include "Scripts/UI/InputField.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Mesh.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/Layout.h"

#include <cmath>
#include <cstring>
#include <string>

KAVRIN_DECLARE_CLASS(ZolvaEngine_TouchScreenKeyboard);
KAVRIN_DECLARE_CLASS(ZolvaEngine_CanvasRenderer);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_LayoutElement);

namespace ZolvaEngine
{
namespace UI
{
using EventSystems::BaseInput;
using EventSystems::BaseInputModule;
using EventSystems::EventSystem;
using EventSystems::EventSystem_get_current;

namespace
{
using kavrin::String;
using EventSystems::BaseEventData;
using EventSystems::PointerEventData;

// The caret blink and the drag scrolling are timed with this clock, which ignores the time scale,
// so both go on while the game is paused or slowed.
KAVRIN_EXTERN(InputFieldNative_unscaledTime, "ZolvaEngine.Time::get_unscaledTime()", float());
KAVRIN_EXTERN(InputFieldNative_platform, "ZolvaEngine.Application::get_platform()", int32_t());
KAVRIN_EXTERN(InputFieldNative_compositionString, "ZolvaEngine.Input::get_compositionString()", String*());
// Read by InputField_HandleKeyPress to choose which modifier bit counts as the shortcut key.
KAVRIN_EXTERN(InputFieldNative_osFamily, "ZolvaEngine.SystemInfo::GetOperatingSystemFamily()", int32_t());
KAVRIN_EXTERN(InputFieldNative_hasCharacter, "ZolvaEngine.Font::HasCharacter(System.Char)", bool(Font*, char16_t));
// The keyboard holds its own copy of the text. InputField_LateUpdate compares that copy with
// m_Text on each pass and whichever side is behind is rewritten through get_text and set_text.
KAVRIN_EXTERN(InputFieldKeyboard_getText, "ZolvaEngine.TouchScreenKeyboard::get_text()", String*(TouchScreenKeyboard*));
KAVRIN_EXTERN(InputFieldKeyboard_setText, "ZolvaEngine.TouchScreenKeyboard::set_text(System.String)", void(TouchScreenKeyboard*, String*));
KAVRIN_EXTERN(InputFieldKeyboard_getActive, "ZolvaEngine.TouchScreenKeyboard::get_active()", bool(TouchScreenKeyboard*));
KAVRIN_EXTERN(InputFieldKeyboard_setActive, "ZolvaEngine.TouchScreenKeyboard::set_active(System.Boolean)", void(TouchScreenKeyboard*, bool));
KAVRIN_EXTERN(InputFieldKeyboard_getStatus, "ZolvaEngine.TouchScreenKeyboard::get_status()", int32_t(TouchScreenKeyboard*));
KAVRIN_EXTERN(InputFieldKeyboard_setCharacterLimit, "ZolvaEngine.TouchScreenKeyboard::set_characterLimit(System.Int32)",
              void(TouchScreenKeyboard*, int32_t));

// The constant every assigned value loses: the NUL character, which no text layout can show and
// which the validator's refusal value would otherwise be confused with.
constexpr char16_t kInputFieldStripped = u'\0';
// Word starts follow any of these.
constexpr char16_t kInputFieldWordSeparators[6] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};
// Accepted anywhere in an e-mail address besides letters, digits and '.' (a second '@' too: quoted
// local parts may hold one).
constexpr char16_t kInputFieldEmailSpecials[] = u"!#$%&'*+-/=?^_`{|}~@";
// Added to the name of the field's object to name the caret object, so a field called "Name" gets
// "Name Input Caret".
constexpr const char kInputFieldCaretSuffix[] = " Input Caret";
// The immediate-mode GUI's command name of select-all.
constexpr const char kInputFieldSelectAllCommand[] = "SelectAll";
// Seconds between two steps while a drag is held outside the text: 0.05 allows at most about 20
// characters a second sideways, and the 0.1 below about 10 lines a second up or down.
constexpr float kInputFieldHorizontalScrollDelay = 0.05f;
constexpr float kInputFieldVerticalScrollDelay = 0.1f;

// A negative value lets the platform decide; 0 forces editing through the on-screen keyboard and
// any positive value forces editing in place. See InputField_EditsInPlace.
int32_t g_InputFieldEditsInPlaceOverride = -1;

// ---- members of other classes, looked up once ----
kavrin::Method* InputFieldMember(kavrin::Class* klass, const char* name, int paramCount)
{
    // The lookup knows the name and the parameter count, nothing more. Overloads that agree in
    // both cannot be told apart here and need their own search, as in
    // InputField_AppendChar_Virtual and InputFieldSetCaretMaterial.
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, paramCount);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}
// The lambda gives each place of use its own static, so the lookup by name runs once per place and
// not once per call. Since the first result is kept, the three arguments must be constants at that
// place.
#define INPUTFIELD_MEMBER(Klass, Name, Count)                                                                          \
    ([]() -> kavrin::Method* {                                                                                         \
        static kavrin::Method* method = InputFieldMember(Klass, Name, Count);                                          \
        return method;                                                                                                 \
    }())

// Calls an instance method through virtual dispatch, so an override in a derived script class is
// reached. A null target raises the script null-reference error here, before any dispatch.
template <class R, class Self, class... A>
R InputFieldCall(kavrin::Method* method, Self* self, A... args)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    return kavrin::CallVirtual<R>(method, self, args...);
}

// The static counterpart of InputFieldCall: there is no target and no dispatch, and the method's
// call entry is invoked directly.
template <class R, class... A>
R InputFieldCallStatic(kavrin::Method* method, A... args)
{
    kavrin::CallFn call = kavrin_method_get_call(method);
    if (call == nullptr)
        kavrin_raise_missing_method(kavrin_method_get_name(method));
    // The extra null element keeps the array from having zero length when the method takes no
    // arguments, as with get_whiteTexture.
    void* slots[sizeof...(A) + 1] = {kavrin::detail::ArgumentSlot(args)..., nullptr};
    // Lives until the function returns, so the frame stays in place during the call, also when the
    // call leaves by an exception.
    const kavrin::ScriptFrame frame(method, false);
    if constexpr (std::is_void_v<R>)
        call(nullptr, slots, nullptr);
    else
    {
        // The callee writes its result through the pointer passed below; the value starts zeroed.
        R result{};
        call(nullptr, slots, &result);
        return result;
    }
}

// The test used for engine objects in this code, in place of a comparison with null.
bool InputFieldAlive(const void* object) { return !UISelectableIsNone(object); }

// Copies the units out, so edits work on the copy and the script string stays as it was. A null
// string reads as empty.
std::u16string InputFieldChars(String* s)
{
    return s == nullptr ? std::u16string() : std::u16string(kavrin_string_chars(s), static_cast<size_t>(kavrin_string_length(s)));
}
String* InputFieldString(const std::u16string& s) { return kavrin_string_new_utf16(s.data(), s.size()); }
// Has no null case of its own, unlike InputFieldChars. It is used on m_Text throughout, which is
// why the constructor and InputField_OnEnable make sure that field holds a string.
int32_t InputFieldLength(String* s) { return kavrin_string_length(s); }

// The script base classes are embedded one inside the other as the member "base", so each step
// goes up one class: one step is Selectable, three steps MonoBehaviour, four Behaviour and five
// Component.
Component* InputFieldComponent(InputField* self) { return &self->base.base.base.base.base; }
MonoBehaviour* InputFieldBehaviour(InputField* self) { return &self->base.base.base; }
kavrin::Object* InputFieldObject(InputField* self) { return &self->base.base.base.base.base.base.header; }
bool InputFieldIsActive(InputField* self) { return EventSystems::UIBehaviour_IsActive_Virtual(&self->base.base); }
bool InputFieldInteractable(InputField* self) { return Selectable_IsInteractable_Virtual(&self->base); }
// Does not test m_TextComponent; callers must have found it alive first.
Graphic* InputFieldTextGraphic(InputField* self) { return &self->m_TextComponent->base.base; }

// ---- text generator reading ----
int32_t InputFieldCharCount(TextGenerator* g) { return InputFieldCall<int32_t>(INPUTFIELD_MEMBER(ZolvaEngine_TextGenerator, "get_characterCount", 0), g); }
int32_t InputFieldLineCount(TextGenerator* g) { return InputFieldCall<int32_t>(INPUTFIELD_MEMBER(ZolvaEngine_TextGenerator, "get_lineCount", 0), g); }
// Shares its name with the function that copies a string's units; the parameter type picks the
// right one.
kavrin::List<UICharInfo>* InputFieldChars(TextGenerator* g)
{
    return InputFieldCall<kavrin::List<UICharInfo>*>(INPUTFIELD_MEMBER(ZolvaEngine_TextGenerator, "get_characters", 0), g);
}
kavrin::List<UILineInfo>* InputFieldLines(TextGenerator* g)
{
    return InputFieldCall<kavrin::List<UILineInfo>*>(INPUTFIELD_MEMBER(ZolvaEngine_TextGenerator, "get_lines", 0), g);
}
UICharInfo InputFieldCharAt(TextGenerator* g, int32_t i) { return kavrin::list_detail::GetItem(InputFieldChars(g), i); }
UILineInfo InputFieldLineAt(TextGenerator* g, int32_t i) { return kavrin::list_detail::GetItem(InputFieldLines(g), i); }
Rect InputFieldRectExtents(TextGenerator* g) { return InputFieldCall<Rect>(INPUTFIELD_MEMBER(ZolvaEngine_TextGenerator, "get_rectExtents", 0), g); }

// The field's own generator lays out the whole value, while the text component's cached generator
// lays out just the visible part. Indices from this one are positions in the value; indices from
// the other need m_DrawStart added. It is created on first use.
TextGenerator* InputFieldGenerator(InputField* self)
{
    if (self->m_InputTextGenerator == nullptr)
    {
        auto* generator = reinterpret_cast<TextGenerator*>(kavrin_object_new(ZolvaEngine_TextGenerator));
        InputFieldCall<void>(INPUTFIELD_MEMBER(ZolvaEngine_TextGenerator, ".ctor", 0), generator);
        // Stored after the constructor has run, so a constructor that raises leaves the field null
        // and the next call tries again.
        self->m_InputTextGenerator = generator;
    }
    return self->m_InputTextGenerator;
}

// ---- platform ----
bool InputFieldKeyboardSupported()
{
    // The four listed platform values count as having an on-screen keyboard. On all others the
    // field is edited in place, unless the test override says otherwise.
    switch (InputFieldNative_platform())
    {
    case 8:
    case 11:
    case 31:
    case 32: return true;
    default: return false;
    }
}

// The input source belongs to the event system's current module. Without a live event system or
// module the result is null, which callers test before use.
BaseInput* InputFieldInput()
{
    EventSystem* system = EventSystem_get_current();
    if (!InputFieldAlive(system))
        return nullptr;
    BaseInputModule* module = EventSystem_get_currentInputModule(system);
    if (!InputFieldAlive(module))
        return nullptr;
    return BaseInputModule_get_input(module);
}

int32_t InputFieldCompositionLength(InputField* self) { return InputFieldLength(InputField_get_compositionString(self)); }

// Keeps an index between 0 and the length, both included, since the caret may stand after the last
// unit. For "abc", -1 becomes 0, 3 stays 3 and 7 becomes 3.
int32_t InputFieldClamp(InputField* self, int32_t pos)
{
    if (pos < 0)
        return 0;
    const int32_t length = InputFieldLength(self->m_Text);
    return pos > length ? length : pos;
}
// Reading an index adds the length of the text being composed in an input method, which is
// displayed but not yet part of m_Text. A stored 2 with three composed units reads as 5. Both ends
// get the same shift, so comparing them still tells whether there is a selection.
int32_t InputFieldAnchor(InputField* self) { return self->m_AnchorIndex + InputFieldCompositionLength(self); }
int32_t InputFieldFocus(InputField* self) { return self->m_FocusIndex + InputFieldCompositionLength(self); }
// Clamps against the current m_Text, so an edit has to store the new text before it moves the
// caret.
void InputFieldSetAnchor(InputField* self, int32_t value) { self->m_AnchorIndex = InputFieldClamp(self, value); }
void InputFieldSetFocus(InputField* self, int32_t value) { self->m_FocusIndex = InputFieldClamp(self, value); }

// ---- character classes (the name filter's letter and case rules are the library's Unicode ones) ----
bool InputFieldIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool InputFieldIsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// The caller's filter when set, else the built-in one when a validation is chosen; 0 refuses.
bool InputFieldHasFilter(InputField* self)
{
    return self->m_OnValidateInput != nullptr || self->m_CharacterValidation != InputFieldCharacterValidation::None;
}
// Declared ahead because InputFieldFilterBuilding calls it and the body comes later, in another
// unnamed namespace block of the same translation unit.
char16_t InputFieldValidateUnits(InputField* self, const std::u16string& value, int32_t pos, char16_t ch);
char16_t InputFieldFilter(InputField* self, String* text, int32_t pos, char16_t ch)
{
    // The caller's filter replaces the built-in one; the two are not chained. Either may hand back
    // a different character, or 0 to refuse.
    if (self->m_OnValidateInput != nullptr)
        return kavrin::InvokeDelegate<char16_t>(&self->m_OnValidateInput->base, text, pos, ch);
    return InputField_Validate(self, text, pos, ch);
}
// The same while a value is rebuilt character by character: the caller's filter reads the value
// built so far as the field's text; the built-in one reads the units directly, so a long value
// costs no string per character.
char16_t InputFieldFilterBuilding(InputField* self, const std::u16string& built, char16_t ch)
{
    // The value is rebuilt from left to right, so the next character goes at the end of what has
    // been accepted so far.
    const int32_t pos = static_cast<int32_t>(built.size());
    if (self->m_OnValidateInput != nullptr)
    {
        self->m_Text = InputFieldString(built);
        return kavrin::InvokeDelegate<char16_t>(&self->m_OnValidateInput->base, self->m_Text, pos, ch);
    }
    return InputFieldValidateUnits(self, built, pos, ch);
}

void InputFieldSetCustomContentType(InputField* self)
{
    if (self->m_ContentType == InputFieldContentType::Custom)
        return;
    // Changing one detail by hand means the preset no longer describes the field. Switching to
    // Custom does run InputField_ApplyContentType, but that has no settings for Custom, so the
    // value just set by hand survives.
    InputField_set_contentType(self, InputFieldContentType::Custom);
}

void InputFieldSetCustomUnlessStandardOrAutocorrected(InputField* self)
{
    // Standard and Autocorrected do not fix the line type in InputField_ApplyContentType, so a new
    // line type does not contradict them. The other presets force a single line and have to give
    // way to Custom.
    if (self->m_ContentType == InputFieldContentType::Custom || self->m_ContentType == InputFieldContentType::Standard ||
        self->m_ContentType == InputFieldContentType::Autocorrected)
        return;
    InputField_set_contentType(self, InputFieldContentType::Custom);
}

void InputFieldApplyLineTypeOverflow(InputField* self)
{
    // With no text component there is nothing to set; InputField_set_textComponent applies the
    // overflow again when one is assigned.
    if (!InputFieldAlive(self->m_TextComponent))
        return;
    // Single-line fields get one overflow setting and both multi-line types the other, so this
    // must run after each change of m_LineType.
    const int32_t overflow = self->m_LineType == InputFieldLineType::SingleLine ? 1 : 0;
    InputFieldCall<void>(INPUTFIELD_MEMBER(ZolvaEngine_UI_Text, "set_horizontalOverflow", 1), self->m_TextComponent, overflow);
}

// The three callbacks the field keeps on its text component.
Events::ZolvaAction* InputFieldCallback(InputField* self, const char* method)
{
    // Makes a new delegate on each call, bound to this field and to a script method found by name.
    // Removal therefore passes other delegate objects than registration did and depends on
    // delegates comparing by target and method.
    return reinterpret_cast<Events::ZolvaAction*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, InputFieldObject(self), InputFieldMember(ZolvaEngine_UI_InputField, method, 0)));
}
void InputFieldAddCallbacks(InputField* self)
{
    // Text changes mark the graphic's vertices dirty, which comes back as a label update and a
    // caret rebuild; material changes renew the caret's material. The same three pairs must be
    // listed in InputFieldRemoveCallbacks, or a callback would outlive the link to the text
    // component.
    Graphic* g = InputFieldTextGraphic(self);
    Graphic_RegisterDirtyVerticesCallback(g, InputFieldCallback(self, "RequestCaretRebuild"));
    Graphic_RegisterDirtyVerticesCallback(g, InputFieldCallback(self, "UpdateLabel"));
    Graphic_RegisterDirtyMaterialCallback(g, InputFieldCallback(self, "RefreshCaretMaterial"));
}
void InputFieldRemoveCallbacks(InputField* self)
{
    Graphic* g = InputFieldTextGraphic(self);
    Graphic_UnregisterDirtyVerticesCallback(g, InputFieldCallback(self, "RequestCaretRebuild"));
    Graphic_UnregisterDirtyVerticesCallback(g, InputFieldCallback(self, "UpdateLabel"));
    Graphic_UnregisterDirtyMaterialCallback(g, InputFieldCallback(self, "RefreshCaretMaterial"));
}

// The common precondition for measuring, laying out or activating: a live text component that has
// a live font.
bool InputFieldHasFont(InputField* self) { return InputFieldAlive(self->m_TextComponent) && InputFieldAlive(Text_get_font(self->m_TextComponent)); }
}

// ---------------------------------------------------------------------------------------------
// content

void InputField_ctor(InputField* self)
{
    // Sets the defaults of a new field: a single line of standard content, without validation and
    // without a character limit.
    self->m_Keyboard = nullptr;
    self->m_TextComponent = nullptr;
    self->m_Placeholder = nullptr;
    self->m_ContentType = InputFieldContentType::Standard;
    self->m_InputType = InputFieldInputType::Standard;
    self->m_AsteriskChar = u'*';
    self->m_KeyboardType = 0;
    self->m_LineType = InputFieldLineType::SingleLine;
    self->m_HideMobileInput = false;
    self->m_CharacterValidation = InputFieldCharacterValidation::None;
    self->m_CharacterLimit = 0;
    // The two event objects are set up by hand here with the same steps as their registered
    // constructors near the end of the file.
    self->m_OnEndEdit = reinterpret_cast<InputFieldEndEditEvent*>(kavrin_object_new(ZolvaEngine_UI_InputField_EndEditEvent));
    self->m_OnEndEdit->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->m_OnEndEdit->base.base);
    self->m_OnValueChanged = reinterpret_cast<InputFieldValueChangedEvent*>(kavrin_object_new(ZolvaEngine_UI_InputField_ValueChangedEvent));
    self->m_OnValueChanged->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->m_OnValueChanged->base.base);
    self->m_OnValidateInput = nullptr;
    // Colour channels run from 0 to 1, so a byte value is divided by 255: 50 becomes about 0.196.
    self->m_CaretColor = Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
    self->m_CustomCaretColor = false;
    self->m_SelectionColor = Color{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
    self->m_Text = kavrin_string_empty();
    // Blinks per second, so one full cycle lasts 1 / 0.85, about 1.18 seconds.
    self->m_CaretBlinkRate = 0.85f;
    self->m_CaretWidth = 1;
    self->m_ReadOnly = false;
    // The value InputField_DeactivateInputField goes back to after a cancelled edit;
    // InputField_ActivateNow replaces it at the start of each edit.
    self->m_TextAtActivation = kavrin_string_empty();
    // The key event record is made on the first selected frame (OnUpdateSelected): a field that is
    // never edited in place owns no native event.
    self->m_KeyEvent = nullptr;
    Selectable_ctor(&self->base);
    InputFieldApplyLineTypeOverflow(self);
}

String* InputField_get_text(InputField* self) { return self->m_Text; }

// Cleans the assigned text, runs it through the filter or cuts it to the limit, stores it, passes
// it to an open keyboard, pulls the caret back into range, then notifies and redraws. Assigning
// the value already held does nothing, so a listener that writes the same text back causes no
// endless round.
void InputField_set_text(InputField* self, String* value)
{
    // Compared before a missing value becomes the empty string: assigning none always goes on.
    if (value != nullptr && self->m_Text != nullptr && kavrin_string_equal(value, self->m_Text))
        return;
    std::u16string cleaned;
    // A null value is read as empty text from here on.
    const std::u16string raw = InputFieldChars(value);
    cleaned.reserve(raw.size());
    const bool singleLine = self->m_LineType == InputFieldLineType::SingleLine;
    for (char16_t c : raw)
    {
        // A NUL would otherwise look like the filter's answer for "refused".
        if (c == kInputFieldStripped)
            continue;
        // A single-line field drops line feeds and tabs: "a", tab, "b" is stored as "ab".
        if (singleLine && (c == u'\n' || c == u'\t'))
            continue;
        cleaned.push_back(c);
    }
    const int32_t cleanedLength = static_cast<int32_t>(cleaned.size());
    if (InputFieldHasFilter(self))
    {
        self->m_Text = kavrin_string_empty();
        // Both ends are moved off 0 for any text that is not empty, because the number filter
        // accepts a minus wherever the anchor or focus is 0. With "1-2" in an integer field both
        // are 3, the minus at position 1 is refused and "12" remains.
        self->m_AnchorIndex = self->m_FocusIndex = cleanedLength;
        // The limit counts the units offered to the filter, not those it keeps. With a limit of 3,
        // an integer field given "a1b2" looks at "a", "1" and "b" and stores "1".
        const int32_t feed = self->m_CharacterLimit > 0 && self->m_CharacterLimit < cleanedLength ? self->m_CharacterLimit : cleanedLength;
        std::u16string built;
        built.reserve(static_cast<size_t>(feed));
        for (int32_t i = 0; i < feed; ++i)
        {
            // The result may differ from the unit passed in, as when the name filter changes case,
            // so it is the result that gets stored.
            const char16_t result = InputFieldFilterBuilding(self, built, cleaned[static_cast<size_t>(i)]);
            if (result != 0)
                built.push_back(result);
        }
        self->m_Text = InputFieldString(built);
    }
    else
    {
        // Kept as designed: an assigned value is cut only by the character limit, never by the
        // typing cap, which applies to typed characters alone.
        if (self->m_CharacterLimit > 0 && cleanedLength > self->m_CharacterLimit)
            cleaned.resize(static_cast<size_t>(self->m_CharacterLimit));
        self->m_Text = InputFieldString(cleaned);
    }
    // Keeps the keyboard's copy equal to m_Text; otherwise the next InputField_LateUpdate would
    // see a difference and read the keyboard's old text back in.
    if (self->m_Keyboard != nullptr)
        InputFieldKeyboard_setText(self->m_Keyboard, self->m_Text);
    const int32_t length = InputFieldLength(self->m_Text);
    // A shorter value can leave the ends of the selection past its end. An anchor out of range
    // takes the focus with it; a focus out of range is moved alone.
    if (self->m_AnchorIndex > length)
        self->m_AnchorIndex = self->m_FocusIndex = length;
    else if (self->m_FocusIndex > length)
        self->m_FocusIndex = length;
    // Listeners run after the value and the caret are settled. The label comes last, so it shows
    // whatever a listener may have assigned in turn.
    InputField_NotifyValueChanged(self);
    InputField_UpdateLabel(self);
}

Text* InputField_get_textComponent(InputField* self) { return self->m_TextComponent; }

void InputField_set_textComponent(InputField* self, Text* value)
{
    if (Object_op_Equality(reinterpret_cast<Object*>(self->m_TextComponent), reinterpret_cast<Object*>(value)))
        return;
    // The callbacks have to leave the old component before the assignment, because
    // InputFieldRemoveCallbacks finds the component through m_TextComponent.
    if (InputFieldAlive(self->m_TextComponent))
        InputFieldRemoveCallbacks(self);
    self->m_TextComponent = value;
    // The new component has not yet been told the field's line type.
    InputFieldApplyLineTypeOverflow(self);
    if (InputFieldAlive(self->m_TextComponent))
        InputFieldAddCallbacks(self);
}

Graphic* InputField_get_placeholder(InputField* self) { return self->m_Placeholder; }
// Whether the placeholder is visible is decided by the next InputField_UpdateLabel, not here.
void InputField_set_placeholder(InputField* self, Graphic* value) { SetPropertyUtility_SetEngineClass(self->m_Placeholder, value); }

InputFieldContentType InputField_get_contentType(InputField* self) { return self->m_ContentType; }
// A preset sets the input type, keyboard type and validation together, and for most presets the
// line type too. The early return keeps a repeated assignment from doing that work again.
void InputField_set_contentType(InputField* self, InputFieldContentType value)
{
    if (self->m_ContentType == value)
        return;
    self->m_ContentType = value;
    InputField_ApplyContentType(self);
}

InputFieldLineType InputField_get_lineType(InputField* self) { return self->m_LineType; }
void InputField_set_lineType(InputField* self, InputFieldLineType value)
{
    if (self->m_LineType == value)
        return;
    self->m_LineType = value;
    // The new line type is stored before this call; the switch to Custom leaves it alone.
    InputFieldSetCustomUnlessStandardOrAutocorrected(self);
    // Needed here as well: when the content type stays Standard, Autocorrected or Custom,
    // InputField_ApplyContentType does not run and would not pass the overflow on.
    InputFieldApplyLineTypeOverflow(self);
}

InputFieldInputType InputField_get_inputType(InputField* self) { return self->m_InputType; }
// As with the keyboard type and the validation below, a detail set by hand turns the content type
// into Custom.
void InputField_set_inputType(InputField* self, InputFieldInputType value)
{
    if (self->m_InputType == value)
        return;
    self->m_InputType = value;
    InputFieldSetCustomContentType(self);
}

int32_t InputField_get_keyboardType(InputField* self) { return self->m_KeyboardType; }
void InputField_set_keyboardType(InputField* self, int32_t value)
{
    if (self->m_KeyboardType == value)
        return;
    self->m_KeyboardType = value;
    InputFieldSetCustomContentType(self);
}

InputFieldCharacterValidation InputField_get_characterValidation(InputField* self) { return self->m_CharacterValidation; }
void InputField_set_characterValidation(InputField* self, InputFieldCharacterValidation value)
{
    if (self->m_CharacterValidation == value)
        return;
    self->m_CharacterValidation = value;
    InputFieldSetCustomContentType(self);
}

int32_t InputField_get_characterLimit(InputField* self) { return self->m_CharacterLimit; }
// 0 means no limit, since the checks in this file apply the limit when it is above 0. Negative
// input is stored as 0.
void InputField_set_characterLimit(InputField* self, int32_t value)
{
    // Kept as designed: lowering the limit does not shorten the value already held.
    if (value < 0)
        value = 0;
    if (self->m_CharacterLimit == value)
        return;
    self->m_CharacterLimit = value;
    InputField_UpdateLabel(self);
    // An open keyboard received the old limit when it was opened and has to be told of the new
    // one.
    if (self->m_Keyboard != nullptr)
        InputFieldKeyboard_setCharacterLimit(self->m_Keyboard, value);
}

char16_t InputField_get_asteriskChar(InputField* self) { return self->m_AsteriskChar; }
// The label is redrawn at once, as a password field shows this character in place of each unit.
void InputField_set_asteriskChar(InputField* self, char16_t value)
{
    if (self->m_AsteriskChar == value)
        return;
    self->m_AsteriskChar = value;
    InputField_UpdateLabel(self);
}

bool InputField_get_readOnly(InputField* self) { return self->m_ReadOnly; }
void InputField_set_readOnly(InputField* self, bool value) { self->m_ReadOnly = value; }
// True for both multi-line types. They differ in what the return key does: one ends the edit, the
// other inserts a line feed.
bool InputField_get_multiLine(InputField* self)
{
    return self->m_LineType == InputFieldLineType::MultiLineSubmit || self->m_LineType == InputFieldLineType::MultiLineNewline;
}
bool InputField_get_wasCanceled(InputField* self) { return self->m_Canceled; }

// On the three listed platform values the field's own setting counts; elsewhere the answer is
// true. InputField_UpdateCaretGeometry draws no caret when this is false.
bool InputField_get_shouldHideMobileInput(InputField* self)
{
    switch (InputFieldNative_platform())
    {
    case 8:
    case 11:
    case 31: return self->m_HideMobileInput;
    default: return true;
    }
}
void InputField_set_shouldHideMobileInput(InputField* self, bool value) { self->m_HideMobileInput = value; }

BaseInput* InputField_get_input(InputField*) { return InputFieldInput(); }

// The input module's source comes first, so a replaced input can supply its own composition text;
// the native call serves when there is no module.
String* InputField_get_compositionString(InputField*)
{
    BaseInput* input = InputFieldInput();
    return input != nullptr ? BaseInput_get_compositionString_Virtual(input) : InputFieldNative_compositionString();
}

InputFieldEndEditEvent* InputField_get_onEndEdit(InputField* self) { return self->m_OnEndEdit; }
// May be set to null: InputField_NotifyEndEdit and InputField_NotifyValueChanged then skip the
// call.
void InputField_set_onEndEdit(InputField* self, InputFieldEndEditEvent* value) { self->m_OnEndEdit = value; }
InputFieldValueChangedEvent* InputField_get_onValueChanged(InputField* self) { return self->m_OnValueChanged; }
void InputField_set_onValueChanged(InputField* self, InputFieldValueChangedEvent* value) { self->m_OnValueChanged = value; }
InputFieldInputValidator* InputField_get_onValidateInput(InputField* self) { return self->m_OnValidateInput; }
// Null brings the built-in validation back into use.
void InputField_set_onValidateInput(InputField* self, InputFieldInputValidator* value) { self->m_OnValidateInput = value; }

// The entry for callers that hold a script string; the work is done on plain units in
// InputFieldValidateUnits.
char16_t InputField_Validate(InputField* self, String* text, int32_t pos, char16_t ch) { return InputFieldValidateUnits(self, InputFieldChars(text), pos, ch); }

namespace
{
// Judges one character against the value it would join. The answer is the character itself, a
// changed one, or 0 to refuse it. Without a validation, or while the component is disabled,
// everything passes unchanged.
char16_t InputFieldValidateUnits(InputField* self, const std::u16string& value, int32_t pos, char16_t ch)
{
    if (self->m_CharacterValidation == InputFieldCharacterValidation::None || !Behaviour_get_enabled(&self->base.base.base.base))
        return ch;
    const int32_t length = static_cast<int32_t>(value.size());
    switch (self->m_CharacterValidation)
    {
    case InputFieldCharacterValidation::Integer:
    case InputFieldCharacterValidation::Decimal:
    {
        const int32_t anchor = InputFieldAnchor(self), focus = InputFieldFocus(self);
        // True when the selection begins at position 0 and so covers a leading minus. Typing
        // replaces the selection, so that minus will be gone.
        const bool minusSelected = (anchor == 0 && focus > 0) || (focus == 0 && anchor > 0);
        // Nothing may be put in front of a leading minus: with "-5" and the caret at 0, a "3"
        // would give "3-5". If the minus is selected, the input replaces it and is allowed.
        if (pos == 0 && length > 0 && value[0] == u'-' && !minusSelected)
            return 0;
        if (InputFieldIsDigit(ch))
            return ch;
        // One decimal point for the whole value, and it has to be a dot; the system's own decimal
        // sign is not consulted.
        if (ch == u'.' && self->m_CharacterValidation == InputFieldCharacterValidation::Decimal && value.find(u'.') == std::u16string::npos)
            return ch;
        // A minus is accepted at the very start, or when one end of the selection is there.
        if (ch == u'-' && (pos == 0 || anchor == 0 || focus == 0))
            return ch;
        return 0;
    }
    case InputFieldCharacterValidation::Alphanumeric:
        // Accented letters are refused here, since both tests are limited to ASCII; the name
        // filter below takes them.
        return InputFieldIsAsciiLetter(ch) || InputFieldIsDigit(ch) ? ch : 0;
    case InputFieldCharacterValidation::Name:
    {
        // At position 0 there is no character before, and the NUL then used equals neither a space
        // nor an apostrophe.
        const bool hasBefore = pos > 0 && pos <= length;
        const char16_t before = hasBefore ? value[static_cast<size_t>(pos - 1)] : u'\0';
        if (bcl::Char_IsLetter(ch))
        {
            // The first letter of the value and each letter after a space become upper case: "anna
            // smith" is stored as "Anna Smith".
            if (bcl::Char_IsLower(ch) && (pos == 0 || before == u' '))
                return bcl::Char_ToUpper(ch);
            // Inside a word upper case becomes lower case, so "ANNA" gives "Anna". After an
            // apostrophe the case is left as typed, which keeps the B of "O'Brien".
            if (bcl::Char_IsUpper(ch) && pos > 0 && before != u' ' && before != u'\'')
                return bcl::Char_ToLower(ch);
            return ch;
        }
        if (ch == u'\'' || ch == u' ')
        {
            // One apostrophe for the whole value.
            if (ch == u'\'' && value.find(u'\'') != std::u16string::npos)
                return 0;
            const bool at = pos >= 0 && pos < length;
            const char16_t here = at ? value[static_cast<size_t>(pos)] : u'\0';
            // Looks at both neighbours of the insertion point, so a space or apostrophe cannot end
            // up beside another one: after "Anna " a second space is refused.
            if ((hasBefore && (before == u' ' || before == u'\'')) || (at && (here == u' ' || here == u'\'')))
                return 0;
            return ch;
        }
        return 0;
    }
    case InputFieldCharacterValidation::EmailAddress:
    {
        if (InputFieldIsAsciiLetter(ch) || InputFieldIsDigit(ch))
            return ch;
        if (ch == u'@' && value.find(u'@') == std::u16string::npos)
            return ch;
        // The search is bounded by the string's length, so the terminating NUL of the constant is
        // not taken for an accepted character.
        if (std::char_traits<char16_t>::find(kInputFieldEmailSpecials, std::char_traits<char16_t>::length(kInputFieldEmailSpecials), ch) != nullptr)
            return ch;
        if (ch == u'.')
        {
            // An empty value has no neighbours. The early return is also needed by the clamp
            // below, which would give index -1 for a length of 0.
            if (length == 0)
                return ch;
            // Keeps both reads inside the value. For a dot typed after "ab." the position is 3 and
            // both reads land on index 2, itself a dot, so the new one is refused.
            auto clampIndex = [length](int32_t i) { return i < 0 ? 0 : (i > length - 1 ? length - 1 : i); };
            const char16_t a = value[static_cast<size_t>(clampIndex(pos))];
            const char16_t b = value[static_cast<size_t>(clampIndex(pos + 1))];
            return a != u'.' && b != u'.' ? ch : 0;
        }
        return 0;
    }
    default: return 0;
    }
}
}

// Tells whether keys are handled by this field or text comes from an on-screen keyboard. The test
// override wins over the platform.
bool InputField_EditsInPlace()
{
    if (g_InputFieldEditsInPlaceOverride >= 0)
        return g_InputFieldEditsInPlaceOverride != 0;
    return !InputFieldKeyboardSupported();
}

// The way pasted text comes in. It is fed one unit at a time through the virtual character Append,
// so validation, limits and script overrides apply as they do to typing.
void InputField_AppendString(InputField* self, String* input)
{
    if (self->m_ReadOnly || !InputField_EditsInPlace())
        return;
    const std::u16string chars = InputFieldChars(input);
    // Of the control characters below the space, tab, line feed and carriage return pass; the rest
    // are dropped.
    for (char16_t c : chars)
        if (c >= u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            InputField_AppendChar_Virtual(self, c);
}

void InputField_AppendChar(InputField* self, char16_t input)
{
    // The typing cap is compared with the length before the insertion, and read-only fields or
    // fields fed by an on-screen keyboard take no typed characters at all.
    if (self->m_ReadOnly || InputFieldLength(self->m_Text) > kInputFieldTypingLimit || !InputField_EditsInPlace())
        return;
    const int32_t anchor = InputFieldAnchor(self), focus = InputFieldFocus(self);
    // The lower end of the selection, where the character will stand once the selected text is
    // gone. With anchor 5 and focus 2 that is 2.
    const int32_t insertionPoint = focus < anchor ? focus : anchor;
    if (InputFieldHasFilter(self))
        input = InputFieldFilter(self, self->m_Text, insertionPoint, input);
    if (input == 0)
        return;
    InputField_Insert(self, input);
}

// Goes through the script method and not straight to the native function, so a derived class that
// overrides Append is called.
void InputField_AppendString_Virtual(InputField* self, String* input)
{
    static kavrin::Method* slot = InputFieldMember(ZolvaEngine_UI_InputField, "Append", 1);
    // The two overloads share a name and a parameter count; the string one is registered first.
    InputFieldCall<void>(slot, self, input);
}

void InputField_AppendChar_Virtual(InputField* self, char16_t input)
{
    // Walks the class's methods and takes the second one named "Append". This depends on the
    // registration order at the end of the file, string first and character second; swapping the
    // two would send characters to the string version.
    static kavrin::Method* slot = []() {
        void* iterator = nullptr;
        kavrin::Method* found = nullptr;
        int seen = 0;
        while (kavrin::Method* method = kavrin_class_get_methods(ZolvaEngine_UI_InputField, &iterator))
            if (std::strcmp(kavrin_method_get_name(method), "Append") == 0 && ++seen == 2)
                found = method;
        if (found == nullptr)
            kavrin_raise_missing_method("Append");
        return found;
    }();
    InputFieldCall<void>(slot, self, input);
}

// Puts one accepted character in place of the selection and notifies listeners. It does not redraw
// the label: the loops that read key events do so once for a whole batch.
void InputField_Insert(InputField* self, char16_t c)
{
    if (self->m_ReadOnly)
        return;
    // Done before the limit is tested, so typing over a selection works in a full field: with a
    // limit of 5 and two units of "hello" selected, three remain and there is room.
    InputField_DeleteSelection(self);
    if (self->m_CharacterLimit > 0 && InputFieldLength(self->m_Text) >= self->m_CharacterLimit)
        return;
    std::u16string value = InputFieldChars(self->m_Text);
    // The stored index is used here, without the composition length, because it has to be a
    // position in m_Text itself.
    const size_t at = static_cast<size_t>(self->m_AnchorIndex < 0 ? 0 : (self->m_AnchorIndex > static_cast<int32_t>(value.size()) ? value.size() : self->m_AnchorIndex));
    value.insert(at, 1, c);
    self->m_Text = InputFieldString(value);
    // The caret moves after the new text is stored. At the end of "abc" it goes from 3 to 4;
    // clamped against the old text it would stay at 3.
    const int32_t next = InputFieldAnchor(self) + 1;
    InputFieldSetAnchor(self, next);
    InputFieldSetFocus(self, next);
    InputField_NotifyValueChanged(self);
}

// Cuts the selected units and brings both ends together at the lower one. It neither notifies nor
// redraws, which is left to the callers. In "hello" with anchor 1 and focus 4, "h" and "o" are
// joined to "ho" and the caret stands at 1.
void InputField_DeleteSelection(InputField* self)
{
    const int32_t a = InputFieldAnchor(self), f = InputFieldFocus(self);
    if (self->m_ReadOnly || a == f)
        return;
    std::u16string value = InputFieldChars(self->m_Text);
    const int32_t length = static_cast<int32_t>(value.size());
    // The indices may include composed text that is not in the value, so they are limited before
    // the value is cut.
    auto clamp = [length](int32_t i) { return static_cast<size_t>(i < 0 ? 0 : (i > length ? length : i)); };
    if (a < f)
    {
        value = value.substr(0, clamp(a)) + value.substr(clamp(f));
        self->m_Text = InputFieldString(value);
        // The anchor is already at the lower end, so the focus alone has to follow; in the other
        // branch it is the reverse.
        InputFieldSetFocus(self, a);
    }
    else
    {
        value = value.substr(0, clamp(f)) + value.substr(clamp(a));
        self->m_Text = InputFieldString(value);
        InputFieldSetAnchor(self, f);
    }
}

// Deletes the selection, or else the one unit before the caret. With the caret at the start
// nothing changes and no listener is called.
void InputField_Backspace(InputField* self)
{
    if (self->m_ReadOnly)
        return;
    if (InputField_get_hasSelection(self))
        InputField_DeleteSelection(self);
    else
    {
        const int32_t anchor = InputFieldAnchor(self);
        if (anchor <= 0)
            return;
        std::u16string value = InputFieldChars(self->m_Text);
        if (anchor - 1 < static_cast<int32_t>(value.size()))
            value.erase(static_cast<size_t>(anchor - 1), 1);
        self->m_Text = InputFieldString(value);
        // Both ends move back with the removed unit; moving one alone would create a selection.
        InputFieldSetAnchor(self, anchor - 1);
        InputFieldSetFocus(self, anchor - 1);
    }
    InputField_NotifyValueChanged(self);
    InputField_UpdateLabel(self);
}

// Deletes the selection, or else the unit after the caret, which then stays where it is. At the
// end of the text it returns without notifying.
void InputField_DeleteForward(InputField* self)
{
    if (self->m_ReadOnly)
        return;
    if (InputField_get_hasSelection(self))
        InputField_DeleteSelection(self);
    else
    {
        const int32_t anchor = InputFieldAnchor(self);
        std::u16string value = InputFieldChars(self->m_Text);
        if (anchor < 0 || anchor >= static_cast<int32_t>(value.size()))
            return;
        value.erase(static_cast<size_t>(anchor), 1);
        self->m_Text = InputFieldString(value);
    }
    InputField_NotifyValueChanged(self);
    InputField_UpdateLabel(self);
}

// Turns the value into what the text component shows: inserts composed text, masks passwords, lays
// out the whole result, picks the part that fits around the caret and assigns that part.
void InputField_UpdateLabel(InputField* self)
{
    // Assigning the text below can mark the component's vertices dirty, and this function is
    // registered as a callback for that. The flag stops it from entering itself.
    if (!InputFieldHasFont(self) || self->m_UpdatingLabel)
        return;
    self->m_UpdatingLabel = true;
    // Clears the flag on every way out, including an exception from a script call; a flag left set
    // would freeze the label for good.
    struct Guard
    {
        InputField* field;
        ~Guard() { field->m_UpdatingLabel = false; }
    } guard{self};

    const std::u16string value = InputFieldChars(self->m_Text);
    const std::u16string composition = InputFieldChars(InputField_get_compositionString(self));
    std::u16string full = value;
    // Composed text is spliced in at the caret for display; m_Text stays untouched until the
    // characters arrive as input.
    if (!composition.empty())
    {
        const size_t at = static_cast<size_t>(self->m_AnchorIndex < 0 ? 0 : (self->m_AnchorIndex > static_cast<int32_t>(value.size()) ? value.size() : self->m_AnchorIndex));
        full = value.substr(0, at) + composition + value.substr(at);
    }
    // One mask character for each unit keeps the length the same, so caret and window indices hold
    // for masked text too.
    std::u16string shown = self->m_InputType == InputFieldInputType::Password ? std::u16string(full.size(), self->m_AsteriskChar) : full;
    // The placeholder is visible when there is neither a value nor composed text.
    if (InputFieldAlive(self->m_Placeholder))
        Behaviour_set_enabled(&self->m_Placeholder->base.base.base, full.empty());
    // Without focus there is no caret to follow, so the window goes back to the whole value.
    if (!self->m_Focused)
    {
        self->m_DrawStart = 0;
        self->m_DrawEnd = static_cast<int32_t>(value.size());
    }
    if (!full.empty())
    {
        const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(InputFieldTextGraphic(self)));
        TextGenerationSettings settings = Text_GetGenerationSettings(self->m_TextComponent, Vector2{rect.m_Width, rect.m_Height});
        // The generator must lay out characters beyond the visible rectangle too, or there would
        // be no positions to scroll to.
        settings.generateOutOfBounds = true;
        InputFieldCall<bool>(INPUTFIELD_MEMBER(ZolvaEngine_TextGenerator, "PopulateWithErrors", 3), InputFieldGenerator(self),
                             InputFieldString(shown), settings, Component_get_gameObject(InputFieldComponent(self)));
        // Needs the layout made just above, because it reads line and character positions from the
        // same generator. The focus index includes composed text, as the laid-out string does.
        InputField_FitDrawRangeToCaret(self, InputFieldFocus(self));
        const int32_t start = self->m_DrawStart < 0 ? 0 : self->m_DrawStart;
        const int32_t end = self->m_DrawEnd < static_cast<int32_t>(shown.size()) ? self->m_DrawEnd : static_cast<int32_t>(shown.size());
        // Cuts out the window. With m_DrawStart 3 and m_DrawEnd 8 in a value of ten units, the
        // five units 3 to 7 are shown.
        shown = start < end ? shown.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)) : std::u16string();
        // Starts the blink cycle again, so the caret is visible right after an edit or a move.
        InputField_RestartCaretBlink(self);
    }
    Text_Virtual_set_text(self->m_TextComponent, InputFieldString(shown));
    // The caret's place depends on the window and the text just assigned, so it is rebuilt after
    // them.
    InputField_RequestCaretRebuild(self);
}

void InputField_ForceLabelUpdate(InputField* self) { InputField_UpdateLabel(self); }

// Passes the current m_Text to the listeners and does not redraw by itself.
// InputField_NotifyValueChangedAndRefresh does both.
void InputField_NotifyValueChanged(InputField* self)
{
    UISelectableAddMarker("InputField.value", reinterpret_cast<Object*>(self));
    if (self->m_OnValueChanged != nullptr)
        Events::ZolvaEvent1_Invoke<kavrin::Object*>(&self->m_OnValueChanged->base, &self->m_Text->header);
}

void InputField_NotifyEndEdit(InputField* self)
{
    UISelectableAddMarker("InputField.onEndEdit", reinterpret_cast<Object*>(self));
    if (self->m_OnEndEdit != nullptr)
        Events::ZolvaEvent1_Invoke<kavrin::Object*>(&self->m_OnEndEdit->base, &self->m_Text->header);
}

void InputField_NotifyValueChangedAndRefresh(InputField* self)
{
    InputField_NotifyValueChanged(self);
    InputField_UpdateLabel(self);
}

// Writes a preset's settings straight into the fields, not through the setters, as those would
// turn the content type into Custom.
void InputField_ApplyContentType(InputField* self)
{
    using CT = InputFieldContentType;
    using CV = InputFieldCharacterValidation;
    auto set = [self](InputFieldLineType* line, InputFieldInputType input, int32_t keyboard, CV validation) {
        // Null means the preset leaves the line type as it is, so Standard and Autocorrected
        // fields may be multi-line.
        if (line != nullptr)
            self->m_LineType = *line;
        self->m_InputType = input;
        self->m_KeyboardType = keyboard;
        self->m_CharacterValidation = validation;
    };
    InputFieldLineType single = InputFieldLineType::SingleLine;
    switch (self->m_ContentType)
    {
    case CT::Standard: set(nullptr, InputFieldInputType::Standard, 0, CV::None); break;
    case CT::Autocorrected: set(nullptr, InputFieldInputType::AutoCorrect, 0, CV::None); break;
    case CT::IntegerNumber: set(&single, InputFieldInputType::Standard, 4, CV::Integer); break;
    case CT::DecimalNumber: set(&single, InputFieldInputType::Standard, 2, CV::Decimal); break;
    case CT::Alphanumeric: set(&single, InputFieldInputType::Standard, 1, CV::Alphanumeric); break;
    case CT::Name: set(&single, InputFieldInputType::Standard, 6, CV::Name); break;
    case CT::EmailAddress: set(&single, InputFieldInputType::Standard, 7, CV::EmailAddress); break;
    case CT::Password: set(&single, InputFieldInputType::Password, 0, CV::None); break;
    // Combines masked display with the integer filter.
    case CT::Pin: set(&single, InputFieldInputType::Password, 4, CV::Integer); break;
    // Custom has no preset and keeps the settings already there.
    default: break;
    }
    // The line type may just have been forced to a single line.
    InputFieldApplyLineTypeOverflow(self);
}

// Switches to Custom unless the current content type is in the list. A null list is treated like
// an empty one.
void InputField_SetCustomUnlessContentTypeIn(InputField* self, kavrin::ArrayOf<InputFieldContentType>* allowed)
{
    if (self->m_ContentType == InputFieldContentType::Custom)
        return;
    if (allowed != nullptr)
        for (uint32_t i = 0; i < kavrin_array_length(reinterpret_cast<kavrin::Array*>(allowed)); ++i)
            if ((*allowed)[i] == self->m_ContentType)
                return;
    InputField_set_contentType(self, InputFieldContentType::Custom);
}
void InputField_SetCustomContentType(InputField* self) { InputFieldSetCustomContentType(self); }
void InputField_ApplyLineTypeOverflow(InputField* self) { InputFieldApplyLineTypeOverflow(self); }

// Nothing is prepared in advance; the preferred sizes below are measured when they are asked for.
void InputField_CalculateLayoutInputHorizontal(InputField*) {}
void InputField_CalculateLayoutInputVertical(InputField*) {}
float InputField_get_minWidth(InputField*) { return 0.0f; }
float InputField_get_flexibleWidth(InputField*) { return -1.0f; }
float InputField_get_minHeight(InputField*) { return 0.0f; }
float InputField_get_flexibleHeight(InputField*) { return -1.0f; }
int32_t InputField_get_layoutPriority(InputField*) { return 1; }

// Measures the whole stored value, not the visible part, with the generator the text component
// keeps for layout, so the one used for display is not disturbed. Generator units are turned into
// local units by dividing by the pixels per unit.
float InputField_get_preferredWidth(InputField* self)
{
    if (!InputFieldHasFont(self))
        return 0.0f;
    const TextGenerationSettings settings = Text_GetGenerationSettings(self->m_TextComponent, Vector2{0.0f, 0.0f});
    return InputFieldCall<float>(INPUTFIELD_MEMBER(ZolvaEngine_TextGenerator, "GetPreferredWidth", 2),
                                 Text_get_cachedTextGeneratorForLayout(self->m_TextComponent), self->m_Text, settings) /
           Text_get_pixelsPerUnit(self->m_TextComponent);
}

float InputField_get_preferredHeight(InputField* self)
{
    if (!InputFieldHasFont(self))
        return 0.0f;
    const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(InputFieldTextGraphic(self)));
    // The height depends on where lines wrap, so the present width is given and the height left at
    // 0. The preferred width above passes 0 for both.
    const TextGenerationSettings settings = Text_GetGenerationSettings(self->m_TextComponent, Vector2{rect.m_Width, 0.0f});
    return InputFieldCall<float>(INPUTFIELD_MEMBER(ZolvaEngine_TextGenerator, "GetPreferredHeight", 2),
                                 Text_get_cachedTextGeneratorForLayout(self->m_TextComponent), self->m_Text, settings) /
           Text_get_pixelsPerUnit(self->m_TextComponent);
}
}
}

// ---------------------------------------------------------------------------------------------
// caret, selection and the display window

namespace ZolvaEngine
{
namespace UI
{
namespace
{
KAVRIN_EXTERN(InputFieldNative_screenHeight, "ZolvaEngine.Screen::get_height()", int32_t());
KAVRIN_EXTERN(InputFieldNative_canvasRenderMode, "ZolvaEngine.Canvas::get_renderMode()", int32_t(Canvas*));
KAVRIN_EXTERN(InputFieldNative_canvasWorldCamera, "ZolvaEngine.Canvas::get_worldCamera()", Camera*(Canvas*));
KAVRIN_EXTERN(InputFieldNative_canvasTargetDisplay, "ZolvaEngine.Canvas::get_targetDisplay()", int32_t(Canvas*));
KAVRIN_EXTERN(InputFieldNative_displayRenderingExt, "ZolvaEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
              void(intptr_t, int32_t&, int32_t&));

constexpr int32_t kInputFieldOverlayCanvas = 0;

// The height of the screen the text's canvas shows on: the main screen's, or the rendering
// height of the canvas's target display when it names another existing display.
float InputFieldCanvasScreenHeight(InputField* self)
{
    float height = static_cast<float>(InputFieldNative_screenHeight());
    Canvas* canvas = InputFieldAlive(self->m_TextComponent) ? Graphic_get_canvas(InputFieldTextGraphic(self)) : nullptr;
    if (!InputFieldAlive(canvas))
        return height;
    const int32_t index = InputFieldNative_canvasTargetDisplay(canvas);
    kavrin::ArrayOf<Display*>* displays = Display_Statics()->displays;
    // Index 0 is the main screen, whose height was already taken. Another index must lie inside
    // the table and have an entry, or the main screen's height is kept.
    if (index > 0 && displays != nullptr && static_cast<uint32_t>(index) < displays->length && (*displays)[index] != nullptr)
    {
        int32_t width = 0, renderingHeight = 0;
        InputFieldNative_displayRenderingExt((*displays)[index]->nativeDisplay, width, renderingHeight);
        height = static_cast<float>(renderingHeight);
    }
    return height;
}

// A vertex with the engine's default values, read from a static field found by name. If there is
// no such field the vertex is all zero.
UIVertex InputFieldSimpleVert()
{
    static kavrin::Field* field = kavrin_class_get_field_from_name(ZolvaEngine_UIVertex, "simpleVert");
    UIVertex vertex{};
    if (field != nullptr)
        kavrin_field_static_get_value(field, &vertex);
    vertex.uv0 = Vector2{0.0f, 0.0f};
    return vertex;
}

bool InputFieldIsSeparator(char16_t c)
{
    for (char16_t s : kInputFieldWordSeparators)
        if (s == c)
            return true;
    return false;
}

int32_t InputFieldLineEnd(TextGenerator* g, int32_t line)
{
    if (line < 0)
        line = 0;
    if (line + 1 < InputFieldLineCount(g))
        return InputFieldLineAt(g, line + 1).startCharIdx - 1;
    return InputFieldCharCount(g) - 1;
}

int32_t InputFieldLineStart(TextGenerator* g, int32_t line)
{
    const int32_t count = InputFieldLineCount(g);
    // A line number past the end means the last line, a negative one the first.
    if (line > count - 1)
        line = count - 1;
    if (line < 0)
        line = 0;
    return InputFieldLineAt(g, line).startCharIdx;
}

int32_t InputFieldLineOf(int32_t index, TextGenerator* g)
{
    const int32_t count = InputFieldLineCount(g);
    for (int32_t i = 0; i < count - 1; ++i)
        if (InputFieldLineAt(g, i + 1).startCharIdx > index)
            return i;
    return count - 1 < 0 ? 0 : count - 1;
}

float InputFieldLineBottom(TextGenerator* g, int32_t line)
{
    const UILineInfo info = InputFieldLineAt(g, line);
    float bottom = info.topY - static_cast<float>(info.height);
    // Heights grow upwards, so adding the leading raises the bottom edge: below the last line no
    // gap has to fit.
    if (line == InputFieldLineCount(g) - 1)
        bottom += info.leading;
    return bottom;
}

// Keeps the column by its horizontal position, not by counting characters: the result is the first
// character of the line above that starts at or to the right of the current one.
int32_t InputFieldIndexOnLineAbove(InputField* self, int32_t index, bool goToFirstChar)
{
    TextGenerator* g = InputFieldGenerator(self);
    if (index >= InputFieldCharCount(g))
        return 0;
    const int32_t line = InputFieldLineOf(index, g);
    // On the first line the caret jumps to the start of the text or stays, as the flag asks.
    if (line <= 0)
        return goToFirstChar ? 0 : index;
    const float x = InputFieldCharAt(g, index).cursorPos.x;
    const int32_t end = InputFieldLineAt(g, line).startCharIdx - 1;
    for (int32_t i = InputFieldLineAt(g, line - 1).startCharIdx; i < end; ++i)
        if (InputFieldCharAt(g, i).cursorPos.x >= x)
            return i;
    // The line above is too short to reach the column, so the caret goes to its end.
    return end;
}

int32_t InputFieldIndexOnLineBelow(InputField* self, int32_t index, bool goToLastChar)
{
    TextGenerator* g = InputFieldGenerator(self);
    const int32_t length = InputFieldLength(self->m_Text);
    // From the end of the laid-out text there is no way further down, so the result is the end of
    // the value.
    if (index >= InputFieldCharCount(g) - 1)
        return length;
    const int32_t line = InputFieldLineOf(index, g);
    if (line + 1 >= InputFieldLineCount(g))
        return goToLastChar ? length : index;
    const float x = InputFieldCharAt(g, index).cursorPos.x;
    const int32_t end = InputFieldLineEnd(g, line + 1);
    for (int32_t i = InputFieldLineAt(g, line + 1).startCharIdx; i < end; ++i)
        if (InputFieldCharAt(g, i).cursorPos.x >= x)
            return i;
    // The line below is shorter than the column; its end is the nearest place.
    return end;
}

// Runs as a coroutine while the field has focus. The caret is shown during the first half of each
// cycle, measured from m_BlinkStartTime: at 0.85 blinks a second, about 0.59 seconds on and as
// long off.
kavrin::IEnumerator* InputFieldBlinkCaret(InputField* self)
{
    self->m_CaretShown = true;
    co_yield nullptr;
    // The rate is read anew in each round, so a change takes effect in a running coroutine and a
    // rate of 0 ends it.
    while (self->m_Focused && self->m_CaretBlinkRate > 0.0f)
    {
        const float period = 1.0f / self->m_CaretBlinkRate;
        const bool shown = std::fmod(InputFieldNative_unscaledTime() - self->m_BlinkStartTime, period) < period * 0.5f;
        if (shown != self->m_CaretShown)
        {
            self->m_CaretShown = shown;
            // The selection rectangles do not depend on m_CaretShown, so while there is a
            // selection a rebuild would change nothing.
            if (!InputField_get_hasSelection(self))
                InputField_RequestCaretRebuild(self);
        }
        co_yield nullptr;
    }
    // Lets InputFieldStartCaretBlinkIfNeeded start a new coroutine later; it starts none while
    // this is set.
    self->m_BlinkRoutine = nullptr;
}

void InputFieldStartCaretBlinkIfNeeded(InputField* self)
{
    if (!self->m_Focused)
        return;
    // A rate of 0 or below means a caret that stays visible without a coroutine.
    if (self->m_CaretBlinkRate > 0.0f)
    {
        if (self->m_BlinkRoutine == nullptr)
            self->m_BlinkRoutine = MonoBehaviour_StartCoroutine(InputFieldBehaviour(self), InputFieldBlinkCaret(self));
    }
    else
        self->m_CaretShown = true;
}

// Lays the caret object exactly over the text. The two share a parent, so equal local values put
// them in the same place.
void InputFieldSyncCaretRect(InputField* self)
{
    if (!InputFieldAlive(self->m_TextComponent) || !InputFieldAlive(self->m_CaretRect))
        return;
    RectTransform* text = Graphic_get_rectTransform(InputFieldTextGraphic(self));
    RectTransform* caret = self->m_CaretRect;
    auto* tt = reinterpret_cast<Transform*>(text);
    auto* ct = reinterpret_cast<Transform*>(caret);
    const Vector3 p = Transform_get_localPosition(tt), cp = Transform_get_localPosition(ct);
    const Quaternion r = Transform_get_localRotation(tt), cr = Transform_get_localRotation(ct);
    const Vector3 s = Transform_get_localScale(tt), cs = Transform_get_localScale(ct);
    auto same2 = [](Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; };
    // Compared before writing, so a call that finds nothing changed does not touch the caret's
    // transform; while an on-screen keyboard is in use this runs on each late update.
    const bool same = p.x == cp.x && p.y == cp.y && p.z == cp.z && r.x == cr.x && r.y == cr.y && r.z == cr.z && r.w == cr.w && s.x == cs.x &&
                      s.y == cs.y && s.z == cs.z && same2(RectTransform_get_anchorMin(text), RectTransform_get_anchorMin(caret)) &&
                      same2(RectTransform_get_anchorMax(text), RectTransform_get_anchorMax(caret)) &&
                      same2(RectTransform_get_anchoredPosition(text), RectTransform_get_anchoredPosition(caret)) &&
                      same2(RectTransform_get_sizeDelta(text), RectTransform_get_sizeDelta(caret)) &&
                      same2(RectTransform_get_pivot(text), RectTransform_get_pivot(caret));
    if (same)
        return;
    Transform_set_localPosition(ct, p);
    Transform_set_localRotation(ct, r);
    Transform_set_localScale(ct, s);
    RectTransform_set_anchorMin(caret, RectTransform_get_anchorMin(text));
    RectTransform_set_anchorMax(caret, RectTransform_get_anchorMax(text));
    RectTransform_set_anchoredPosition(caret, RectTransform_get_anchoredPosition(text));
    RectTransform_set_sizeDelta(caret, RectTransform_get_sizeDelta(text));
    RectTransform_set_pivot(caret, RectTransform_get_pivot(text));
}

// The material is passed through the text component's own GetModifiedMaterial, so masking that
// applies to the text applies to the caret as well. The plain white texture lets the vertex
// colours show unchanged.
void InputFieldSetCaretMaterial(InputField* self)
{
    Material* material = InputFieldCall<Material*>(INPUTFIELD_MEMBER(ZolvaEngine_UI_MaskableGraphic, "GetModifiedMaterial", 1), self->m_TextComponent,
                                                   Graphic_get_defaultGraphicMaterial());
    // The (material, texture) overload: its (material, index) sibling has the same name and count.
    static kavrin::Method* setMaterial = []() {
        void* iterator = nullptr;
        // The name and count match two methods, so the name of the second parameter decides.
        while (kavrin::Method* method = kavrin_class_get_methods(ZolvaEngine_CanvasRenderer, &iterator))
            if (std::strcmp(kavrin_method_get_name(method), "SetMaterial") == 0 && kavrin_method_get_param_count(method) == 2 &&
                std::strcmp(kavrin_method_get_param_name(method, 1), "texture") == 0)
                return method;
        kavrin_raise_missing_method("SetMaterial");
    }();
    InputFieldCall<void>(setMaterial, self->m_CaretRenderer, material,
                         reinterpret_cast<Texture*>(InputFieldCallStatic<Texture2D*>(INPUTFIELD_MEMBER(ZolvaEngine_Texture2D, "get_whiteTexture", 0))));
}
}

// The caret is the focus end of the selection, the end that moves while shift is held.
int32_t InputField_get_caretPosition(InputField* self) { return InputFieldFocus(self); }
// Moves both ends, so any selection is dropped.
void InputField_set_caretPosition(InputField* self, int32_t value)
{
    InputField_set_selectionAnchorPosition(self, value);
    InputField_set_selectionFocusPosition(self, value);
}
int32_t InputField_get_selectionAnchorPosition(InputField* self) { return InputFieldAnchor(self); }
void InputField_set_selectionAnchorPosition(InputField* self, int32_t value)
{
    // Ignored while text is being composed: the composed text is displayed at the stored index and
    // would move with it.
    if (InputFieldCompositionLength(self) != 0)
        return;
    InputFieldSetAnchor(self, value);
}
int32_t InputField_get_selectionFocusPosition(InputField* self) { return InputFieldFocus(self); }
void InputField_set_selectionFocusPosition(InputField* self, int32_t value)
{
    if (InputFieldCompositionLength(self) != 0)
        return;
    InputFieldSetFocus(self, value);
}
bool InputField_get_hasSelection(InputField* self) { return InputFieldAnchor(self) != InputFieldFocus(self); }

float InputField_get_caretBlinkRate(InputField* self) { return self->m_CaretBlinkRate; }
void InputField_set_caretBlinkRate(InputField* self, float value)
{
    if (self->m_CaretBlinkRate == value)
        return;
    self->m_CaretBlinkRate = value;
    // Starts the blinking when the rate goes up from 0, and makes the caret visible when it drops
    // to 0.
    if (self->m_Focused)
        InputFieldStartCaretBlinkIfNeeded(self);
}
int32_t InputField_get_caretWidth(InputField* self) { return self->m_CaretWidth; }
void InputField_set_caretWidth(InputField* self, int32_t value)
{
    if (self->m_CaretWidth == value)
        return;
    self->m_CaretWidth = value;
    InputField_RequestCaretRebuild(self);
}
Color InputField_get_caretColor(InputField* self)
{
    // The caret takes the text's colour unless a custom one is switched on. Without a text
    // component there is no colour to follow and the stored one is used.
    if (self->m_CustomCaretColor || !InputFieldAlive(self->m_TextComponent))
        return self->m_CaretColor;
    return Graphic_get_color(InputFieldTextGraphic(self));
}
void InputField_set_caretColor(InputField* self, Color value)
{
    // The colour is stored even while custom colours are off; it shows once
    // InputField_set_customCaretColor turns them on.
    if (SetPropertyUtility_SetColor(self->m_CaretColor, value))
        InputField_RequestCaretRebuild(self);
}
bool InputField_get_customCaretColor(InputField* self) { return self->m_CustomCaretColor; }
void InputField_set_customCaretColor(InputField* self, bool value)
{
    if (self->m_CustomCaretColor == value)
        return;
    self->m_CustomCaretColor = value;
    InputField_RequestCaretRebuild(self);
}
Color InputField_get_selectionColor(InputField* self) { return self->m_SelectionColor; }
void InputField_set_selectionColor(InputField* self, Color value)
{
    if (SetPropertyUtility_SetColor(self->m_SelectionColor, value))
        InputField_RequestCaretRebuild(self);
}

// The focus goes to the start and the anchor to the end. As the window follows the focus, a long
// value shows its beginning. Redrawing is left to the caller.
void InputField_SelectAll(InputField* self)
{
    InputFieldSetAnchor(self, InputFieldLength(self->m_Text));
    InputFieldSetFocus(self, 0);
}

void InputField_MoveTextEnd(InputField* self, bool shift)
{
    const int32_t length = InputFieldLength(self->m_Text);
    // With shift the anchor stays and the selection grows to the end of the text; without it both
    // ends move.
    if (shift)
        InputFieldSetFocus(self, length);
    else
    {
        InputFieldSetAnchor(self, length);
        InputFieldSetFocus(self, InputFieldAnchor(self));
    }
    // Brings the end of the text into the window, which may lie somewhere else.
    InputField_UpdateLabel(self);
}

// The mirror of InputField_MoveTextEnd, towards index 0.
void InputField_MoveTextStart(InputField* self, bool shift)
{
    if (shift)
        InputFieldSetFocus(self, 0);
    else
    {
        InputFieldSetAnchor(self, 0);
        InputFieldSetFocus(self, InputFieldAnchor(self));
    }
    InputField_UpdateLabel(self);
}

void InputField_MoveLeft(InputField* self, bool shift, bool ctrl)
{
    // Without shift the first press just drops the selection and puts the caret at its left end:
    // with anchor 2 and focus 5 both become 2, not 4.
    if (InputField_get_hasSelection(self) && !shift)
    {
        const int32_t left = InputFieldAnchor(self) < InputFieldFocus(self) ? InputFieldAnchor(self) : InputFieldFocus(self);
        InputFieldSetAnchor(self, left);
        InputFieldSetFocus(self, left);
        return;
    }
    // May be -1 at the start of the text; the setters clamp it to 0.
    const int32_t target = ctrl ? InputField_PreviousWordStart(self) : InputFieldFocus(self) - 1;
    // With shift the anchor stays behind, and that is what makes or extends a selection.
    if (!shift)
        InputFieldSetAnchor(self, target);
    InputFieldSetFocus(self, target);
}

void InputField_MoveRight(InputField* self, bool shift, bool ctrl)
{
    // The counterpart of InputField_MoveLeft: a selection collapses to its right end without a
    // further step.
    if (InputField_get_hasSelection(self) && !shift)
    {
        const int32_t right = InputFieldAnchor(self) > InputFieldFocus(self) ? InputFieldAnchor(self) : InputFieldFocus(self);
        InputFieldSetAnchor(self, right);
        InputFieldSetFocus(self, right);
        return;
    }
    // One past the end is brought back by the clamp in the setters.
    const int32_t target = ctrl ? InputField_NextWordStart(self) : InputFieldFocus(self) + 1;
    if (!shift)
        InputFieldSetAnchor(self, target);
    InputFieldSetFocus(self, target);
}

void InputField_MoveUp(InputField* self, bool shift, bool goToFirstChar)
{
    // Unlike the sideways moves this does not stop after collapsing: the caret then goes up from
    // the left end of the former selection.
    if (InputField_get_hasSelection(self) && !shift)
    {
        const int32_t left = InputFieldAnchor(self) < InputFieldFocus(self) ? InputFieldAnchor(self) : InputFieldFocus(self);
        InputFieldSetAnchor(self, left);
        InputFieldSetFocus(self, left);
    }
    // A single-line field has no line above, so up means the start of the text.
    const int32_t target = InputField_get_multiLine(self) ? InputFieldIndexOnLineAbove(self, InputFieldFocus(self), goToFirstChar) : 0;
    if (!shift)
        InputFieldSetAnchor(self, target);
    InputFieldSetFocus(self, target);
}
// The overload without the flag: on the first line the caret goes to the start of the text.
void InputField_MoveUpShift(InputField* self, bool shift) { InputField_MoveUp(self, shift, true); }

void InputField_MoveDown(InputField* self, bool shift, bool goToLastChar)
{
    // Collapses to the right end first and then goes down from there, the reverse of
    // InputField_MoveUp.
    if (InputField_get_hasSelection(self) && !shift)
    {
        const int32_t right = InputFieldAnchor(self) > InputFieldFocus(self) ? InputFieldAnchor(self) : InputFieldFocus(self);
        InputFieldSetAnchor(self, right);
        InputFieldSetFocus(self, right);
    }
    // In a single-line field down means the end of the text.
    const int32_t target = InputField_get_multiLine(self) ? InputFieldIndexOnLineBelow(self, InputFieldFocus(self), goToLastChar)
                                                          : InputFieldLength(self->m_Text);
    if (!shift)
        InputFieldSetAnchor(self, target);
    InputFieldSetFocus(self, target);
}
void InputField_MoveDownShift(InputField* self, bool shift) { InputField_MoveDown(self, shift, true); }

String* InputField_SelectedText(InputField* self)
{
    if (!InputField_get_hasSelection(self))
        return kavrin_string_empty();
    const std::u16string value = InputFieldChars(self->m_Text);
    const int32_t length = static_cast<int32_t>(value.size());
    int32_t a = InputFieldAnchor(self), f = InputFieldFocus(self);
    int32_t start = a < f ? a : f, end = a < f ? f : a;
    // The indices may count composed text that m_Text does not hold, so both are limited to the
    // stored length.
    start = start < 0 ? 0 : (start > length ? length : start);
    end = end < 0 ? 0 : (end > length ? length : end);
    return InputFieldString(value.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// Returns the index after the next separator, searching from the unit after the caret. In "one
// two" with the caret at 0 the space at 3 gives 4. Each separator counts by itself, so in "a, b"
// the first step from 0 stops at 2, on the space.
int32_t InputField_NextWordStart(InputField* self)
{
    const std::u16string value = InputFieldChars(self->m_Text);
    const int32_t length = static_cast<int32_t>(value.size());
    const int32_t from = InputFieldFocus(self) + 1;
    if (from >= length)
        return length;
    for (int32_t i = from < 0 ? 0 : from; i < length; ++i)
        if (InputFieldIsSeparator(value[static_cast<size_t>(i)]))
            return i + 1;
    return length;
}

int32_t InputField_PreviousWordStart(InputField* self)
{
    const std::u16string value = InputFieldChars(self->m_Text);
    // Starts two units back so that a separator directly before the caret does not end the search.
    // In "one two", from 4 it passes over the space and reaches 0; from 7 it finds the space at 3
    // and gives 4.
    int32_t from = InputFieldFocus(self) - 2;
    if (from < 0)
        return 0;
    // Composed text can put the caret beyond the stored value, so the start is moved inside it.
    if (from > static_cast<int32_t>(value.size()) - 1)
        from = static_cast<int32_t>(value.size()) - 1;
    for (int32_t i = from; i >= 0; --i)
        if (InputFieldIsSeparator(value[static_cast<size_t>(i)]))
            return i + 1;
    return 0;
}

// This and the four functions below make the layout helpers above callable as script methods.
int32_t InputField_LineOfCharacter(int32_t charPos, TextGenerator* generator) { return InputFieldLineOf(charPos, generator); }
int32_t InputField_LineStartIndex(TextGenerator* generator, int32_t line) { return InputFieldLineStart(generator, line); }
int32_t InputField_LineEndIndex(TextGenerator* generator, int32_t line) { return InputFieldLineEnd(generator, line); }
int32_t InputField_IndexOnLineAbove(InputField* self, int32_t index, bool goToFirstChar) { return InputFieldIndexOnLineAbove(self, index, goToFirstChar); }
int32_t InputField_IndexOnLineBelow(InputField* self, int32_t index, bool goToLastChar) { return InputFieldIndexOnLineBelow(self, index, goToLastChar); }

bool InputField_SelectionInDrawRange(InputField* self)
{
    const int32_t a = InputFieldAnchor(self), f = InputFieldFocus(self);
    return a >= self->m_DrawStart && a <= self->m_DrawEnd && f >= self->m_DrawStart && f <= self->m_DrawEnd;
}

// Puts the start of the cycle at the present moment, which makes the first half, the visible one,
// begin now. It does nothing without focus.
void InputField_RestartCaretBlink(InputField* self)
{
    if (!self->m_Focused)
        return;
    self->m_CaretShown = true;
    self->m_BlinkStartTime = InputFieldNative_unscaledTime();
    InputFieldStartCaretBlinkIfNeeded(self);
}
void InputField_StartCaretBlinkIfNeeded(InputField* self) { InputFieldStartCaretBlinkIfNeeded(self); }
kavrin::IEnumerator* InputField_CaretBlink(InputField* self) { return InputFieldBlinkCaret(self); }

// Moves the window from m_DrawStart to m_DrawEnd so that it holds the caret and as much text as
// fits. A multi-line field scrolls by whole lines, a single-line one by characters. The generator
// must already hold the full text, as InputField_UpdateLabel arranges just before the call.
void InputField_FitDrawRangeToCaret(InputField* self, int32_t caretPos)
{
    TextGenerator* g = InputFieldGenerator(self);
    const int32_t lineCount = InputFieldLineCount(g);
    // Nothing is laid out, so the window stays as it was.
    if (lineCount <= 0)
        return;
    const Rect extents = InputFieldRectExtents(g);
    if (InputField_get_multiLine(self))
    {
        const float height = extents.m_Height;
        if (caretPos > self->m_DrawEnd)
        {
            const int32_t caretLine = InputFieldLineOf(caretPos, g);
            self->m_DrawEnd = InputFieldLineEnd(g, caretLine);
            const float bottom = InputFieldLineBottom(g, caretLine);
            int32_t startLine = caretLine;
            while (startLine > 0 && InputFieldLineAt(g, startLine - 1).topY - bottom <= height)
                --startLine;
            self->m_DrawStart = InputFieldLineStart(g, startLine);
        }
        else
        {
            // The caret is above the window, so its line becomes the first visible one.
            if (caretPos < self->m_DrawStart)
                self->m_DrawStart = InputFieldLineStart(g, InputFieldLineOf(caretPos, g));
            int32_t startLine = InputFieldLineOf(self->m_DrawStart, g);
            const float top = InputFieldLineAt(g, startLine).topY;
            float bottom = InputFieldLineBottom(g, startLine);
            int32_t endLine = startLine;
            // Takes in further lines downwards until one no longer fits.
            while (endLine + 1 < lineCount)
            {
                bottom = InputFieldLineBottom(g, endLine + 1);
                if (top - bottom > height)
                    break;
                ++endLine;
            }
            self->m_DrawEnd = InputFieldLineEnd(g, endLine);
            // Fills leftover space when the text ends before the window does, as after deleting
            // lines at the end. If the loop above stopped at a line that does not fit, the bottom
            // is that line's and this loop makes no step.
            while (startLine > 0 && InputFieldLineAt(g, startLine - 1).topY - bottom <= height)
                --startLine;
            self->m_DrawStart = InputFieldLineStart(g, startLine);
        }
        return;
    }
    const int32_t charCount = InputFieldCharCount(g);
    const float width = extents.m_Width;
    // The text may have become shorter since the window was last set.
    if (self->m_DrawEnd > charCount - 1)
        self->m_DrawEnd = charCount - 1;
    float sum = 0.0f;
    // The caret has gone past the right edge, or stands on it in a scrolled field. The window is
    // then measured leftwards from the caret. With characters 10 wide, a width of 35 and the caret
    // at 8, units 7, 6 and 5 fit and the window starts at 5.
    if (caretPos > self->m_DrawEnd || (caretPos == self->m_DrawEnd && self->m_DrawStart > 0))
    {
        self->m_DrawEnd = caretPos;
        self->m_DrawStart = caretPos;
        for (int32_t i = caretPos - 1; i >= 0 && i < charCount; --i)
        {
            const float w = InputFieldCharAt(g, i).charWidth;
            if (sum + w > width)
                break;
            sum += w;
            self->m_DrawStart = i;
        }
    }
    else
    {
        // The caret is left of the window, which then starts at the caret.
        if (caretPos < self->m_DrawStart)
            self->m_DrawStart = caretPos;
        // The end is found again from the start by the loop below, beginning with a width of 0.
        self->m_DrawEnd = self->m_DrawStart;
    }
    // Common to both branches: uses the width that is left to add characters on the right.
    while (self->m_DrawEnd >= 0 && self->m_DrawEnd < charCount - 1)
    {
        sum += InputFieldCharAt(g, self->m_DrawEnd).charWidth;
        if (sum > width)
            break;
        ++self->m_DrawEnd;
    }
}

// Turns a screen point into the text's local space. Without a canvas the point comes back
// unchanged; with a canvas that needs a camera and has none, the result is the zero point.
Vector2 InputField_ScreenToLocal(InputField* self, Vector2 screen)
{
    Canvas* canvas = InputFieldAlive(self->m_TextComponent) ? Graphic_get_canvas(InputFieldTextGraphic(self)) : nullptr;
    if (!InputFieldAlive(canvas))
        return screen;
    Transform* text = &Graphic_get_rectTransform(InputFieldTextGraphic(self))->base;
    Vector3 local{};
    // On an overlay canvas screen pixels serve directly as world positions, so no camera is
    // needed.
    if (InputFieldNative_canvasRenderMode(canvas) == kInputFieldOverlayCanvas)
    {
        local = Transform_InverseTransformPoint(text, Vector3{screen.x, screen.y, 0.0f});
    }
    else if (Camera* camera = InputFieldNative_canvasWorldCamera(canvas); InputFieldAlive(camera))
    {
        // The camera's ray meets the text's own plane, the one it faces along.
        const Ray ray = Camera_ScreenPointToRay_Vector3(camera, Vector3{screen.x, screen.y, 0.0f});
        Plane plane{};
        Plane_ctor(&plane, Transform_get_forward(text), Transform_get_position(text));
        float distance = 0.0f;
        Plane_Raycast(&plane, ray, distance);
        const Vector3 hit{ray.m_Origin.x + ray.m_Direction.x * distance, ray.m_Origin.y + ray.m_Direction.y * distance,
                          ray.m_Origin.z + ray.m_Direction.z * distance};
        local = Transform_InverseTransformPoint(text, hit);
    }
    return Vector2{local.x, local.y};
}

// Finds the line at a height. The answer is -1 for a point well above the first line and the line
// count for one below the last; InputField_CharacterIndexFromLocalPosition handles both.
int32_t InputField_LineFromLocalPosition(InputField* self, Vector2 pos, TextGenerator* generator)
{
    if (!InputField_get_multiLine(self))
        return 0;
    // The generator works in pixels, so the local height is scaled up before it is compared.
    const float y = pos.y * Text_get_pixelsPerUnit(self->m_TextComponent);
    float previousBottom = 0.0f;
    const int32_t count = InputFieldLineCount(generator);
    for (int32_t i = 0; i < count; ++i)
    {
        const UILineInfo line = InputFieldLineAt(generator, i);
        const float top = line.topY;
        const float bottom = top - static_cast<float>(line.height);
        if (y > top)
        {
            const float middle = top + (previousBottom - top) * 0.5f;
            return y > middle ? i - 1 : i;
        }
        if (y > bottom)
            return i;
        previousBottom = bottom;
    }
    return count;
}

// Maps a local point to the character boundary nearest to it. The index counts from the start of
// the visible text, because the text component's cached generator is used; callers add m_DrawStart
// to get a position in the value.
int32_t InputField_CharacterIndexFromLocalPosition(InputField* self, Vector2 pos)
{
    if (!InputFieldAlive(self->m_TextComponent))
        return 0;
    TextGenerator* g = Text_get_cachedTextGenerator(self->m_TextComponent);
    const int32_t lineCount = InputFieldLineCount(g);
    if (lineCount == 0)
        return 0;
    const int32_t line = InputField_LineFromLocalPosition(self, pos, g);
    if (line < 0)
        return 0;
    const int32_t charCount = InputFieldCharCount(g);
    // A point below the last line means the end of the visible text.
    if (line >= lineCount)
        return charCount - 1;
    const int32_t start = InputFieldLineStart(g, line);
    const int32_t end = InputFieldLineEnd(g, line);
    const float ppu = Text_get_pixelsPerUnit(self->m_TextComponent);
    // A NaN point lies nearer to no edge: it falls through to the line's end.
    for (int32_t i = start; i < end && i < charCount - 1; ++i)
    {
        const UICharInfo info = InputFieldCharAt(g, i);
        const float left = info.cursorPos.x / ppu;
        const float right = left + info.charWidth / ppu;
        // Squared distances to the character's two edges are compared. Nearer to the left edge the
        // caret goes before the character; otherwise the search goes on, and the right edge is
        // tried as the left edge of the next one.
        if ((pos.x - left) * (pos.x - left) < (right - pos.x) * (right - pos.x))
            return i;
    }
    return end;
}

// Made on first use and again after InputField_OnDisable has destroyed it.
Mesh* InputField_get_mesh(InputField* self)
{
    if (!InputFieldAlive(self->m_CaretMesh))
        self->m_CaretMesh = Mesh_New();
    return self->m_CaretMesh;
}

// Does no drawing itself. It enters the field in the canvas update registry, which calls
// InputField_Rebuild later, so several requests before that end in one rebuild pass.
void InputField_RequestCaretRebuild(InputField* self)
{
    CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(InputFieldObject(self));
}
void InputField_Rebuild(InputField* self, CanvasUpdate update)
{
    // The geometry is built in the last step before rendering; the other steps have nothing to do
    // for this field.
    if (update == CanvasUpdate::LatePreRender)
        InputField_UpdateCaretGeometry(self);
}
void InputField_LayoutComplete(InputField*) {}
void InputField_GraphicUpdateComplete(InputField*) {}
Transform* InputField_get_transform(InputField* self) { return Component_get_transform(InputFieldComponent(self)); }

// Creates the caret object when there is none yet, then fills the mesh and hands it to the caret's
// renderer. It does nothing while the platform's own input box is shown.
void InputField_UpdateCaretGeometry(InputField* self)
{
    if (!InputField_get_shouldHideMobileInput(self))
        return;
    if (!InputFieldAlive(self->m_CaretRenderer) && InputFieldAlive(self->m_TextComponent))
    {
        std::string name;
        {
            // The UTF-8 buffer belongs to this code: it is copied into the name and then freed.
            char* utf8 = kavrin_string_to_utf8(Object_get_name(reinterpret_cast<Object*>(Component_get_gameObject(InputFieldComponent(self)))), nullptr);
            name = utf8 != nullptr ? utf8 : "";
            kavrin_free(utf8);
        }
        name += kInputFieldCaretSuffix;
        GameObject* caret = GameObject_New(kavrin_string_new(name.c_str()));
        GameObject_AddComponentOf(caret, ZolvaEngine_RectTransform);
        Object_set_hideFlags(reinterpret_cast<Object*>(caret), static_cast<HideFlags>(52));
        // The caret becomes a sibling of the text, not its child, which InputFieldSyncCaretRect
        // depends on when it copies local values.
        Transform* parent = Transform_get_parent(Component_get_transform(&self->m_TextComponent->base.base.base.base.base.base));
        Transform* caretTransform = GameObject_get_transform(caret);
        Transform_SetParent(caretTransform, parent, true);
        // Siblings in a canvas are drawn in order, so as the first one the caret and the selection
        // rectangles lie behind the text.
        InputFieldCall<void>(INPUTFIELD_MEMBER(ZolvaEngine_Transform, "SetAsFirstSibling", 0), caretTransform);
        // Takes the field's layer, so cameras that choose by layer treat both alike.
        InputFieldCall<void>(INPUTFIELD_MEMBER(ZolvaEngine_GameObject, "set_layer", 1), caret,
                             InputFieldCall<int32_t>(INPUTFIELD_MEMBER(ZolvaEngine_GameObject, "get_layer", 0),
                                                     Component_get_gameObject(InputFieldComponent(self))));
        self->m_CaretRect = reinterpret_cast<RectTransform*>(caretTransform);
        self->m_CaretRenderer = reinterpret_cast<CanvasRenderer*>(GameObject_AddComponentOf(caret, ZolvaEngine_CanvasRenderer));
        InputFieldSetCaretMaterial(self);
        auto* element = reinterpret_cast<LayoutElement*>(GameObject_AddComponentOf(caret, ZolvaEngine_UI_LayoutElement));
        // A layout group on the shared parent must not give the caret a cell of its own.
        InputFieldCall<void>(INPUTFIELD_MEMBER(ZolvaEngine_UI_LayoutElement, "set_ignoreLayout", 1), element, true);
        InputFieldSyncCaretRect(self);
    }
    // Still no renderer when there was no text component to attach the caret to.
    if (!InputFieldAlive(self->m_CaretRenderer))
        return;
    Mesh* mesh = InputField_get_mesh(self);
    InputField_FillCaretMesh(self, mesh);
    InputFieldCall<void>(INPUTFIELD_MEMBER(ZolvaEngine_CanvasRenderer, "SetMesh", 1), self->m_CaretRenderer, mesh);
}

void InputField_SyncCaretRect(InputField* self) { InputFieldSyncCaretRect(self); }

// Called when the text's material becomes dirty, so a change in masking reaches the caret too.
// Before the caret exists there is nothing to renew.
void InputField_RefreshCaretMaterial(InputField* self)
{
    if (InputFieldAlive(self->m_TextComponent) && InputFieldAlive(self->m_CaretRenderer))
        InputFieldSetCaretMaterial(self);
}

// The four vertices are allocated once and used again for each caret quad;
// InputField_BuildCaretQuad overwrites their colour and position.
void InputField_CreateCaretVertices(InputField* self)
{
    if (self->m_CaretVertices == nullptr)
        self->m_CaretVertices = static_cast<kavrin::ArrayOf<UIVertex>*>(kavrin_array_new(ZolvaEngine_UIVertex, 4));
    const UIVertex v = InputFieldSimpleVert();
    for (int i = 0; i < 4; ++i)
        (*self->m_CaretVertices)[static_cast<uint32_t>(i)] = v;
}

// Builds either the caret or the selection, depending on whether both ends are equal. Without
// focus the helper stays empty but still fills the mesh, and that is how an old caret disappears.
void InputField_FillCaretMesh(InputField* self, Mesh* mesh)
{
    VertexHelper* helper = VertexHelper_New();
    // Disposes of the helper on every way out, also when a script call raises.
    struct Release
    {
        VertexHelper* h;
        ~Release() { VertexHelper_Dispose(h); }
    } release{helper};
    if (self->m_Focused && InputFieldAlive(self->m_TextComponent))
    {
        // The shift that moves the text's origin onto the pixel grid; adding it to the caret keeps
        // the two aligned.
        const Vector2 offset = Graphic_PixelAdjustPoint(InputFieldTextGraphic(self), Vector2{0.0f, 0.0f});
        if (!InputField_get_hasSelection(self))
            InputField_BuildCaretQuad(self, helper, offset);
        else
            InputField_BuildSelectionQuads(self, helper, offset);
    }
    VertexHelper_FillMesh(helper, mesh);
}

void InputField_BuildCaretQuad(InputField* self, VertexHelper* vbo, Vector2 roundingOffset)
{
    if (!self->m_CaretShown)
        return;
    if (self->m_CaretVertices == nullptr)
        InputField_CreateCaretVertices(self);
    const float width = static_cast<float>(self->m_CaretWidth);
    // The cached generator knows just the visible text, so the window's start is subtracted: caret
    // 12 in a window from 10 is character 2.
    int32_t index = InputFieldAnchor(self) - self->m_DrawStart;
    if (index < 0)
        index = 0;
    TextGenerator* g = Text_get_cachedTextGenerator(self->m_TextComponent);
    if (InputFieldLineCount(g) == 0)
        return;
    const float ppu = Text_get_pixelsPerUnit(self->m_TextComponent);
    // Past the last laid-out character there is no position to read, and the left value 0 is used.
    float x = index < InputFieldCharCount(g) ? InputFieldCharAt(g, index).cursorPos.x : 0.0f;
    x /= ppu;
    const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(InputFieldTextGraphic(self)));
    const float xMax = rect.m_XMin + rect.m_Width;
    // Keeps a caret behind wide text from leaving the rectangle.
    if (x > xMax)
        x = xMax;
    const UILineInfo line = InputFieldLineAt(g, InputFieldLineOf(index, g));
    const float top = line.topY / ppu;
    const float height = static_cast<float>(line.height) / ppu;
    kavrin::ArrayOf<UIVertex>& quad = *self->m_CaretVertices;
    const Color colour = InputField_get_caretColor(self);
    // Each channel is limited to the range 0 to 1 and rounded to a byte, so 0.5 becomes 128. The
    // limiting also turns a NaN channel into 0.
    const Color32 c32{static_cast<uint8_t>(std::lround(std::fmin(std::fmax(colour.r, 0.0f), 1.0f) * 255.0f)),
                      static_cast<uint8_t>(std::lround(std::fmin(std::fmax(colour.g, 0.0f), 1.0f) * 255.0f)),
                      static_cast<uint8_t>(std::lround(std::fmin(std::fmax(colour.b, 0.0f), 1.0f) * 255.0f)),
                      static_cast<uint8_t>(std::lround(std::fmin(std::fmax(colour.a, 0.0f), 1.0f) * 255.0f))};
    // The corners run from bottom left to bottom right, top right and top left, the order in which
    // the quad is added.
    const Vector3 corners[4] = {{x, top - height, 0.0f}, {x + width, top - height, 0.0f}, {x + width, top, 0.0f}, {x, top, 0.0f}};
    const bool shift = roundingOffset.x != 0.0f || roundingOffset.y != 0.0f;
    for (uint32_t i = 0; i < 4; ++i)
    {
        quad[i].color = c32;
        quad[i].position = corners[i];
        if (shift)
        {
            quad[i].position.x += roundingOffset.x;
            quad[i].position.y += roundingOffset.y;
        }
    }
    VertexHelper_AddUIVertexQuad(vbo, self->m_CaretVertices);
    if (BaseInput* input = InputFieldInput())
    {
        BaseInput_set_compositionCursorPos_Virtual(input, Vector2{x, InputFieldCanvasScreenHeight(self) - top});
    }
}

// Draws one rectangle for each visible line the selection touches. With lines starting at 0 and 6
// and units 3 to 8 selected, one rectangle covers 3 to 5 and a second 6 to 8.
void InputField_BuildSelectionQuads(InputField* self, VertexHelper* vbo, Vector2 roundingOffset)
{
    int32_t start = InputFieldAnchor(self) - self->m_DrawStart;
    int32_t end = InputFieldFocus(self) - self->m_DrawStart;
    // An end before the window counts as its first character, so the visible part of the selection
    // starts at the left edge.
    start = start < 0 ? 0 : start;
    end = end < 0 ? 0 : end;
    if (start > end)
        std::swap(start, end);
    // From here on the end names the last selected character, not the position after it.
    end -= 1;
    TextGenerator* g = Text_get_cachedTextGenerator(self->m_TextComponent);
    const int32_t lineCount = InputFieldLineCount(g);
    if (lineCount <= 0)
        return;
    // The generator's tables are read once; the walk below only indexes them.
    kavrin::List<UICharInfo>* characters = InputFieldChars(g);
    kavrin::List<UILineInfo>* lines = InputFieldLines(g);
    const int32_t charCount = InputFieldCharCount(g);
    auto lineEndOf = [&](int32_t line) {
        if (line < 0)
            line = 0;
        return line + 1 < lineCount ? kavrin::list_detail::GetItem(lines, line + 1).startCharIdx - 1 : charCount - 1;
    };
    // The last line unless the loop finds an earlier one that holds the start of the selection.
    int32_t currentLine = lineCount - 1;
    for (int32_t i = 0; i < lineCount - 1; ++i)
        if (kavrin::list_detail::GetItem(lines, i + 1).startCharIdx > start)
        {
            currentLine = i;
            break;
        }
    int32_t lineEnd = lineEndOf(currentLine);
    UIVertex vertex = InputFieldSimpleVert();
    const Color s = self->m_SelectionColor;
    auto to8 = [](float f) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(f, 0.0f), 1.0f) * 255.0f)); };
    vertex.color = Color32{to8(s.r), to8(s.g), to8(s.b), to8(s.a)};
    const float ppu = Text_get_pixelsPerUnit(self->m_TextComponent);
    const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(InputFieldTextGraphic(self)));
    const float xMin = rect.m_XMin, xMax = rect.m_XMin + rect.m_Width;
    for (int32_t i = start; i <= end && i < charCount; ++i)
    {
        // A rectangle is complete at the end of a line or of the selection; the characters between
        // them need no work.
        if (i != lineEnd && i != end)
            continue;
        const UICharInfo first = kavrin::list_detail::GetItem(characters, start);
        const UICharInfo last = kavrin::list_detail::GetItem(characters, i);
        const UILineInfo line = kavrin::list_detail::GetItem(lines, currentLine < lineCount ? currentLine : lineCount - 1);
        const float left = first.cursorPos.x / ppu;
        const float top = line.topY / ppu;
        float right = (last.cursorPos.x + last.charWidth) / ppu;
        const float bottom = top - static_cast<float>(line.height) / ppu;
        // A line's last character can report a position outside the rectangle, so the rectangle is
        // then drawn up to the right edge.
        if (right > xMax || right < xMin)
            right = xMax;
        // The helper collects all rectangles in one vertex list, so the triangle indices start at
        // the number of vertices already there.
        const int32_t base = VertexHelper_get_currentVertCount(vbo);
        const Vector2 corners[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        for (const Vector2& c : corners)
        {
            vertex.position = Vector3{c.x + roundingOffset.x, c.y + roundingOffset.y, 0.0f};
            VertexHelper_AddVert(vbo, vertex);
        }
        // The two triangles share the diagonal from the bottom left corner to the top right one.
        VertexHelper_AddTriangle(vbo, base, base + 1, base + 2);
        VertexHelper_AddTriangle(vbo, base + 2, base + 3, base);
        // The next rectangle starts on the next line, with the character after this one.
        start = i + 1;
        ++currentLine;
        lineEnd = lineEndOf(currentLine);
    }
}
}
}

// ---------------------------------------------------------------------------------------------
// focus, the on-screen keyboard, key presses, clipboard and pointer

namespace ZolvaEngine
{
namespace UI
{
namespace
{
KAVRIN_EXTERN(InputFieldKeyboard_getSelection, "ZolvaEngine.TouchScreenKeyboard::GetSelection(System.Int32&,System.Int32&)",
              void(int32_t&, int32_t&));
KAVRIN_EXTERN(InputFieldKeyboard_setSelection, "ZolvaEngine.TouchScreenKeyboard::SetSelection(System.Int32,System.Int32)", void(int32_t, int32_t));

// Not every keyboard can report or take a selection, so InputField_LateUpdate asks before it uses
// the two calls above.
bool InputFieldKeyboardCanGetSelection(TouchScreenKeyboard* k)
{
    return InputFieldCall<bool>(INPUTFIELD_MEMBER(ZolvaEngine_TouchScreenKeyboard, "get_canGetSelection", 0), k);
}
bool InputFieldKeyboardCanSetSelection(TouchScreenKeyboard* k)
{
    return InputFieldCall<bool>(INPUTFIELD_MEMBER(ZolvaEngine_TouchScreenKeyboard, "get_canSetSelection", 0), k);
}

// Opens the keyboard with the field's current text and settings. They are passed once, so a later
// change has to be sent separately, as InputField_set_characterLimit does.
TouchScreenKeyboard* InputFieldOpenKeyboard(InputField* self)
{
    return InputFieldCallStatic<TouchScreenKeyboard*>(INPUTFIELD_MEMBER(ZolvaEngine_TouchScreenKeyboard, "Open", 8), self->m_Text,
                                                      self->m_KeyboardType, self->m_InputType == InputFieldInputType::AutoCorrect,
                                                      InputField_get_multiLine(self), self->m_InputType == InputFieldInputType::Password, false,
                                                      kavrin_string_empty(), self->m_CharacterLimit);
}

// Common test for pointer presses and drags. With an on-screen keyboard open, the pointer works on
// the text just when the platform's input box is hidden. The event must not be null;
// InputField_CanDrag adds that check.
bool InputFieldCanDrag(InputField* self, PointerEventData* eventData)
{
    return InputFieldIsActive(self) && InputFieldInteractable(self) && eventData->m_Button == EventSystems::InputButton::Left &&
           InputFieldAlive(self->m_TextComponent) && (self->m_Keyboard == nullptr || self->m_HideMobileInput);
}

RectTransform* InputFieldTextRect(InputField* self) { return Graphic_get_rectTransform(InputFieldTextGraphic(self)); }

// Coroutine that goes on scrolling while the pointer is held outside the text, when no drag events
// arrive. It ends once the drag stops or InputField_OnDrag finds the pointer inside again.
kavrin::IEnumerator* InputFieldScrollWhileDraggingOutside(InputField* self, PointerEventData* eventData)
{
    while (self->m_Dragging && self->m_DragOutside)
    {
        Vector2 local{};
        // The position is read again in each round, so the direction follows the pointer.
        UISelectableScreenPointToLocal(InputFieldTextRect(self), eventData->m_Position, EventSystems::PointerEventData_get_pressEventCamera(eventData),
                                       local);
        const Rect rect = UISelectableRect(InputFieldTextRect(self));
        if (InputField_get_multiLine(self))
        {
            // The moves are made as with shift held: the focus goes on and the anchor stays at the
            // point of the press. Multi-line fields scroll up and down, single-line fields
            // sideways.
            if (local.y > rect.m_YMin + rect.m_Height)
                InputField_MoveUp(self, true, true);
            else if (local.y < rect.m_YMin)
                InputField_MoveDown(self, true, true);
        }
        else
        {
            if (local.x < rect.m_XMin)
                InputField_MoveLeft(self, true, false);
            else if (local.x > rect.m_XMin + rect.m_Width)
                InputField_MoveRight(self, true, false);
        }
        InputField_UpdateLabel(self);
        // Real time, whatever the time scale: the scroll speed is the user's, not the game's.
        const float delay = InputField_get_multiLine(self) ? kInputFieldVerticalScrollDelay : kInputFieldHorizontalScrollDelay;
        const float until = InputFieldNative_unscaledTime() + delay;
        // Waits at least one frame, even when a slow frame has already used up the delay.
        do
            co_yield nullptr;
        while (InputFieldNative_unscaledTime() < until);
    }
    // Allows InputField_OnDrag to start the next coroutine.
    self->m_DragScrollRoutine = nullptr;
}
}

bool InputField_get_isFocused(InputField* self) { return self->m_Focused; }
TouchScreenKeyboard* InputField_get_touchScreenKeyboard(InputField* self) { return self->m_Keyboard; }
// On this one platform value selecting the field does not begin an edit; a click or a submit is
// needed.
bool InputField_get_shouldActivateOnSelect(InputField*) { return InputFieldNative_platform() != 31; }
String* InputField_get_clipboard() { return GUIUtility_get_systemCopyBuffer(); }
void InputField_set_clipboard(String* value) { GUIUtility_set_systemCopyBuffer(value); }

// Asks for an edit to begin; the work is done by the next InputField_LateUpdate. A field without
// font, or one that is inactive or not interactable, ignores the request.
void InputField_ActivateInputField(InputField* self)
{
    if (!InputFieldHasFont(self) || !InputFieldIsActive(self) || !InputFieldInteractable(self))
        return;
    // The field has focus but its keyboard was hidden: it is brought back with the current text.
    if (self->m_Focused && self->m_Keyboard != nullptr && !InputFieldKeyboard_getActive(self->m_Keyboard))
    {
        InputFieldKeyboard_setActive(self->m_Keyboard, true);
        InputFieldKeyboard_setText(self->m_Keyboard, self->m_Text);
    }
    self->m_ActivatePending = true;
}

// Begins the edit: makes the field the selected object, opens the keyboard or prepares editing in
// place, and remembers the text for a cancel.
void InputField_ActivateNow(InputField* self)
{
    EventSystem* system = EventSystem_get_current();
    if (!InputFieldAlive(system))
        return;
    GameObject* own = Component_get_gameObject(InputFieldComponent(self));
    // Key events come through InputField_OnUpdateSelected, which is meant for the selected object.
    // Selecting can lead back to InputField_ActivateInputField and set m_ActivatePending again;
    // the next late update clears it, as the field then has focus.
    if (!Object_op_Equality(reinterpret_cast<Object*>(EventSystem_get_currentSelectedGameObject(system)), reinterpret_cast<Object*>(own)))
        EventSystem_SetSelectedGameObject(system, own);
    if (InputFieldKeyboardSupported())
    {
        BaseInput* input = InputFieldInput();
        if (input != nullptr && BaseInput_get_touchSupported_Virtual(input))
            InputFieldCallStatic<void>(INPUTFIELD_MEMBER(ZolvaEngine_TouchScreenKeyboard, "set_inputHidden", 1),
                                       InputField_get_shouldHideMobileInput(self));
        self->m_Keyboard = InputFieldOpenKeyboard(self);
        // With a keyboard the caret goes to the end of the text; when editing in place everything
        // is selected, so the first typed character replaces it.
        InputField_MoveTextEnd(self, false);
    }
    else
    {
        if (BaseInput* input = InputFieldInput())
            BaseInput_set_imeCompositionMode_Virtual(input, 1);
        InputField_SelectAll(self);
    }
    self->m_Focused = true;
    // InputField_DeactivateInputField restores this text if the edit is cancelled.
    self->m_TextAtActivation = self->m_Text;
    self->m_Canceled = false;
    // The caret and label calls made above ran while m_Focused was still false, so blinking and
    // the window are set up again now.
    InputField_RestartCaretBlink(self);
    InputField_UpdateLabel(self);
}

// Ends the edit: restores the text after a cancel, reports the end, closes the keyboard and
// removes the caret. A second call returns at once.
void InputField_DeactivateInputField(InputField* self)
{
    if (!self->m_Focused)
        return;
    // Lets InputField_DoStateTransition show the normal states again.
    self->m_FocusTransitionDone = false;
    // Cleared before any listener runs, so a listener that deactivates the field again changes
    // nothing.
    self->m_Focused = false;
    if (InputFieldAlive(self->m_Placeholder))
        Behaviour_set_enabled(&self->m_Placeholder->base.base.base, InputFieldLength(self->m_Text) == 0);
    if (InputFieldAlive(self->m_TextComponent) && InputFieldInteractable(self))
    {
        // The old text comes back before the end is reported, so listeners receive the restored
        // value.
        if (self->m_Canceled)
            InputField_set_text(self, self->m_TextAtActivation);
        InputField_NotifyEndEdit(self);
        if (self->m_Keyboard != nullptr)
        {
            InputFieldKeyboard_setActive(self->m_Keyboard, false);
            // A null keyboard means none is open; the next edit opens a new one.
            self->m_Keyboard = nullptr;
        }
        self->m_AnchorIndex = self->m_FocusIndex = 0;
        if (BaseInput* input = InputFieldInput())
            BaseInput_set_imeCompositionMode_Virtual(input, 0);
    }
    // The rebuild without focus gives an empty mesh, which takes the caret or selection off the
    // screen.
    InputField_RequestCaretRebuild(self);
}

// Takes over the keyboard's selection, which is given as a start and a length: 2 and 3 become
// anchor 2 and focus 5.
void InputField_ReadKeyboardSelection(InputField* self)
{
    int32_t start = 0, length = 0;
    InputFieldKeyboard_getSelection(start, length);
    const int32_t end = start + length;
    bool changed = false;
    if (InputFieldAnchor(self) != start)
    {
        InputFieldSetAnchor(self, start);
        changed = true;
    }
    if (InputFieldFocus(self) != end)
    {
        InputFieldSetFocus(self, end);
        changed = true;
    }
    // The label is redrawn just when one end has moved, as this is called again and again during
    // an edit.
    if (changed)
    {
        self->m_BlinkStartTime = InputFieldNative_unscaledTime();
        InputField_UpdateLabel(self);
    }
}

// Starts a requested edit and, while an on-screen keyboard is in use, brings its text and
// selection together with the field's. Editing in place needs no more than the first part, since
// its input comes as key events.
void InputField_LateUpdate(InputField* self)
{
    if (self->m_ActivatePending)
    {
        // Cleared first, so a request made during the activation is kept for the next pass.
        self->m_ActivatePending = false;
        if (!self->m_Focused)
        {
            InputField_ActivateNow(self);
            return;
        }
    }
    if (InputField_EditsInPlace() || !self->m_Focused)
        return;
    InputFieldSyncCaretRect(self);
    // Any status other than 0, or no keyboard at all, ends the edit.
    if (self->m_Keyboard == nullptr || InputFieldKeyboard_getStatus(self->m_Keyboard) != 0)
    {
        if (self->m_Keyboard != nullptr)
        {
            // The last text is fetched before the field lets go of the keyboard; a read-only field
            // ignores it.
            if (!self->m_ReadOnly)
                InputField_set_text(self, InputFieldKeyboard_getText(self->m_Keyboard));
            // This status counts as a cancel, so the deactivation below puts back the text from
            // the start of the edit.
            if (InputFieldKeyboard_getStatus(self->m_Keyboard) == 2)
                self->m_Canceled = true;
        }
        InputField_OnDeselect(self, nullptr);
        return;
    }
    String* keyboardText = InputFieldKeyboard_getText(self->m_Keyboard);
    // A null text from the keyboard and an empty value count as equal, or an empty field would
    // report a change in each frame.
    if (!kavrin_string_equal(keyboardText, self->m_Text) && !(keyboardText == nullptr && InputFieldLength(self->m_Text) == 0))
    {
        // A read-only field undoes what was typed by sending its own text back.
        if (self->m_ReadOnly)
            InputFieldKeyboard_setText(self->m_Keyboard, self->m_Text);
        else
        {
            const std::u16string typed = InputFieldChars(keyboardText);
            std::u16string built;
            // The value is rebuilt from nothing, so a caller's filter sees just the characters
            // accepted so far.
            self->m_Text = kavrin_string_empty();
            const bool filter = InputFieldHasFilter(self);
            for (char16_t c : typed)
            {
                // Different return characters are turned into one line feed, so the test below has
                // a single case.
                if (c == u'\r' || c == 3)
                    c = u'\n';
                if (filter)
                    c = InputFieldFilterBuilding(self, built, c);
                // In a field that submits on return, the line feed ends the edit. The text
                // accepted up to there is kept and anything after it is dropped.
                if (c == u'\n' && self->m_LineType == InputFieldLineType::MultiLineSubmit)
                {
                    self->m_Text = InputFieldString(built);
                    InputFieldKeyboard_setText(self->m_Keyboard, self->m_Text);
                    InputField_OnDeselect(self, nullptr);
                    return;
                }
                if (c != 0)
                    built.push_back(c);
            }
            // Applied after the filter, so characters it refused do not count towards the limit.
            if (self->m_CharacterLimit > 0 && static_cast<int32_t>(built.size()) > self->m_CharacterLimit)
                built.resize(static_cast<size_t>(self->m_CharacterLimit));
            self->m_Text = InputFieldString(built);
            if (InputFieldKeyboardCanGetSelection(self->m_Keyboard))
                InputField_ReadKeyboardSelection(self);
            else
            {
                // A keyboard that cannot report its selection leaves the caret at the end of the
                // text.
                InputFieldSetFocus(self, InputFieldLength(self->m_Text));
                InputFieldSetAnchor(self, InputFieldLength(self->m_Text));
            }
            // Filter or limit may have changed what was typed, and the keyboard has to show the
            // result.
            if (!kavrin_string_equal(self->m_Text, keyboardText))
                InputFieldKeyboard_setText(self->m_Keyboard, self->m_Text);
            InputField_NotifyValueChangedAndRefresh(self);
        }
    }
    else if (self->m_HideMobileInput && InputFieldKeyboardCanSetSelection(self->m_Keyboard))
        InputFieldKeyboard_setSelection(InputFieldAnchor(self), InputFieldFocus(self) - InputFieldAnchor(self));
    else if (!self->m_HideMobileInput && InputFieldKeyboardCanGetSelection(self->m_Keyboard))
        InputField_ReadKeyboardSelection(self);
    // Tested again because a listener called above may have ended the edit, which sets m_Keyboard
    // to null, and the keyboard itself may have been closed meanwhile.
    if (self->m_Keyboard != nullptr && InputFieldKeyboard_getStatus(self->m_Keyboard) != 0)
    {
        if (InputFieldKeyboard_getStatus(self->m_Keyboard) == 2)
            self->m_Canceled = true;
        InputField_OnDeselect(self, nullptr);
    }
}

// Tab and line feed are accepted without asking the font, which need not have a glyph for them.
// Everything else but 127 must be in the font.
bool InputField_IsDrawableChar(InputField* self, char16_t c)
{
    if (c == 127)
        return false;
    if (c == u'\t' || c == u'\n')
        return true;
    return InputFieldHasFont(self) && InputFieldNative_hasCharacter(Text_get_font(self->m_TextComponent), c);
}

// Runs one key press: first the editing and shortcut keys by key code, then the character it
// carries. The result tells the caller whether to end the edit. Most moves do not redraw; the
// caller does that after the batch.
InputFieldEditState InputField_HandleKeyPress(InputField* self, InputFieldKeyPress key)
{
    const bool mac = InputFieldNative_osFamily() == 1;
    // On the OS family tested above another modifier bit takes the place of ctrl, so shortcuts use
    // the key usual there.
    const bool ctrl = mac ? (key.modifiers & 8) != 0 : (key.modifiers & 2) != 0;
    const bool shift = (key.modifiers & 1) != 0;
    const bool alt = (key.modifiers & 4) != 0;
    // Shortcuts need ctrl alone. With alt or shift held as well the press goes on to the character
    // part below, so combinations that produce a character can still be typed.
    const bool ctrlOnly = ctrl && !alt && !shift;
    const bool password = self->m_InputType == InputFieldInputType::Password;
    switch (key.keyCode)
    {
    case 8: InputField_Backspace(self); return InputFieldEditState::Continue;
    case 127: InputField_DeleteForward(self); return InputFieldEditState::Continue;
    case 278: InputField_MoveTextStart(self, shift); return InputFieldEditState::Continue;
    case 279: InputField_MoveTextEnd(self, shift); return InputFieldEditState::Continue;
    // Letter keys reach the shortcut just with ctrl; otherwise the break leads to the typing code
    // after the switch.
    case 97:
        if (ctrlOnly)
        {
            InputField_SelectAll(self);
            return InputFieldEditState::Continue;
        }
        break;
    case 99:
        if (ctrlOnly)
        {
            // Kept as designed: a password is never copied; the clipboard gets the empty string.
            InputField_set_clipboard(password ? kavrin_string_empty() : InputField_SelectedText(self));
            return InputFieldEditState::Continue;
        }
        break;
    case 118:
        if (ctrlOnly)
        {
            // The pasted text goes through the virtual Append, and every character inserted there
            // notifies by itself, so no extra notification is needed.
            InputField_AppendString_Virtual(self, InputField_get_clipboard());
            return InputFieldEditState::Continue;
        }
        break;
    case 120:
        if (ctrlOnly)
        {
            // The selection is copied before it is deleted; afterwards there would be nothing left
            // to read.
            InputField_set_clipboard(password ? kavrin_string_empty() : InputField_SelectedText(self));
            InputField_DeleteSelection(self);
            // Kept as designed: reported even when nothing was deleted (a read-only field).
            InputField_NotifyValueChanged(self);
            InputField_UpdateLabel(self);
            return InputFieldEditState::Continue;
        }
        break;
    // Here ctrl moves by words, and it is the plain flag that counts, so shift can be held too and
    // extends the selection.
    case 276: InputField_MoveLeft(self, shift, ctrl); return InputFieldEditState::Continue;
    case 275: InputField_MoveRight(self, shift, ctrl); return InputFieldEditState::Continue;
    case 273: InputField_MoveUp(self, shift, true); return InputFieldEditState::Continue;
    case 274: InputField_MoveDown(self, shift, true); return InputFieldEditState::Continue;
    case 13:
    case 271:
        // The return keys end the edit except in a field whose line type keeps new lines; there
        // the break lets the character be inserted below.
        if (self->m_LineType != InputFieldLineType::MultiLineNewline)
            return InputFieldEditState::Finish;
        break;
    // Sets the cancel flag before finishing, so the deactivation restores the earlier text.
    case 27: self->m_Canceled = true; return InputFieldEditState::Finish;
    default: break;
    }
    char16_t c = key.character;
    // A single-line field swallows tabs and returns without inserting anything.
    if (!InputField_get_multiLine(self) && (c == u'\t' || c == u'\n' || c == u'\r'))
        return InputFieldEditState::Continue;
    if (c == u'\r' || c == 3)
        c = u'\n';
    if (InputField_IsDrawableChar(self, c))
        InputField_AppendChar_Virtual(self, c);
    // A press without a character during composition means the composed text may have changed, so
    // the label is drawn anew to show it.
    if (c == 0 && InputFieldCompositionLength(self) > 0)
        InputField_UpdateLabel(self);
    return InputFieldEditState::Continue;
}

// Reads queued key presses: each one through HandleKey, a finishing key ends the edit.
void InputField_ProcessKeyPresses(InputField* self, const InputFieldKeyPress* keys, int32_t count)
{
    if (!self->m_Focused)
        return;
    // The label is redrawn once after the loop, whatever the number of keys; an empty batch
    // redraws nothing.
    bool consumed = false;
    for (int32_t i = 0; i < count; ++i)
    {
        consumed = true;
        if (InputField_HandleKeyPress(self, keys[i]) == InputFieldEditState::Finish)
        {
            // Keys after the finishing one are not handled.
            InputField_DeactivateInputField(self);
            break;
        }
    }
    if (consumed)
        InputField_UpdateLabel(self);
}

namespace
{
// The command names are ASCII: compared unit by unit, without making a script string.
bool InputFieldIsCommand(String* name, const char* command)
{
    const size_t length = std::strlen(command);
    if (static_cast<size_t>(kavrin_string_length(name)) != length)
        return false;
    const char16_t* chars = kavrin_string_chars(name);
    for (size_t i = 0; i < length; ++i)
        if (chars[i] != static_cast<unsigned char>(command[i]))
            return false;
    return true;
}
}

// Copies key code, modifiers and character out of the event, so InputField_HandleKeyPress works
// without a native event.
InputFieldEditState InputField_HandleKey(InputField* self, Event* evt)
{
    if (evt == nullptr)
        kavrin_raise_argument_null("evt");
    const InputFieldKeyPress key{Event_get_keyCode(evt), Event_get_modifiers(evt), Event_get_character(evt)};
    return InputField_HandleKeyPress(self, key);
}

// Applies a single event for outside callers. The result is not passed on, so a finishing key
// handled this way does not end the edit by itself.
void InputField_ProcessEvent(InputField* self, Event* e) { InputField_HandleKey(self, e); }

// Takes all waiting events from the queue while the field has focus, acts on key presses and the
// select-all command, and redraws once at the end.
void InputField_OnUpdateSelected(InputField* self, BaseEventData* eventData)
{
    if (!self->m_Focused)
        return;
    // One event record is created on first use and reused for all later reads.
    if (self->m_KeyEvent == nullptr)
        self->m_KeyEvent = Event_New();
    bool consumed = false;
    while (Event_PopEvent(self->m_KeyEvent))
    {
        const EventType type = Event_get_type(self->m_KeyEvent);
        if (type == EventType::KeyDown)
        {
            consumed = true;
            if (InputField_HandleKey(self, self->m_KeyEvent) == InputFieldEditState::Finish)
            {
                InputField_DeactivateInputField(self);
                // Events still in the queue are left there once the edit has ended.
                break;
            }
        }
        else if ((type == EventType::ValidateCommand || type == EventType::ExecuteCommand) &&
                 InputFieldIsCommand(Event_get_commandName(self->m_KeyEvent), kInputFieldSelectAllCommand))
        {
            InputField_SelectAll(self);
            consumed = true;
        }
    }
    if (consumed)
        InputField_UpdateLabel(self);
    // Marks the event as used even when no key was waiting, as the focused field owns the
    // keyboard.
    if (eventData != nullptr)
        AbstractEventData_Use(&eventData->base);
}

// Selects the field and, if it already had focus, puts the caret at the pointer. A first press
// does not place the caret; the click that follows asks for the activation.
void InputField_OnPointerDown(InputField* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (!InputFieldCanDrag(self, eventData))
        return;
    EventSystem* system = EventSystem_get_current();
    if (InputFieldAlive(system))
        EventSystem_SetSelectedGameObject(system, Component_get_gameObject(InputFieldComponent(self)), &eventData->base);
    // Remembered before the base class handles the press, so the decision below rests on the state
    // before it.
    const bool hadFocus = self->m_Focused;
    Selectable_OnPointerDown(&self->base, eventData);
    // Where an on-screen keyboard is used and none is active, the press goes to OnSelect, which
    // can request the activation that opens it.
    if (InputFieldKeyboardSupported() && (self->m_Keyboard == nullptr || !InputFieldKeyboard_getActive(self->m_Keyboard)))
    {
        // Looked up on Selectable but dispatched virtually, so the field's own OnSelect runs.
        static kavrin::Method* onSelect = InputFieldMember(ZolvaEngine_UI_Selectable, "OnSelect", 1);
        InputFieldCall<void>(onSelect, self, &eventData->base);
        return;
    }
    if (hadFocus)
    {
        Vector2 local{};
        UISelectableScreenPointToLocal(InputFieldTextRect(self), eventData->m_Position, EventSystems::PointerEventData_get_pressEventCamera(eventData),
                                       local);
        // The visible text starts at m_DrawStart: character 3 in a window from 10 is position 13
        // in the value.
        const int32_t index = InputField_CharacterIndexFromLocalPosition(self, local) + self->m_DrawStart;
        InputFieldSetAnchor(self, index);
        InputFieldSetFocus(self, index);
    }
    InputField_UpdateLabel(self);
    EventSystems::AbstractEventData_Use(&eventData->base.base);
}

// The activation belongs to the click, that is the release over the field, and to the left button
// alone.
void InputField_OnPointerClick(InputField* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (eventData->m_Button != EventSystems::InputButton::Left)
        return;
    InputField_ActivateInputField(self);
}

// The form that accepts null, used by the three drag handlers.
bool InputField_CanDrag(InputField* self, PointerEventData* eventData) { return eventData != nullptr && InputFieldCanDrag(self, eventData); }

void InputField_OnBeginDrag(InputField* self, PointerEventData* eventData)
{
    if (InputField_CanDrag(self, eventData))
        self->m_Dragging = true;
}
void InputField_OnEndDrag(InputField* self, PointerEventData* eventData)
{
    if (InputField_CanDrag(self, eventData))
        self->m_Dragging = false;
}

// Moves the focus end to the pointer while the anchor stays at the point of the press, which makes
// the selection.
void InputField_OnDrag(InputField* self, PointerEventData* eventData)
{
    if (!InputField_CanDrag(self, eventData))
        return;
    Camera* camera = EventSystems::PointerEventData_get_pressEventCamera(eventData);
    Vector2 local{};
    UISelectableScreenPointToLocal(InputFieldTextRect(self), eventData->m_Position, camera, local);
    InputFieldSetFocus(self, InputField_CharacterIndexFromLocalPosition(self, local) + self->m_DrawStart);
    InputField_RequestCaretRebuild(self);
    self->m_DragOutside = !UISelectableContainsScreenPoint(InputFieldTextRect(self), eventData->m_Position, camera);
    // One coroutine at a time; it sets its handle back to null when it ends.
    if (self->m_DragOutside && self->m_DragScrollRoutine == nullptr)
        self->m_DragScrollRoutine = MonoBehaviour_StartCoroutine(InputFieldBehaviour(self), InputFieldScrollWhileDraggingOutside(self, eventData));
    EventSystems::AbstractEventData_Use(&eventData->base.base);
}

kavrin::IEnumerator* InputField_ScrollWhileDraggingOutside(InputField* self, PointerEventData* eventData)
{
    return InputFieldScrollWhileDraggingOutside(self, eventData);
}

void InputField_OnSelect(InputField* self, BaseEventData* eventData)
{
    // The base class shows the selected state first; the edit then starts with the next late
    // update, where the platform allows it.
    Selectable_OnSelect(&self->base, eventData);
    if (InputField_get_shouldActivateOnSelect(self))
        InputField_ActivateInputField(self);
}

// Ends the edit before the base class changes the state, so m_FocusTransitionDone is already
// cleared then. InputField_LateUpdate also calls this, with no event data.
void InputField_OnDeselect(InputField* self, BaseEventData* eventData)
{
    InputField_DeactivateInputField(self);
    Selectable_OnDeselect(&self->base, eventData);
}

// Starts an edit from the submit action. In a field being edited the return key is handled by
// InputField_HandleKeyPress, so nothing is done here.
void InputField_OnSubmit(InputField* self, BaseEventData*)
{
    if (InputFieldIsActive(self) && InputFieldInteractable(self) && !self->m_Focused)
        self->m_ActivatePending = true;
}

void InputField_DoStateTransition(InputField* self, SelectionState state, bool instant)
{
    // After the first press the field stays highlighted for as long as the flag is set, whatever
    // state is asked for. That first press itself is still shown as pressed.
    if (self->m_FocusTransitionDone)
        state = SelectionState::Highlighted;
    else if (state == SelectionState::Pressed)
        self->m_FocusTransitionDone = true;
    Selectable_DoStateTransition(&self->base, state, instant);
}

void InputField_OnFocus(InputField* self) { InputField_SelectAll(self); }

void InputField_OnEnable(InputField* self)
{
    Selectable_OnEnable(&self->base);
    // Covers a field whose text is null at this point, since the length and label code below
    // expects a string.
    if (self->m_Text == nullptr)
        self->m_Text = kavrin_string_empty();
    // Starts with the whole value as the window; the label update below narrows it as needed.
    self->m_DrawStart = 0;
    self->m_DrawEnd = InputFieldLength(self->m_Text);
    // The material callback was not registered while the field was disabled, so a change made in
    // that time is picked up now.
    if (InputFieldAlive(self->m_CaretRenderer) && InputFieldAlive(self->m_TextComponent))
        InputFieldSetCaretMaterial(self);
    if (InputFieldAlive(self->m_TextComponent))
    {
        InputFieldAddCallbacks(self);
        InputField_UpdateLabel(self);
    }
}

// Ends the edit, unregisters the field and gives up the caret mesh. The caret object and its
// renderer stay for the next time the field is enabled.
void InputField_OnDisable(InputField* self)
{
    // Forgets the coroutine, so the next activation starts a new one and does not rely on the old.
    self->m_BlinkRoutine = nullptr;
    InputField_DeactivateInputField(self);
    if (InputFieldAlive(self->m_TextComponent))
        InputFieldRemoveCallbacks(self);
    // Has to come after the deactivation, which registers the field for a caret rebuild; in the
    // other order a disabled field would stay in the registry.
    CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(InputFieldObject(self));
    if (InputFieldAlive(self->m_CaretRenderer))
        InputFieldCall<void>(INPUTFIELD_MEMBER(ZolvaEngine_CanvasRenderer, "Clear", 0), self->m_CaretRenderer);
    if (InputFieldAlive(self->m_CaretMesh))
    {
        // The field created this mesh itself and has to destroy it; InputField_get_mesh makes a
        // new one when needed.
        Object_DestroyImmediate(reinterpret_cast<Object*>(self->m_CaretMesh));
        self->m_CaretMesh = nullptr;
    }
    Selectable_OnDisable(&self->base);
}

// Storage for the class's script-visible static fields, registered by name in the class definition
// below.
struct InputFieldStatics
{
    kavrin::ArrayOf<char16_t>* s_WordSeparators;
    float k_HorizontalScrollDelay;
    float k_VerticalScrollDelay;
};

// Copies the native constants into the script statics. The native code reads the constants
// directly, so writing to the statics does not change its behaviour.
void InputField_cctor()
{
    InputFieldStatics* statics = kavrin::ClassStatics<InputFieldStatics>(ZolvaEngine_UI_InputField);
    statics->s_WordSeparators = static_cast<kavrin::ArrayOf<char16_t>*>(kavrin_array_new(System_Char, 6));
    for (uint32_t i = 0; i < 6; ++i)
        (*statics->s_WordSeparators)[i] = kInputFieldWordSeparators[i];
    statics->k_HorizontalScrollDelay = kInputFieldHorizontalScrollDelay;
    statics->k_VerticalScrollDelay = kInputFieldVerticalScrollDelay;
}

// Takes the values described at g_InputFieldEditsInPlaceOverride; InputField_ResetForTests returns
// the choice to the platform.
void InputField_SetEditsInPlaceOverrideForTests(int32_t editsInPlace) { g_InputFieldEditsInPlaceOverride = editsInPlace; }
void InputField_ResetForTests()
{
    g_InputFieldEditsInPlaceOverride = -1;
}
}
}

using namespace ZolvaEngine::UI;

// Opens the registration of one nested enum; KAVRIN_END_CLASS has to close each use.
#define INPUTFIELD_ENUM(Klass, Type, Name) KAVRIN_BEGIN_CLASS(Klass, Type, ZolvaEngine::kUIAssembly, "public enum ZolvaEngine.UI.InputField/" Name " : int")

// The content type is a serialized field, so these numbers can be in saved data; changing one
// would give stored fields another meaning. The input, line and validation types below are
// serialized as well.
INPUTFIELD_ENUM(ZolvaEngine_UI_InputField_ContentType, InputFieldContentType, "ContentType")
    KAVRIN_ENUM_VALUE(Standard, 0)
    KAVRIN_ENUM_VALUE(Autocorrected, 1)
    KAVRIN_ENUM_VALUE(IntegerNumber, 2)
    KAVRIN_ENUM_VALUE(DecimalNumber, 3)
    KAVRIN_ENUM_VALUE(Alphanumeric, 4)
    KAVRIN_ENUM_VALUE(Name, 5)
    KAVRIN_ENUM_VALUE(EmailAddress, 6)
    KAVRIN_ENUM_VALUE(Password, 7)
    KAVRIN_ENUM_VALUE(Pin, 8)
    KAVRIN_ENUM_VALUE(Custom, 9)
KAVRIN_END_CLASS()

INPUTFIELD_ENUM(ZolvaEngine_UI_InputField_InputType, InputFieldInputType, "InputType")
    KAVRIN_ENUM_VALUE(Standard, 0)
    KAVRIN_ENUM_VALUE(AutoCorrect, 1)
    KAVRIN_ENUM_VALUE(Password, 2)
KAVRIN_END_CLASS()

INPUTFIELD_ENUM(ZolvaEngine_UI_InputField_CharacterValidation, InputFieldCharacterValidation, "CharacterValidation")
    KAVRIN_ENUM_VALUE(None, 0)
    KAVRIN_ENUM_VALUE(Integer, 1)
    KAVRIN_ENUM_VALUE(Decimal, 2)
    KAVRIN_ENUM_VALUE(Alphanumeric, 3)
    KAVRIN_ENUM_VALUE(Name, 4)
    KAVRIN_ENUM_VALUE(EmailAddress, 5)
KAVRIN_END_CLASS()

INPUTFIELD_ENUM(ZolvaEngine_UI_InputField_LineType, InputFieldLineType, "LineType")
    KAVRIN_ENUM_VALUE(SingleLine, 0)
    KAVRIN_ENUM_VALUE(MultiLineSubmit, 1)
    KAVRIN_ENUM_VALUE(MultiLineNewline, 2)
KAVRIN_END_CLASS()

INPUTFIELD_ENUM(ZolvaEngine_UI_InputField_EditState, InputFieldEditState, "EditState")
    KAVRIN_ENUM_VALUE(Continue, 0)
    KAVRIN_ENUM_VALUE(Finish, 1)
KAVRIN_END_CLASS()

namespace
{
// Used when script code creates the event. InputField_ctor does the same steps inline for its own
// two events, so a change here belongs there too.
void InputFieldEndEditEvent_ctor(InputFieldEndEditEvent* self)
{
    self->base.m_ArgumentArray = nullptr;
    ZolvaEngine::Events::ZolvaEventBase_Init(&self->base.base);
}
void InputFieldValueChangedEvent_ctor(InputFieldValueChangedEvent* self)
{
    self->base.m_ArgumentArray = nullptr;
    ZolvaEngine::Events::ZolvaEventBase_Init(&self->base.base);
}
}

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_InputField_EndEditEvent, InputFieldEndEditEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.InputField/EndEditEvent : ZolvaEngine.Events.ZolvaEvent`1<string>")
    KAVRIN_METHOD(InputFieldEndEditEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_InputField_ValueChangedEvent, InputFieldValueChangedEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.InputField/ValueChangedEvent : ZolvaEngine.Events.ZolvaEvent`1<string>")
    KAVRIN_METHOD(InputFieldValueChangedEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_UI_InputField_InputValidator, InputFieldInputValidator, ZolvaEngine::kUIAssembly,
                "public sealed class ZolvaEngine.UI.InputField/InputValidator", char16_t(kavrin::String*, int32_t, char16_t))

#define INPUTFIELD_FORMER(Name) "[ZolvaEngine.Serialization.FormerlySerializedAs(\"" Name "\")] "
#define INPUTFIELD_SERIALIZED "[ZolvaEngine.SerializeField] protected"
#define INPUTFIELD_RUNTIME "[System.NonSerialized] protected"

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_InputField, InputField, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Input Field\", 31)] public class ZolvaEngine.UI.InputField : ZolvaEngine.UI.Selectable, "
                   "ZolvaEngine.EventSystems.IBeginDragHandler, "
                   "ZolvaEngine.EventSystems.IDragHandler, ZolvaEngine.EventSystems.IEndDragHandler, ZolvaEngine.EventSystems.IPointerClickHandler, "
                   "ZolvaEngine.EventSystems.ISubmitHandler, ZolvaEngine.EventSystems.IUpdateSelectedHandler, ZolvaEngine.UI.ICanvasElement, ZolvaEngine.UI.ILayoutElement")
    KAVRIN_FIELD(m_Keyboard, INPUTFIELD_RUNTIME)
    KAVRIN_FIELD(m_TextComponent, INPUTFIELD_FORMER("text") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_Placeholder, INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_ContentType, INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_InputType, INPUTFIELD_FORMER("inputType") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_AsteriskChar, INPUTFIELD_FORMER("asteriskChar") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_KeyboardType, INPUTFIELD_FORMER("keyboardType") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_LineType, INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_HideMobileInput, INPUTFIELD_FORMER("hideMobileInput") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_CharacterValidation, INPUTFIELD_FORMER("validation") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_CharacterLimit, INPUTFIELD_FORMER("characterLimit") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_OnEndEdit, INPUTFIELD_FORMER("onSubmit") INPUTFIELD_FORMER("m_OnSubmit") INPUTFIELD_FORMER("m_EndEdit") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_OnValueChanged, INPUTFIELD_FORMER("onValueChange") INPUTFIELD_FORMER("m_OnValueChange") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_OnValidateInput, INPUTFIELD_FORMER("onValidateInput") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_CaretColor, INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_CustomCaretColor, INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_SelectionColor, INPUTFIELD_FORMER("selectionColor") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_Text, INPUTFIELD_FORMER("mValue") INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_CaretBlinkRate, INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_CaretWidth, INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_ReadOnly, INPUTFIELD_SERIALIZED)
    KAVRIN_FIELD(m_AnchorIndex, INPUTFIELD_RUNTIME)
    KAVRIN_FIELD(m_FocusIndex, INPUTFIELD_RUNTIME)
    KAVRIN_FIELD(m_CaretRect, INPUTFIELD_RUNTIME)
    KAVRIN_FIELD(m_CaretVertices, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_InputTextGenerator, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_CaretRenderer, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_UpdatingLabel, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_CaretMesh, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Focused, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_ActivatePending, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Dragging, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_DragOutside, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_CaretShown, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_BlinkRoutine, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_BlinkStartTime, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_DrawStart, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_DrawEnd, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_DragScrollRoutine, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_TextAtActivation, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Canceled, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_FocusTransitionDone, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_KeyEvent, "[System.NonSerialized] private")
    KAVRIN_STATICS(InputFieldStatics)
    KAVRIN_STATIC_FIELD(s_WordSeparators, "private static readonly")
    KAVRIN_STATIC_FIELD(k_HorizontalScrollDelay, "private static readonly")
    KAVRIN_STATIC_FIELD(k_VerticalScrollDelay, "private static readonly")
    KAVRIN_METHOD(InputField_cctor, "private static .cctor()")
    KAVRIN_METHOD(InputField_ctor, "protected .ctor()")
    // Virtual slots, in this order: Append(string), then Append(char).
    KAVRIN_METHOD(InputField_AppendString, "protected virtual Append(input)")
    KAVRIN_METHOD(InputField_AppendChar, "protected virtual Append(input)")
    KAVRIN_METHOD(InputField_get_text, "public get_text()")
    KAVRIN_METHOD(InputField_set_text, "public set_text(value)")
    KAVRIN_METHOD(InputField_get_textComponent, "public get_textComponent()")
    KAVRIN_METHOD(InputField_set_textComponent, "public set_textComponent(value)")
    KAVRIN_METHOD(InputField_get_placeholder, "public get_placeholder()")
    KAVRIN_METHOD(InputField_set_placeholder, "public set_placeholder(value)")
    KAVRIN_METHOD(InputField_get_contentType, "public get_contentType()")
    KAVRIN_METHOD(InputField_set_contentType, "public set_contentType(value)")
    KAVRIN_METHOD(InputField_get_lineType, "public get_lineType()")
    KAVRIN_METHOD(InputField_set_lineType, "public set_lineType(value)")
    KAVRIN_METHOD(InputField_get_inputType, "public get_inputType()")
    KAVRIN_METHOD(InputField_set_inputType, "public set_inputType(value)")
    KAVRIN_METHOD(InputField_get_keyboardType, "public get_keyboardType()")
    KAVRIN_METHOD(InputField_set_keyboardType, "public set_keyboardType(value)")
    KAVRIN_METHOD(InputField_get_characterValidation, "public get_characterValidation()")
    KAVRIN_METHOD(InputField_set_characterValidation, "public set_characterValidation(value)")
    KAVRIN_METHOD(InputField_get_characterLimit, "public get_characterLimit()")
    KAVRIN_METHOD(InputField_set_characterLimit, "public set_characterLimit(value)")
    KAVRIN_METHOD(InputField_get_asteriskChar, "public get_asteriskChar()")
    KAVRIN_METHOD(InputField_set_asteriskChar, "public set_asteriskChar(value)")
    KAVRIN_METHOD(InputField_get_readOnly, "public get_readOnly()")
    KAVRIN_METHOD(InputField_set_readOnly, "public set_readOnly(value)")
    KAVRIN_METHOD(InputField_get_multiLine, "public get_multiLine()")
    KAVRIN_METHOD(InputField_get_wasCanceled, "public get_wasCanceled()")
    KAVRIN_METHOD(InputField_get_shouldHideMobileInput, "public get_shouldHideMobileInput()")
    KAVRIN_METHOD(InputField_set_shouldHideMobileInput, "public set_shouldHideMobileInput(value)")
    KAVRIN_METHOD(InputField_get_input, "protected get_input()")
    KAVRIN_METHOD(InputField_get_compositionString, "protected get_compositionString()")
    KAVRIN_METHOD(InputField_get_onEndEdit, "public get_onEndEdit()")
    KAVRIN_METHOD(InputField_set_onEndEdit, "public set_onEndEdit(value)")
    KAVRIN_METHOD(InputField_get_onValueChanged, "public get_onValueChanged()")
    KAVRIN_METHOD(InputField_set_onValueChanged, "public set_onValueChanged(value)")
    KAVRIN_METHOD(InputField_get_onValueChanged, "[System.Obsolete(\"onValueChange has been renamed to onValueChanged\")] public get_onValueChange()")
    KAVRIN_METHOD(InputField_set_onValueChanged, "[System.Obsolete(\"onValueChange has been renamed to onValueChanged\")] public set_onValueChange(value)")
    KAVRIN_METHOD(InputField_get_onValidateInput, "public get_onValidateInput()")
    KAVRIN_METHOD(InputField_set_onValidateInput, "public set_onValidateInput(value)")
    KAVRIN_METHOD(InputField_Validate, "protected Validate(text, pos, ch)")
    KAVRIN_METHOD(InputField_Insert, "private Insert(c)")
    KAVRIN_METHOD(InputField_DeleteSelection, "private DeleteSelection()")
    KAVRIN_METHOD(InputField_Backspace, "private Backspace()")
    KAVRIN_METHOD(InputField_DeleteForward, "private DeleteForward()")
    KAVRIN_METHOD(InputField_UpdateLabel, "protected UpdateLabel()")
    KAVRIN_METHOD(InputField_ForceLabelUpdate, "public ForceLabelUpdate()")
    KAVRIN_METHOD(InputField_NotifyValueChanged, "private NotifyValueChanged()")
    KAVRIN_METHOD(InputField_NotifyValueChangedAndRefresh, "private NotifyValueChangedAndRefresh()")
    KAVRIN_METHOD(InputField_NotifyEndEdit, "private NotifyEndEdit()")
    KAVRIN_METHOD(InputField_ApplyContentType, "private ApplyContentType()")
    KAVRIN_METHOD(InputField_ApplyLineTypeOverflow, "private ApplyLineTypeOverflow()")
    KAVRIN_METHOD(InputField_SetCustomUnlessContentTypeIn, "private SetCustomUnlessContentTypeIn(allowedContentTypes)")
    KAVRIN_METHOD(InputField_SetCustomContentType, "private SetCustomContentType()")
    KAVRIN_METHOD(InputField_CalculateLayoutInputHorizontal, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(InputField_CalculateLayoutInputVertical, "public virtual CalculateLayoutInputVertical()")
    KAVRIN_METHOD(InputField_get_minWidth, "public virtual get_minWidth()")
    KAVRIN_METHOD(InputField_get_preferredWidth, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(InputField_get_flexibleWidth, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(InputField_get_minHeight, "public virtual get_minHeight()")
    KAVRIN_METHOD(InputField_get_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(InputField_get_flexibleHeight, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(InputField_get_layoutPriority, "public virtual get_layoutPriority()")
    KAVRIN_METHOD(InputField_get_caretPosition, "public get_caretPosition()")
    KAVRIN_METHOD(InputField_set_caretPosition, "public set_caretPosition(value)")
    KAVRIN_METHOD(InputField_get_selectionAnchorPosition, "public get_selectionAnchorPosition()")
    KAVRIN_METHOD(InputField_set_selectionAnchorPosition, "public set_selectionAnchorPosition(value)")
    KAVRIN_METHOD(InputField_get_selectionFocusPosition, "public get_selectionFocusPosition()")
    KAVRIN_METHOD(InputField_set_selectionFocusPosition, "public set_selectionFocusPosition(value)")
    // Its own member: Selectable's field of the same script name stays what IsHighlighted reads.
    KAVRIN_METHOD(InputField_get_hasSelection, "protected get_hasSelection()")
    KAVRIN_METHOD(InputField_get_caretBlinkRate, "public get_caretBlinkRate()")
    KAVRIN_METHOD(InputField_set_caretBlinkRate, "public set_caretBlinkRate(value)")
    KAVRIN_METHOD(InputField_get_caretWidth, "public get_caretWidth()")
    KAVRIN_METHOD(InputField_set_caretWidth, "public set_caretWidth(value)")
    KAVRIN_METHOD(InputField_get_caretColor, "public get_caretColor()")
    KAVRIN_METHOD(InputField_set_caretColor, "public set_caretColor(value)")
    KAVRIN_METHOD(InputField_get_customCaretColor, "public get_customCaretColor()")
    KAVRIN_METHOD(InputField_set_customCaretColor, "public set_customCaretColor(value)")
    KAVRIN_METHOD(InputField_get_selectionColor, "public get_selectionColor()")
    KAVRIN_METHOD(InputField_set_selectionColor, "public set_selectionColor(value)")
    KAVRIN_METHOD(InputField_SelectAll, "protected SelectAll()")
    KAVRIN_METHOD(InputField_MoveTextEnd, "public MoveTextEnd(shift)")
    KAVRIN_METHOD(InputField_MoveTextStart, "public MoveTextStart(shift)")
    KAVRIN_METHOD(InputField_MoveLeft, "private MoveLeft(shift, ctrl)")
    KAVRIN_METHOD(InputField_MoveRight, "private MoveRight(shift, ctrl)")
    KAVRIN_METHOD(InputField_MoveUpShift, "private MoveUp(shift)")
    KAVRIN_METHOD(InputField_MoveUp, "private MoveUp(shift, goToFirstChar)")
    KAVRIN_METHOD(InputField_MoveDownShift, "private MoveDown(shift)")
    KAVRIN_METHOD(InputField_MoveDown, "private MoveDown(shift, goToLastChar)")
    KAVRIN_METHOD(InputField_SelectedText, "private SelectedText()")
    KAVRIN_METHOD(InputField_NextWordStart, "private NextWordStart()")
    KAVRIN_METHOD(InputField_PreviousWordStart, "private PreviousWordStart()")
    KAVRIN_METHOD(InputField_LineOfCharacter, "private static LineOfCharacter(charPos, generator)")
    KAVRIN_METHOD(InputField_LineStartIndex, "private static LineStartIndex(gen, line)")
    KAVRIN_METHOD(InputField_LineEndIndex, "private static LineEndIndex(gen, line)")
    KAVRIN_METHOD(InputField_IndexOnLineAbove, "private IndexOnLineAbove(caretPos, goToFirstChar)")
    KAVRIN_METHOD(InputField_IndexOnLineBelow, "private IndexOnLineBelow(caretPos, goToLastChar)")
    KAVRIN_METHOD(InputField_SelectionInDrawRange, "private SelectionInDrawRange()")
    KAVRIN_METHOD(InputField_RestartCaretBlink, "private RestartCaretBlink()")
    KAVRIN_METHOD(InputField_StartCaretBlinkIfNeeded, "private StartCaretBlinkIfNeeded()")
    KAVRIN_METHOD(InputField_CaretBlink, "private BlinkCaret()")
    KAVRIN_METHOD(InputField_FitDrawRangeToCaret, "private FitDrawRangeToCaret(caretPos)")
    KAVRIN_METHOD(InputField_CharacterIndexFromLocalPosition, "protected CharacterIndexFromLocalPosition(pos)")
    KAVRIN_METHOD(InputField_LineFromLocalPosition, "private LineFromLocalPosition(pos, generator)")
    KAVRIN_METHOD(InputField_ScreenToLocal,
                  "[System.Obsolete(\"This function is no longer used. Please use RectTransformUtility.ScreenPointToLocalPointInRectangle() instead.\")] "
                  "public ScreenToLocal(screen)")
    KAVRIN_METHOD(InputField_get_mesh, "protected get_mesh()")
    KAVRIN_METHOD(InputField_RequestCaretRebuild, "private RequestCaretRebuild()")
    KAVRIN_METHOD(InputField_Rebuild, "public virtual Rebuild(update)")
    KAVRIN_METHOD(InputField_LayoutComplete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(InputField_GraphicUpdateComplete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(InputField_get_transform, "public get_transform()")
    KAVRIN_METHOD(InputField_UpdateCaretGeometry, "private UpdateCaretGeometry()")
    KAVRIN_METHOD(InputField_SyncCaretRect, "private SyncCaretRect()")
    KAVRIN_METHOD(InputField_RefreshCaretMaterial, "private RefreshCaretMaterial()")
    KAVRIN_METHOD(InputField_CreateCaretVertices, "private CreateCaretVertices()")
    KAVRIN_METHOD(InputField_FillCaretMesh, "private FillCaretMesh(vbo)")
    KAVRIN_METHOD(InputField_BuildCaretQuad, "private BuildCaretQuad(vbo, roundingOffset)")
    KAVRIN_METHOD(InputField_BuildSelectionQuads, "private BuildSelectionQuads(vbo, roundingOffset)")
    KAVRIN_METHOD(InputField_get_isFocused, "public get_isFocused()")
    KAVRIN_METHOD(InputField_get_touchScreenKeyboard, "public get_touchScreenKeyboard()")
    KAVRIN_METHOD(InputField_get_shouldActivateOnSelect, "private get_shouldActivateOnSelect()")
    KAVRIN_METHOD(InputField_get_clipboard, "private static get_clipboard()")
    KAVRIN_METHOD(InputField_set_clipboard, "private static set_clipboard(value)")
    KAVRIN_METHOD(InputField_EditsInPlace, "private static EditsInPlace()")
    KAVRIN_METHOD(InputField_ActivateInputField, "public ActivateInputField()")
    KAVRIN_METHOD(InputField_ActivateNow, "private ActivateNow()")
    KAVRIN_METHOD(InputField_DeactivateInputField, "public DeactivateInputField()")
    KAVRIN_METHOD(InputField_LateUpdate, "protected virtual LateUpdate()")
    KAVRIN_METHOD(InputField_ReadKeyboardSelection, "private ReadKeyboardSelection()")
    KAVRIN_METHOD(InputField_IsDrawableChar, "private IsDrawableChar(c)")
    KAVRIN_METHOD(InputField_OnPointerDown, "public override OnPointerDown(eventData)")
    KAVRIN_METHOD(InputField_OnPointerClick, "public virtual OnPointerClick(eventData)")
    KAVRIN_METHOD(InputField_CanDrag, "private CanDrag(eventData)")
    KAVRIN_METHOD(InputField_OnBeginDrag, "public virtual OnBeginDrag(eventData)")
    KAVRIN_METHOD(InputField_OnDrag, "public virtual OnDrag(eventData)")
    KAVRIN_METHOD(InputField_OnEndDrag, "public virtual OnEndDrag(eventData)")
    KAVRIN_METHOD(InputField_ScrollWhileDraggingOutside, "private ScrollWhileDraggingOutside(eventData)")
    KAVRIN_METHOD(InputField_OnSelect, "public override OnSelect(eventData)")
    KAVRIN_METHOD(InputField_OnDeselect, "public override OnDeselect(eventData)")
    KAVRIN_METHOD(InputField_OnSubmit, "public virtual OnSubmit(eventData)")
    KAVRIN_METHOD(InputField_OnUpdateSelected, "public virtual OnUpdateSelected(eventData)")
    KAVRIN_METHOD(InputField_HandleKey, "protected HandleKey(evt)")
    KAVRIN_METHOD(InputField_ProcessEvent, "public ProcessEvent(e)")
    KAVRIN_METHOD(InputField_DoStateTransition, "protected override DoStateTransition(state, instant)")
    KAVRIN_METHOD(InputField_OnFocus, "protected OnFocus()")
    KAVRIN_METHOD(InputField_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(InputField_OnDisable, "protected override OnDisable()")
KAVRIN_END_CLASS()
