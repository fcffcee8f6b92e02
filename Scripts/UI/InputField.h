#pragma once

// The widget library's text entry control. The field keeps the value (UTF-16 code units, like every
// script string), filters what is typed, and writes a display string into a separate Text element;
// it draws the caret or the selection into a caret object of its own beside that text. Input
// arrives by one of two roads: on platforms with an on-screen keyboard the keyboard's text is read
// once a frame in LateUpdate; elsewhere queued key presses are handled one by one.
//
// `InputField_X` is the body of member X; the two `Append` overloads are virtual and are called
// through their slots by the key road.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

namespace ZolvaEngine
{
struct TouchScreenKeyboard;

namespace UI
{
enum class InputFieldContentType : int32_t
{
    Standard = 0,
    Autocorrected = 1,
    IntegerNumber = 2,
    DecimalNumber = 3,
    Alphanumeric = 4,
    Name = 5,
    EmailAddress = 6,
    Password = 7,
    Pin = 8,
    Custom = 9,
};

enum class InputFieldInputType : int32_t
{
    Standard = 0,
    AutoCorrect = 1,
    Password = 2,
};

enum class InputFieldCharacterValidation : int32_t
{
    None = 0,
    Integer = 1,
    Decimal = 2,
    Alphanumeric = 3,
    Name = 4,
    EmailAddress = 5,
};

enum class InputFieldLineType : int32_t
{
    SingleLine = 0,
    MultiLineSubmit = 1,
    MultiLineNewline = 2,
};

enum class InputFieldEditState : int32_t
{
    Continue = 0,
    Finish = 1,
};

// Both events carry the value; strings travel as the object instantiation of the event.
struct InputFieldEndEditEvent
{
    Events::ZolvaEvent1<kavrin::Object*> base;
};
struct InputFieldValueChangedEvent
{
    Events::ZolvaEvent1<kavrin::Object*> base;
};
// (text, charIndex, addedChar) -> the character to insert, or 0 to refuse it.
struct InputFieldInputValidator
{
    kavrin::corlib::Delegate base;
};

// A queued key press as the key road reads it (the immediate-mode GUI's key event).
struct InputFieldKeyPress
{
    int32_t keyCode;
    int32_t modifiers; // 1 shift, 2 control, 4 alt, 8 command
    char16_t character;
};

struct InputField
{
    Selectable base;
    TouchScreenKeyboard* m_Keyboard;
    Text* m_TextComponent;
    Graphic* m_Placeholder;
    InputFieldContentType m_ContentType;
    InputFieldInputType m_InputType;
    char16_t m_AsteriskChar;
    int32_t m_KeyboardType;
    InputFieldLineType m_LineType;
    bool m_HideMobileInput;
    InputFieldCharacterValidation m_CharacterValidation;
    int32_t m_CharacterLimit;
    InputFieldEndEditEvent* m_OnEndEdit;
    InputFieldValueChangedEvent* m_OnValueChanged;
    InputFieldInputValidator* m_OnValidateInput;
    Color m_CaretColor;
    bool m_CustomCaretColor;
    Color m_SelectionColor;
    kavrin::String* m_Text;
    float m_CaretBlinkRate;
    int32_t m_CaretWidth;
    bool m_ReadOnly;
    int32_t m_AnchorIndex;
    int32_t m_FocusIndex;
    RectTransform* m_CaretRect;
    kavrin::ArrayOf<UIVertex>* m_CaretVertices;
    TextGenerator* m_InputTextGenerator;
    CanvasRenderer* m_CaretRenderer;
    bool m_UpdatingLabel;
    Mesh* m_CaretMesh;
    bool m_Focused;
    bool m_ActivatePending;
    bool m_Dragging;
    bool m_DragOutside;
    bool m_CaretShown;
    Coroutine* m_BlinkRoutine;
    float m_BlinkStartTime;
    int32_t m_DrawStart;
    int32_t m_DrawEnd;
    Coroutine* m_DragScrollRoutine;
    kavrin::String* m_TextAtActivation;
    bool m_Canceled;
    bool m_FocusTransitionDone;
    Event* m_KeyEvent;
};

// The typed-character cap of the key road (assigned values are not capped).
inline constexpr int32_t kInputFieldTypingLimit = 16381;

void InputField_ctor(InputField* self);

// ---- content (value, filters, editing, label, events) ----
kavrin::String* InputField_get_text(InputField* self);
void InputField_set_text(InputField* self, kavrin::String* value);
void InputField_set_textComponent(InputField* self, Text* value);
Text* InputField_get_textComponent(InputField* self);
void InputField_set_placeholder(InputField* self, Graphic* value);
void InputField_set_contentType(InputField* self, InputFieldContentType value);
void InputField_set_lineType(InputField* self, InputFieldLineType value);
void InputField_set_inputType(InputField* self, InputFieldInputType value);
void InputField_set_keyboardType(InputField* self, int32_t value);
void InputField_set_characterValidation(InputField* self, InputFieldCharacterValidation value);
void InputField_set_characterLimit(InputField* self, int32_t value);
void InputField_set_asteriskChar(InputField* self, char16_t value);
bool InputField_get_multiLine(InputField* self);
bool InputField_get_shouldHideMobileInput(InputField* self);
kavrin::String* InputField_get_compositionString(InputField* self);
char16_t InputField_Validate(InputField* self, kavrin::String* text, int32_t pos, char16_t ch);
void InputField_AppendString_Virtual(InputField* self, kavrin::String* input);
void InputField_AppendChar_Virtual(InputField* self, char16_t input);
void InputField_Insert(InputField* self, char16_t c);
void InputField_DeleteSelection(InputField* self);
void InputField_Backspace(InputField* self);
void InputField_DeleteForward(InputField* self);
void InputField_UpdateLabel(InputField* self);
void InputField_NotifyValueChanged(InputField* self);
void InputField_NotifyEndEdit(InputField* self);
void InputField_ApplyContentType(InputField* self);
float InputField_get_preferredWidth(InputField* self);
float InputField_get_preferredHeight(InputField* self);
// Whether the field edits in place from key presses (no on-screen keyboard on this platform).
bool InputField_EditsInPlace();

// ---- caret, selection, display window ----
int32_t InputField_get_caretPosition(InputField* self);
void InputField_set_caretPosition(InputField* self, int32_t value);
void InputField_set_selectionAnchorPosition(InputField* self, int32_t value);
void InputField_set_selectionFocusPosition(InputField* self, int32_t value);
// `hasSelection` of the script class; Selectable's field of that name is another thing.
bool InputField_get_hasSelection(InputField* self);
void InputField_set_caretBlinkRate(InputField* self, float value);
void InputField_set_caretWidth(InputField* self, int32_t value);
void InputField_set_customCaretColor(InputField* self, bool value);
void InputField_SelectAll(InputField* self);
void InputField_MoveTextStart(InputField* self, bool shift);
void InputField_MoveTextEnd(InputField* self, bool shift);
void InputField_MoveLeft(InputField* self, bool shift, bool ctrl);
void InputField_MoveRight(InputField* self, bool shift, bool ctrl);
void InputField_MoveUp(InputField* self, bool shift, bool goToFirstChar);
void InputField_MoveDown(InputField* self, bool shift, bool goToLastChar);
kavrin::String* InputField_SelectedText(InputField* self);
int32_t InputField_NextWordStart(InputField* self);
int32_t InputField_PreviousWordStart(InputField* self);
void InputField_RestartCaretBlink(InputField* self);
// The blink coroutine (BlinkCaret), for a caller that steps it.
kavrin::IEnumerator* InputField_CaretBlink(InputField* self);
void InputField_FitDrawRangeToCaret(InputField* self, int32_t caretPos);
int32_t InputField_CharacterIndexFromLocalPosition(InputField* self, Vector2 pos);
void InputField_RequestCaretRebuild(InputField* self);
Mesh* InputField_get_mesh(InputField* self);
void InputField_FillCaretMesh(InputField* self, Mesh* mesh);
void InputField_BuildCaretQuad(InputField* self, VertexHelper* vbo, Vector2 roundingOffset);
void InputField_BuildSelectionQuads(InputField* self, VertexHelper* vbo, Vector2 roundingOffset);
void InputField_UpdateCaretGeometry(InputField* self);
void InputField_Rebuild(InputField* self, CanvasUpdate update);

// ---- focus, keyboard, keys, pointer ----
bool InputField_get_isFocused(InputField* self);
bool InputField_get_wasCanceled(InputField* self);
void InputField_ActivateInputField(InputField* self);
void InputField_ActivateNow(InputField* self);
void InputField_DeactivateInputField(InputField* self);
void InputField_LateUpdate(InputField* self);
InputFieldEditState InputField_HandleKeyPress(InputField* self, InputFieldKeyPress key);
// What the selected field does with the frame's queued key presses: each through HandleKey; a
// finishing key ends the edit and the rest of the queue is left.
void InputField_ProcessKeyPresses(InputField* self, const InputFieldKeyPress* keys, int32_t count);
// The selected field's frame: every queued GUI event through HandleKey (key presses) or select-all
// (the command of that name); a finishing key ends the edit and leaves the rest of the queue.
void InputField_OnUpdateSelected(InputField* self, EventSystems::BaseEventData* eventData);
InputFieldEditState InputField_HandleKey(InputField* self, Event* evt);
void InputField_ProcessEvent(InputField* self, Event* e);
// The system copy buffer (GUIUtility.systemCopyBuffer).
kavrin::String* InputField_get_clipboard();
void InputField_set_clipboard(kavrin::String* value);
void InputField_OnPointerDown(InputField* self, EventSystems::PointerEventData* eventData);
void InputField_OnPointerClick(InputField* self, EventSystems::PointerEventData* eventData);
void InputField_OnBeginDrag(InputField* self, EventSystems::PointerEventData* eventData);
void InputField_OnDrag(InputField* self, EventSystems::PointerEventData* eventData);
// The drag-scroll coroutine, for a caller that steps it.
kavrin::IEnumerator* InputField_ScrollWhileDraggingOutside(InputField* self, EventSystems::PointerEventData* eventData);
void InputField_OnEndDrag(InputField* self, EventSystems::PointerEventData* eventData);
void InputField_OnSelect(InputField* self, EventSystems::BaseEventData* eventData);
void InputField_OnDeselect(InputField* self, EventSystems::BaseEventData* eventData);
void InputField_OnSubmit(InputField* self, EventSystems::BaseEventData* eventData);
void InputField_OnEnable(InputField* self);
void InputField_OnDisable(InputField* self);

// Test hooks: the in-place road on a platform that has a keyboard (-1 clears the override).
void InputField_SetEditsInPlaceOverrideForTests(int32_t editsInPlace);
void InputField_ResetForTests();
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_InputField);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_InputField_ContentType);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_InputField_InputType);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_InputField_CharacterValidation);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_InputField_LineType);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_InputField_EditState);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_InputField_EndEditEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_InputField_ValueChangedEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_InputField_InputValidator);
