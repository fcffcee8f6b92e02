#pragma once

// App.DialogBox: the application's one modal dialog (a title, a message, a column of answer
// buttons, optionally an input line, an extra button and a status line). Callers describe the
// dialog in an App.DialogRequest, copy it (Clone) and hand the copy to DialogBox.Show on the one
// instance; an answer button hides the box and then calls the request's callback with the label
// shown on the pressed button and the input line's text. The box builds `rowCount` button rows
// (at least 2) from its row template in Start; a request with more labels than rows is refused
// with kDialogTooManyLabelsLine and leaves the box as it was; so is one without any label
// (kDialogNoLabelsLine), which the user could not close.

#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct Sprite;
namespace UI
{
struct Text;
struct Graphic;
struct Image;
struct Button;
struct InputField;
}
}

namespace App
{
inline constexpr const char kDialogTooManyLabelsLine[] = "DialogBox: the request has more buttons than the dialog has rows; it is not shown.";
inline constexpr const char kDialogNoLabelsLine[] = "DialogBox: the request has no buttons, so it could not be answered; it is not shown.";
// The built rows are named this prefix followed by their index.
inline constexpr const char kDialogRowNamePrefix[] = "DialogRow";
// The box's canvas group alpha once started.
inline constexpr float kDialogBoxAlpha = 0.9f;
inline constexpr int32_t kDialogMinRows = 2;

// App.DialogCallback: void (string pressedLabel, string inputText).
struct DialogCallback
{
    kavrin::corlib::Delegate base;
};

struct DialogRequest
{
    kavrin::Object header;
    kavrin::String* title;
    kavrin::String* message;
    kavrin::ArrayOf<kavrin::String*>* buttonLabels;
    DialogCallback* callback;
    bool highlightLast;
    bool localize;
    kavrin::String* inputText;
    kavrin::String* inputHint;
    kavrin::String* extraText;
};

// inputHint empty, every option off or null.
void DialogRequest_ctor(DialogRequest* self, kavrin::String* title, kavrin::String* message, kavrin::ArrayOf<kavrin::String*>* buttonLabels,
                        DialogCallback* callback);
DialogRequest* DialogRequest_New(kavrin::String* title, kavrin::String* message, kavrin::ArrayOf<kavrin::String*>* buttonLabels, DialogCallback* callback);
DialogRequest* DialogRequest_SetTexts(DialogRequest* self, kavrin::String* title, kavrin::String* message);
DialogRequest* DialogRequest_WithInput(DialogRequest* self, kavrin::String* text, kavrin::String* hint);
DialogRequest* DialogRequest_WithExtraButton(DialogRequest* self, kavrin::String* text);
DialogRequest* DialogRequest_HighlightLast(DialogRequest* self);
DialogRequest* DialogRequest_Localize(DialogRequest* self);
// Every field copied; the label array is shared.
DialogRequest* DialogRequest_Clone(DialogRequest* self);

// One built button row.
struct DialogButtonRow
{
    kavrin::Object header;
    ZolvaEngine::GameObject* root;
    ZolvaEngine::UI::Button* button;
    ZolvaEngine::UI::Text* label;
    ZolvaEngine::UI::Image* background;
    ZolvaEngine::UI::Image* inner;
};

// root = the row; button on it; label = the first Text below it; background = the Image on the
// button's object; inner = the second Image found among the row's children.
void DialogButtonRow_ctor(DialogButtonRow* self, ZolvaEngine::GameObject* row);
DialogButtonRow* DialogButtonRow_New(ZolvaEngine::GameObject* row);

using DialogRowList = kavrin::List<DialogButtonRow*>;

struct DialogBox
{
    ScreenScale base;
    ZolvaEngine::Color backgroundColor;
    ZolvaEngine::Color titleColor;
    ZolvaEngine::Color highlightColor;
    ZolvaEngine::Color textColor;
    ZolvaEngine::UI::Graphic* background;
    ZolvaEngine::UI::Text* titleText;
    ZolvaEngine::UI::Text* messageText;
    ZolvaEngine::UI::InputField* inputField;
    ZolvaEngine::UI::Text* inputHintText;
    ZolvaEngine::GameObject* inputRow;
    ZolvaEngine::UI::Text* statusText;
    ZolvaEngine::GameObject* extraButton;
    ZolvaEngine::GameObject* rowTemplate;
    ZolvaEngine::Sprite* firstSprite;
    ZolvaEngine::Sprite* lastSprite;
    ZolvaEngine::Sprite* middleSprite;
    ZolvaEngine::Sprite* firstInnerSprite;
    ZolvaEngine::Sprite* lastInnerSprite;
    ZolvaEngine::Sprite* middleInnerSprite;
    ZolvaEngine::Sprite* singleSprite;
    int32_t rowCount;
    ZolvaEngine::Events::ZolvaEvent* onOpened;
    ZolvaEngine::Events::ZolvaEvent* onClosed;
    DialogRowList* rows;
};

DialogBox* DialogBox_get_Instance();
void DialogBox_set_Instance(DialogBox* value);
void DialogBox_ctor(DialogBox* self);
// The instance; the canvas scaler on the parent fitted automatically; the two events made.
void DialogBox_Awake(DialogBox* self);
// The colours, the canvas group's alpha, the rows built from the template (which is destroyed),
// then hidden.
void DialogBox_Start(DialogBox* self);
void DialogBox_Show(DialogBox* self, DialogRequest* request);
// The status line shown (translated first when localize) and the box opened; the rest is kept.
void DialogBox_ShowStatus(DialogBox* self, kavrin::String* text, bool localize);
void DialogBox_Open(DialogBox* self);
void DialogBox_Hide(DialogBox* self);
void DialogBox_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_DialogCallback);
KAVRIN_DECLARE_CLASS(App_DialogRequest);
KAVRIN_DECLARE_CLASS(App_DialogButtonRow);
KAVRIN_DECLARE_CLASS(App_DialogBox);
