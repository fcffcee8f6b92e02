#pragma once

// The immediate-mode GUI module's script classes ("ZolvaEngine.IMGUIModule.dll"): Event,
// GUIContent, GUIStyle and GUIStyleState, GUISkin, GUIUtility's copy buffer and GUI frame, the
// OnGUI display attribute and the text editor's record.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

#include <cstdint>

namespace ZolvaEngine
{
inline constexpr const char kIMGUIModuleAssembly[] = "ZolvaEngine.IMGUIModule.dll";

// The event types script code names (ZolvaEngine.EventType).
enum class EventType : int32_t
{
    MouseDown = 0,
    MouseUp = 1,
    MouseMove = 2,
    MouseDrag = 3,
    KeyDown = 4,
    KeyUp = 5,
    ScrollWheel = 6,
    Repaint = 7,
    Layout = 8,
    Ignore = 11,
    Used = 12,
    ValidateCommand = 13,
    ExecuteCommand = 14,
};

// ZolvaEngine.Event: a script view of one native GUI event, which it owns.
struct Event
{
    kavrin::Object header;
    intptr_t m_Ptr;
};

// The statics: the current event, and the one event every native dispatch reuses.
struct EventStatics
{
    Event* s_Current;
    Event* s_MasterEvent;
};

Event* Event_New();
// Called by the native GUI before every dispatch: the master event (made on first use) takes the
// display, becomes current, and its record becomes that display's current GUI event.
void Event_Internal_MakeMasterEventCurrent(int32_t displayIndex);
// Copies the front of the frame's GUI event queue into outEvent and removes it; false when empty.
bool Event_PopEvent(Event* outEvent);
EventType Event_get_type(Event* self);
int32_t Event_get_modifiers(Event* self);
char16_t Event_get_character(Event* self);
int32_t Event_get_keyCode(Event* self);
kavrin::String* Event_get_commandName(Event* self);
// The stored type; type (above) is the type as the event's display filters it, and
// GetTypeForControl filters it for one control (the hot or keyboard control sees its own events).
EventType Event_get_rawType(Event* self);
EventType Event_GetTypeForControl(Event* self, int32_t controlID);
Vector2 Event_get_mousePosition(Event* self);
Vector2 Event_get_delta(Event* self);
// activeEvent: the current event (the master event during a dispatch).
Event* Event_get_current();
// isKeyEvent: KeyDown or KeyUp; isMouseEvent: types 0 to 3, 16, 20 and 21.
bool Event_get_isKeyEvent(Event* self);
bool Event_get_isMouseEvent(Event* self);
// Marks the event used; on a repaint or layout event a warning is logged first.
void Event_Use(Event* self);
// Key events hash their key code, mouse events their position, combined with the modifiers.
int32_t Event_GetHashCode(Event* self);
// Same type and modifiers (bit 32 aside), then the same key code or mouse position; other
// events are equal only to themselves.
bool Event_Equals(Event* self, kavrin::Object* other);
kavrin::String* Event_ToString(Event* self);

// ZolvaEngine.GUIContent: a control's text, image and tooltip (the native side reads these fields
// by name). Its statics: the text, image and text-and-image scratch contents, and none.
struct GUIContent
{
    kavrin::Object header;
    kavrin::String* m_Text;
    Texture* m_Image;
    kavrin::String* m_Tooltip;
};
struct GUIContentStatics
{
    GUIContent* s_Text;
    GUIContent* s_Image;
    GUIContent* s_TextImage;
    GUIContent* none;
};
// A content with this text, no image and an empty tooltip.
GUIContent* GUIContent_New(kavrin::String* text);
GUIContent* GUIContent_none();
// The text scratch content holding text (and an empty tooltip).
GUIContent* GUIContent_Scratch(kavrin::String* text);
// Drops what the scratch contents hold, so no text or image stays reachable past a GUI frame.
void GUIContent_ResetScratch();

// ZolvaEngine.GUIStyle: owns one native style record (drawing and measuring are native); its
// state and offset views are made on first access and point into that record.
struct GUIStyleState;
struct GUIStyle
{
    kavrin::Object header;
    intptr_t nativeStyle;
    GUIStyleState* m_NormalState;
    GUIStyleState* m_HoverState;
    GUIStyleState* m_ActiveState;
    RectOffset* paddingOffset;
    RectOffset* marginOffset;
};
struct GUIStyleStatics
{
    GUIStyle* s_NoneStyle;
};
// ZolvaEngine.GUIStyleState: one state record (background texture id, text colour); it frees the
// record only when it owns it (no source style).
struct GUIStyleState
{
    kavrin::Object header;
    intptr_t nativeState;
    GUIStyle* m_SourceStyle;
};
GUIStyle* GUIStyle_New();
// The none style: one shared object, made on first use.
GUIStyle* GUIStyle_get_noneStyle();
kavrin::String* GUIStyle_get_name(GUIStyle* self);
void GUIStyle_set_name(GUIStyle* self, kavrin::String* value);
bool GUIStyle_get_stretchHeight(GUIStyle* self);
void GUIStyle_set_stretchHeight(GUIStyle* self, bool value);
bool GUIStyle_get_wordWrap(GUIStyle* self);
float GUIStyle_get_fixedHeight(GUIStyle* self);
int32_t GUIStyle_get_imagePosition(GUIStyle* self);
GUIStyleState* GUIStyle_get_normal(GUIStyle* self);
GUIStyleState* GUIStyle_get_hover(GUIStyle* self);
GUIStyleState* GUIStyle_get_active(GUIStyle* self);
RectOffset* GUIStyle_get_margin(GUIStyle* self);
RectOffset* GUIStyle_get_padding(GUIStyle* self);
void GUIStyle_set_margin(GUIStyle* self, RectOffset* value);
// A null content logs an error and draws nothing.
void GUIStyle_DrawContent(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID);
void GUIStyle_DrawContentOn(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on);
void GUIStyle_DrawStates(GUIStyle* self, Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
Vector2 GUIStyle_MeasureWithLimits(GUIStyle* self, GUIContent* content, Vector2 constraints);
float GUIStyle_HeightForWidth(GUIStyle* self, GUIContent* content, float width);
void GUIStyle_WidthRange(GUIStyle* self, GUIContent* content, float& minWidth, float& maxWidth);
bool GUIStyle_get_heightDependsOnWidth(GUIStyle* self);
kavrin::String* GUIStyle_ToString(GUIStyle* self);
void GUIStyle_SetDefaultFont(Font* font);
GUIStyleState* GUIStyleState_New();
GUIStyleState* GUIStyleState_FromStyle(GUIStyle* style, intptr_t record);
void GUIStyleState_set_textColor(GUIStyleState* self, Color value);

// ZolvaEngine.GUISkinSettings: five stored values no operation of this system reads.
struct GUISkinSettings
{
    kavrin::Object header;
    bool m_DoubleClickSelectsWord;
    bool m_TripleClickSelectsLine;
    Color m_CursorColor;
    float m_CursorFlashSpeed;
    Color m_SelectionColor;
};

// ZolvaEngine.GUISkin: a stored asset with a font, twenty built-in styles (slots 1 to 20 below, in
// order), custom styles and its settings; styles are found by name regardless of letter case.
inline constexpr int kGUISkinBuiltinStyleCount = 20;
struct GUISkin
{
    ScriptableObject base;
    Font* font;
    GUIStyle* boxStyle;
    GUIStyle* buttonStyle;
    GUIStyle* toggleStyle;
    GUIStyle* labelStyle;
    GUIStyle* textFieldStyle;
    GUIStyle* textAreaStyle;
    GUIStyle* windowStyle;
    GUIStyle* horizontalSliderStyle;
    GUIStyle* horizontalSliderThumbStyle;
    GUIStyle* verticalSliderStyle;
    GUIStyle* verticalSliderThumbStyle;
    GUIStyle* horizontalScrollbarStyle;
    GUIStyle* horizontalScrollbarThumbStyle;
    GUIStyle* horizontalScrollbarLeftButtonStyle;
    GUIStyle* horizontalScrollbarRightButtonStyle;
    GUIStyle* verticalScrollbarStyle;
    GUIStyle* verticalScrollbarThumbStyle;
    GUIStyle* verticalScrollbarUpButtonStyle;
    GUIStyle* verticalScrollbarDownButtonStyle;
    GUIStyle* scrollViewStyle;
    kavrin::ArrayOf<GUIStyle*>* m_CustomStyles;
    GUISkinSettings* skinSettings;
    kavrin::Dictionary<kavrin::String*, GUIStyle*>* styleMap;
};
// GUISkin.SkinChangedDelegate: told when a skin becomes current (nothing installs one here).
struct GUISkinChangedDelegate { kavrin::corlib::Delegate base; };
struct GUISkinStatics
{
    GUIStyle* s_ErrorStyle;
    GUISkinChangedDelegate* s_SkinChanged;
    GUISkin* s_CurrentSkin;
};
GUISkin* GUISkin_New();
// The built-in slot number n (1 to 20) of the skin, by reference.
GUIStyle*& GUISkin_Slot(GUISkin* self, int slot);
void GUISkin_BuildStyleMap(GUISkin* self);
// The style stored under the name (any letter case), or null; a destroyed skin logs an error.
GUIStyle* GUISkin_LookupStyle(GUISkin* self, kavrin::String* name);
// LookupStyle, or (with a warning) the error style.
GUIStyle* GUISkin_StyleOrError(GUISkin* self, kavrin::String* name);
// Makes the skin current: its font becomes the default font of style drawing.
void GUISkin_Activate(GUISkin* self);
GUIStyle* GUISkin_get_errorStyle();
GUISkin* GUISkin_get_current();

// ZolvaEngine.FocusType: how a control id takes part in keyboard focus (Passive: scroll views).
enum class FocusType : int32_t
{
    Native = 0,
    Keyboard = 1,
    Passive = 2,
};

// The hooks native callers may install on GUIUtility (nothing in this build does).
struct GUIUtilityCaptureHook { kavrin::corlib::Delegate base; };
struct GUIUtilityProcessEventHook { kavrin::corlib::Delegate base; };
struct GUIUtilityEndContainerHook { kavrin::corlib::Delegate base; };

// ZolvaEngine.GUIUtility (static members only). Its statics: the skin mode and the owner's
// instance id of the running GUI frame (from BeginGUI), and the four hooks.
struct GUIUtilityStatics
{
    int32_t s_SkinMode;
    int32_t s_OwnerId;
    kavrin::Object* s_TakeCaptureHook;
    kavrin::Object* s_ReleaseCaptureHook;
    kavrin::Object* s_ProcessEventHook;
    kavrin::Object* s_EndContainerHook;
};
float GUIUtility_get_pixelsPerPoint();
int32_t GUIUtility_get_guiDepth();
void GUIUtility_set_mouseUsed(bool value);
// A control id for the current pass (the rect, zero when not given, is a focusable control's).
int32_t GUIUtility_GetControlID(int32_t hint, FocusType focusType);
int32_t GUIUtility_GetControlIDRect(int32_t hint, FocusType focusType, Rect rect);
int32_t GUIUtility_get_hotControl();
void GUIUtility_set_hotControl(int32_t value);
// The default skin for the frame's skin mode; null when the native answer is no GUISkin.
kavrin::Object* GUIUtility_FetchDefaultSkin();
// Raises an argument error outside a running GUI frame (guiDepth 0).
void GUIUtility_CheckInsideGUI();
// The state object of a control: the cached one when it has exactly that type, else a new one
// (default constructor) that replaces it.
kavrin::Object* GUIUtility_GetControlState(kavrin::Object* type, int32_t controlID);
// The hooks' answers; false (nothing done) without a hook.
bool GUIUtility_EndContainerGUIFromException(kavrin::Object* exception);
bool GUIUtility_ProcessEvent(int32_t instanceID, intptr_t nativeEventPtr);
void GUIUtility_TakeCapture();
void GUIUtility_RemoveCapture();
kavrin::String* GUIUtility_get_systemCopyBuffer();
void GUIUtility_set_systemCopyBuffer(kavrin::String* value);
void GUIUtility_ExitGUI();
// The dispatcher's frame around each OnGUI call: BeginGUI keeps the skin mode and owner and clears
// GUI.changed; EndGUI empties the scratch contents and leaves the frame.
void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t usesLayout);
void GUIUtility_EndGUI(int32_t layoutType);
// Whether the exception, looked at through invocation wrappers, is the GUI's exit signal.
bool GUIUtility_IsExitSignal(kavrin::Object* exception);
// Leaves the GUI frame; true when the exception was the exit signal (the dispatcher keeps quiet).
bool GUIUtility_EndGUIFromException(kavrin::Object* exception);

// ZolvaEngine.GUIExitException: the GUI's exit signal; raised by GUI code to end its GUI call
// without the dispatcher logging it (nothing in this build raises it).
struct GUIExitException
{
    kavrin::corlib::Exception base;
};

// ZolvaEngine.GUITargetAttribute: the displays (bit n = display n) an OnGUI method is called on.
// Made without arguments it names all eight displays; display indices lie from 0 to 7.
struct GUITargetAttribute
{
    kavrin::Object header;
    int32_t displayMask;
};
void GUITargetAttribute_ctor(GUITargetAttribute* self);
void GUITargetAttribute_ctorOne(GUITargetAttribute* self, int32_t displayIndex);
void GUITargetAttribute_ctorTwo(GUITargetAttribute* self, int32_t displayIndex, int32_t displayIndex1);
void GUITargetAttribute_ctorMany(GUITargetAttribute* self, int32_t displayIndex, int32_t displayIndex1,
                                 kavrin::ArrayOf<int32_t>* displayIndexList);
// The mask of the first GUITargetAttribute (exactly that class) on the instance method of that
// name, its own or inherited from the declarations it overrides; -1 without such a method or
// attribute. An argument that is not a display index logs an error and raises.
int32_t GUITargetAttribute_GetGUITargetAttrValue(kavrin::Object* type, kavrin::String* methodName);

// ZolvaEngine.TextEditor: the record of a text control's editing state (no editing operation
// belongs to it in this build). A new one is all zero, false and null but for its style (the none
// style), its content (a new empty GUIContent) and the remembered column (-1, none).
struct TextEditor
{
    kavrin::Object header;
    int32_t controlID;
    GUIStyle* style;
    GUIContent* content;
    bool multiline;
    bool hasHorizontalCursorPos;
    bool isPasswordField;
    bool revealCursor;
    Vector2 scrollOffset;
    Vector2 graphicalCursorPos;
    Vector2 graphicalSelectCursorPos;
    int32_t cursorIndex;
    int32_t selectIndex;
    int32_t doubleClickIndex;
    int32_t rememberedColumn;
};
TextEditor* TextEditor_New();
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Event);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIUtility);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIContent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIStyle);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIStyleState);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUISkin);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUISkinSettings);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIControlStateCache);
KAVRIN_DECLARE_CLASS(ZolvaEngine_FocusType);
KAVRIN_DECLARE_CLASS(Dictionary_IMGUIControlStates);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIUtility_CaptureHook);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIUtility_ProcessEventHook);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIUtility_EndContainerHook);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUITargetAttribute);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIExitException);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextEditor);

// Automatic layout: entries (one reserved rectangle with limits and stretch weights), groups
// (ordered children stacked vertically or horizontally), size constraints and wrapped-text entries.
namespace ZolvaEngine
{
struct GUILayoutConstraint
{
    kavrin::Object header;
    int32_t kind;
    kavrin::Object* value;
};
// The constraint kinds entries and groups understand; other kinds are ignored.
enum GUILayoutConstraintKind : int32_t
{
    kGUILayoutFixedWidth = 0,
    kGUILayoutFixedHeight = 1,
    kGUILayoutMinWidth = 2,
    kGUILayoutMaxWidth = 3,
    kGUILayoutMinHeight = 4,
    kGUILayoutMaxHeight = 5,
    kGUILayoutStretchWidth = 6,
    kGUILayoutStretchHeight = 7,
    kGUILayoutSpacing = 13,
};
using GUILayoutConstraintArray = kavrin::ArrayOf<GUILayoutConstraint*>;

struct GUILayoutEntry
{
    kavrin::Object header;
    float minWidth;
    float maxWidth;
    float minHeight;
    float maxHeight;
    Rect rect;
    int32_t stretchX;
    int32_t stretchY;
    GUIStyle* m_Style;
};
struct GUILayoutEntryStatics
{
    Rect kLayoutPassRect;
    int32_t s_DumpIndent;
    // The plain entries and groups of replaced trees, kept for the next trees to take (both
    // List<GUILayoutEntry>): a layout event then rebuilds its tree without allocating.
    kavrin::Object* s_SpareEntries;
    kavrin::Object* s_SpareGroups;
    // The first spare of each list not taken yet.
    int32_t s_SpareEntryHead;
    int32_t s_SpareGroupHead;
};
struct GUILayoutGroup
{
    GUILayoutEntry base;
    kavrin::Object* entries; // List<GUILayoutEntry>
    bool vertical;
    bool originAtZero;
    float spacing;
    bool belongsToWindow;
    int32_t windowId;
    int32_t nextEntryIndex;
    int32_t stretchSumX;
    int32_t stretchSumY;
    bool heightOptionGiven;
    bool widthOptionGiven;
    float contentMinWidth;
    float contentMaxWidth;
    float contentMinHeight;
    float contentMaxHeight;
    RectOffset* ownMargin;
};
struct GUIWrappedTextEntry
{
    GUILayoutEntry base;
    GUIContent* content;
    float forcedMinHeight;
    float forcedMaxHeight;
};

GUILayoutConstraint* GUILayoutConstraint_New(int32_t kind, kavrin::Object* value);
GUILayoutEntry* GUILayoutEntry_New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                                   GUILayoutConstraintArray* constraints);
GUILayoutGroup* GUILayoutGroup_New();
GUIWrappedTextEntry* GUIWrappedTextEntry_New(GUIStyle* style, GUIContent* content, GUILayoutConstraintArray* constraints);
// A plain entry or group in the state its constructor gives (an entry also with the style and
// constraints applied), taken from the spare nodes when there are any, else made.
GUILayoutEntry* GUILayoutEntry_Obtain(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                                      GUILayoutConstraintArray* constraints);
GUILayoutGroup* GUILayoutGroup_Obtain();
// Hands the plain entries and groups of an owner's replaced tree that nothing uses any more (its
// root and areas group, then every plain node below them in declaration order) to the spares and
// empties their child lists. Nodes of other classes and what lies below them are left alone, and
// a node is handed over once however often it is listed. Either group may be null. Returns the
// number of nodes handed over.
int32_t GUILayoutRecycleTrees(GUILayoutGroup* root, GUILayoutGroup* areas);
// The numbers of spare entries and spare groups.
int32_t GUILayoutSpareEntryCount();
int32_t GUILayoutSpareGroupCount();
GUIStyle* GUILayoutEntry_get_style(GUILayoutEntry* self);
void GUILayoutEntry_set_style(GUILayoutEntry* self, GUIStyle* style);
// The passes and style steps, dispatched to the node's own class (groups and scroll groups
// override them).
void GUILayoutEntry_CallMeasureWidth(GUILayoutEntry* self);
void GUILayoutEntry_CallMeasureHeight(GUILayoutEntry* self);
void GUILayoutEntry_CallPlaceHorizontally(GUILayoutEntry* self, float x, float width);
void GUILayoutEntry_CallPlaceVertically(GUILayoutEntry* self, float y, float height);
void GUILayoutEntry_CallApplyConstraints(GUILayoutEntry* self, GUILayoutConstraintArray* constraints);
RectOffset* GUILayoutEntry_CallGetMargin(GUILayoutEntry* self);
kavrin::String* GUILayoutEntry_CallToString(GUILayoutEntry* self);
// The group's own implementations, for derived groups that run them as their base step.
void GUILayoutGroup_MeasureWidth(GUILayoutGroup* self);
void GUILayoutGroup_MeasureHeight(GUILayoutGroup* self);
void GUILayoutGroup_PlaceHorizontally(GUILayoutGroup* self, float x, float width);
void GUILayoutGroup_PlaceVertically(GUILayoutGroup* self, float y, float height);
void GUILayoutGroup_AddEntry(GUILayoutGroup* self, GUILayoutEntry* entry);
int32_t GUILayoutGroup_EntryCount(GUILayoutGroup* self);
GUILayoutEntry* GUILayoutGroup_EntryAt(GUILayoutGroup* self, int32_t index);
GUILayoutEntry* GUILayoutGroup_NextEntry(GUILayoutGroup* self);
void GUILayoutGroup_Rewind(GUILayoutGroup* self);
// Halves go to the even neighbour, so rounding errors along a row do not drift one way.
float GUILayoutRoundToEven(float value);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_GUILayoutConstraint);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUILayoutEntry);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUILayoutGroup);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIWrappedTextEntry);
KAVRIN_DECLARE_CLASS(List_GUILayoutEntry);

// The layout of one GUI owner (or window) between the events of a frame, and the utility that
// builds the tree in the layout event and replays it in the later events.
namespace ZolvaEngine
{
struct GUILayoutState
{
    kavrin::Object header;
    GUILayoutGroup* topGroup;
    kavrin::Object* groupStack; // Stack<GUILayoutGroup>
    GUILayoutGroup* areasGroup;
};
struct GUILayoutUtilityStatics
{
    kavrin::Object* s_OwnerStates;  // Dictionary<int, object>
    kavrin::Object* s_WindowStates; // Dictionary<int, object>
    GUILayoutState* s_Current;
    Rect kLayoutPassRect;
    GUIStyle* s_SpacerStyle;
};
GUILayoutUtilityStatics* GUILayoutUtility_Statics();
GUILayoutState* GUILayoutUtility_SelectLayoutState(int32_t id, bool forWindow);
void GUILayoutUtility_BeginPass(int32_t ownerId);
void GUILayoutUtility_BeginWindowLayout(int32_t windowId, GUIStyle* style, GUILayoutConstraintArray* constraints);
void GUILayoutUtility_LayoutScreen();
void GUILayoutUtility_LayoutScreenUnclamped();
void GUILayoutUtility_LayoutAreas(GUILayoutGroup* group);
void GUILayoutUtility_LayoutArea(GUILayoutGroup* group);
// The group classes are passed as runtime classes; CreateGroup raises for a class that is no group.
GUILayoutGroup* GUILayoutUtility_CreateGroup(kavrin::Class* klass);
GUILayoutGroup* GUILayoutUtility_OpenGroup(GUIStyle* style, GUILayoutConstraintArray* constraints, kavrin::Class* klass);
void GUILayoutUtility_CloseGroup();
GUILayoutGroup* GUILayoutUtility_OpenArea(GUIStyle* style, kavrin::Class* klass);
Rect GUILayoutUtility_ReserveRect(GUIContent* content, GUIStyle* style, GUILayoutConstraintArray* constraints);
GUIStyle* GUILayoutUtility_get_spacerStyle();
Rect GUILayoutUtility_GetWindowRect(int32_t windowId);
void GUILayoutUtility_MoveWindow(int32_t windowId, Rect rect);
int32_t GUILayoutUtility_StackCount();
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_GUILayoutState);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUILayoutUtility);
KAVRIN_DECLARE_CLASS(Stack_GUILayoutGroup);

// A layout group whose own size does not follow its content: it reports the client size that a
// scroll view then scrolls over, and makes room for the scrollbars it needs.
namespace ZolvaEngine
{
struct GUIScrollGroup
{
    GUILayoutGroup base;
    float measuredMinWidth;
    float measuredMaxWidth;
    float measuredMinHeight;
    float measuredMaxHeight;
    float clientWidth;
    float clientHeight;
    bool allowScrollX;
    bool allowScrollY;
    bool showScrollbarX;
    bool showScrollbarY;
    GUIStyle* scrollbarStyleX;
    GUIStyle* scrollbarStyleY;
};
// The per-control state of a scroll view.
struct ScrollViewState
{
    kavrin::Object header;
    Rect frameRect;
    Rect shownRect;
    Rect contentRect;
    Vector2 scrollOffset;
    bool pendingApply;
};
GUIScrollGroup* GUIScrollGroup_New();
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIScrollGroup);
KAVRIN_DECLARE_CLASS(ZolvaEngine_ScrollViewState);

// ZolvaEngine.GUIAutoLayout: the layout façade script code calls (size constraints so far).
namespace ZolvaEngine
{
GUILayoutConstraint* GUIAutoLayout_MakeFixedWidth(float width);
GUILayoutConstraint* GUIAutoLayout_MakeFixedHeight(float height);
}

// The rest of the façade: controls, columns, screen areas, scroll areas and windows laid out
// automatically.
namespace ZolvaEngine
{
struct GUIWindowFunction;
// A window function wrapped so that the window's root group takes the window's rectangle, style
// and constraints in the layout event before the function runs.
struct GUILayoutWindowCall
{
    kavrin::Object header;
    GUIWindowFunction* function;
    Rect screenRect;
    GUILayoutConstraintArray* constraints;
    GUIStyle* style;
};
GUILayoutWindowCall* GUILayoutWindowCall_New(GUIWindowFunction* function, Rect screenRect, GUILayoutConstraintArray* constraints, GUIStyle* style);
void GUILayoutWindowCall_Run(GUILayoutWindowCall* self, int32_t windowId);
void GUIAutoLayout_AutoLabel(kavrin::String* text, GUILayoutConstraintArray* constraints);
bool GUIAutoLayout_AutoButton(kavrin::String* text, GUILayoutConstraintArray* constraints);
void GUIAutoLayout_BeginColumn(GUILayoutConstraintArray* constraints);
void GUIAutoLayout_BeginColumnStyled(GUIContent* content, GUIStyle* style, GUILayoutConstraintArray* constraints);
void GUIAutoLayout_EndColumn();
void GUIAutoLayout_BeginScreenArea(Rect screenRect);
void GUIAutoLayout_BeginScreenAreaStyled(Rect screenRect, GUIContent* content, GUIStyle* style);
void GUIAutoLayout_EndScreenArea();
Vector2 GUIAutoLayout_BeginScrollArea(Vector2 scrollOffset, GUILayoutConstraintArray* constraints);
Vector2 GUIAutoLayout_BeginScrollAreaStyled(Vector2 scrollOffset, bool alwaysShowX, bool alwaysShowY, GUIStyle* scrollbarStyleX,
                                            GUIStyle* scrollbarStyleY, GUIStyle* background, GUILayoutConstraintArray* constraints);
void GUIAutoLayout_EndScrollArea();
void GUIAutoLayout_EndScrollAreaWheel(bool handleScrollWheel);
Rect GUIAutoLayout_AutoWindow(int32_t id, Rect screenRect, GUIWindowFunction* function, kavrin::String* text, GUILayoutConstraintArray* constraints);
Rect GUIAutoLayout_AutoWindowCore(int32_t id, Rect screenRect, GUIWindowFunction* function, GUIContent* content, GUIStyle* style,
                                  GUILayoutConstraintArray* constraints);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIAutoLayout);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUILayoutWindowCall);

// ---- GUI, GUIClip and the slider handler ----
namespace ZolvaEngine
{
// GUI.WindowFunction: a window's GUI code, given the window id.
struct GUIWindowFunction { kavrin::corlib::Delegate base; };

// ZolvaEngine.GUI's statics: the repeating scroller, the active text field, the seven control
// hints, the scroller's trough side and next repeat time, the current skin and the scroll-view
// state stack (scroll regions push and pop their states on it).
struct GUIStatics
{
    int32_t s_RepeatingScrollerID;
    int32_t s_ActiveTextFieldID;
    int32_t s_BoxControlHint;
    int32_t s_ButtonControlHint;
    int32_t s_RepeatButtonControlHint;
    int32_t s_ToggleControlHint;
    int32_t s_ButtonGridControlHint;
    int32_t s_SliderControlHint;
    int32_t s_GroupControlHint;
    int32_t scrollTrackSide;
    kavrin::corlib::DateTime scrollRepeatTime;
    GUISkin* s_GUISkin;
    kavrin::Object* s_ScrollRegionStates; // Stack<object>
};
GUIStatics* GUI_Statics();
GUISkin* GUI_get_currentSkin();
// A missing or destroyed skin is replaced by the frame's default skin.
void GUI_set_currentSkin(GUISkin* value);
void GUI_ApplySkin(GUISkin* value);
void GUI_set_changed(bool value);
bool GUI_get_usePageScrollbars();
void GUI_InternalRepaintEditorWindow();
void GUI_TextLabel(Rect position, GUIContent* content, GUIStyle* style);
bool GUI_PushButton(Rect position, GUIContent* content, GUIStyle* style);
void GUI_Panel(Rect position, GUIContent* content, GUIStyle* style);
// True while held during repaints and once at the release inside the rectangle.
bool GUI_DoHoldButton(Rect position, GUIContent* content, GUIStyle* style, FocusType focus);
float GUI_SliderControl(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb, bool horizontal, int32_t id);
float GUI_ScrollBarControl(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
                           GUIStyle* leftButton, GUIStyle* rightButton, bool horizontal);
bool GUI_ScrollArrow(int32_t scrollerID, Rect position, GUIStyle* style);
float GUI_HorizontalBar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* style);
float GUI_VerticalBar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle* style);
void GUI_BeginClipGroup(Rect position, GUIContent* content, GUIStyle* style, Vector2 scrollOffset);
void GUI_EndClipGroup();
// A scroll region over explicit rectangles: the offset to use (the wheel's, when it scrolled since
// the last call), with the needed scrollbars drawn and the content's clip pushed.
Vector2 GUI_BeginScrollRegion(Rect position, Vector2 scrollOffset, Rect contentRect, bool alwaysShowX, bool alwaysShowY,
                              GUIStyle* scrollbarStyleX, GUIStyle* scrollbarStyleY, GUIStyle* background);
void GUI_EndScrollRegion(bool handleScrollWheel);
// DeclareWindow with the current skin, the window's rectangle forced in the layout pass.
Rect GUI_ShowWindow(int32_t id, Rect clientRect, GUIWindowFunction* function, GUIContent* title, GUIStyle* style);
Rect GUI_DeclareWindow(int32_t id, Rect clientRect, GUIWindowFunction* function, GUIContent* title, GUIStyle* style, GUISkin* skin, bool forceRect);
// Runs a window's function with the window's skin current; the skin before it is restored after.
void GUI_CallWindowDelegate(GUIWindowFunction* function, int32_t id, int32_t instanceID, GUISkin* skin, bool forceRect, float width,
                            float height, GUIStyle* style);
void GUIClip_PushClip(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
void GUIClip_PopClip();

// ZolvaEngine.SliderState: a slider's drag, kept in the control state cache under its id.
struct SliderState
{
    kavrin::Object header;
    float dragOrigin;
    float dragOriginValue;
    bool dragging;
};
// ZolvaEngine.SliderHandler: one slider call's inputs; Process answers the new value.
struct SliderHandler
{
    Rect position;
    float sliderValue;
    float size;
    float start;
    float end;
    GUIStyle* slider;
    GUIStyle* thumbStyle;
    bool horizontal;
    int32_t id;
};
float SliderHandler_Process(SliderHandler* self);
Rect SliderHandler_ThumbArea(SliderHandler* self);
Rect SliderHandler_ThumbHitArea(SliderHandler* self);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_GUI);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUI_WindowFunction);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIClip);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SliderState);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SliderHandler);
