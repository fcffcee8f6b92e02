#pragma once

// Measuring and laying out text in the app's screens.
//
// App.TextLayoutProxy reports the sizes of the Text it holds as its own, so that layout groups
// size the component after its text.
// App.InlineLinkText is a text block followed by tappable link labels that flow inline after the
// text's last line, wrapping onto new lines; each link logs an analytics event and loads the
// linked content, then swaps the model to it.
// App.TextRowView is a list row that shows one item's text and sizes itself after it.

#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinCoroutine.h"

namespace App
{
struct ToggleBase;

// Fixed texts of the inline links.
inline constexpr const char kInlineLinkPrefix[] = "  ";            // in front of a link's name
inline constexpr const char kInlineLinkSeparator[] = ",";          // after every link but the last
inline constexpr const char kInlineLinkAnalyticsCategory[] = "Topic list";
inline constexpr const char kInlineLinkAnalyticsAction[] = "Open link";
inline constexpr const char kInlineLinkModelName[] = "Model";      // the model the swap starts from
// Rich-text markers a last line may close without opening (a style begun on an earlier line).
inline constexpr const char* kInlineLinkMarkerPairs[2][2] = {{"</b>", "<b>"}, {"</i>", "<i>"}};
// Height the block adds below its text.
inline constexpr float kInlineLinkBottomMargin = 16.0f;
// Height a text row adds to its text.
inline constexpr float kTextRowMargin = 39.0f;

struct TextLayoutProxy
{
    ZolvaEngine::EventSystems::UIBehaviour base;
    ZolvaEngine::UI::Text* text;
};

kavrin::String* TextLayoutProxy_get_text(TextLayoutProxy* self);
void TextLayoutProxy_set_text(TextLayoutProxy* self, kavrin::String* value);

struct InlineLinkText
{
    TextLayoutProxy base;
    int32_t firstFlowChild;
    float extraHeight;
};

// One link label's action: the link item it opens and the block it belongs to.
struct InlineLinkAction
{
    kavrin::Object header;
    kavrin::Object* item;
    InlineLinkText* owner;
};

// What the inline links reach of other screens, in one place: the link items of an entry (the
// topic list row's list), the label factory (the popup factory's CreateUnder) and a link item's
// display name, model name and loading operation. The loader starts loading the item's content
// and calls InlineLinkAction_OnLoaded(action) when it is done. Unset, an entry has no links and
// nothing can be created or loaded.
struct InlineLinkHooks
{
    kavrin::List<kavrin::Object*>* (*linkItems)(kavrin::Object* entry) = nullptr;
    ZolvaEngine::GameObject* (*createLabel)(ZolvaEngine::Transform* parent) = nullptr;
    kavrin::String* (*displayName)(kavrin::Object* item) = nullptr;
    kavrin::String* (*modelName)(kavrin::Object* item) = nullptr;
    kavrin::IEnumerator* (*load)(kavrin::Object* item, InlineLinkAction* action) = nullptr;
};
void InlineLinkText_SetHooks(const InlineLinkHooks& hooks);

void InlineLinkText_Awake(InlineLinkText* self);
void InlineLinkText_SetToggle(InlineLinkText* self, bool on, ZolvaEngine::Events::EventCallback1<bool>* listener);
void InlineLinkText_BuildLinks(InlineLinkText* self, kavrin::Object* entry);
float InlineLinkText_GetPixelsPerUnit(InlineLinkText* self);
void InlineLinkText_UpdateFlow(InlineLinkText* self);
float InlineLinkText_get_minHeight(InlineLinkText* self);
float InlineLinkText_get_preferredHeight(InlineLinkText* self);
void InlineLinkAction_Click(InlineLinkAction* self);
void InlineLinkAction_OnLoaded(InlineLinkAction* self);

struct TextRowView
{
    ZolvaEngine::EventSystems::UIBehaviour base;
    ZolvaEngine::UI::Text* text;
    ZolvaEngine::DrivenRectTransformTracker m_Tracker;
};

void TextRowView_Clear(TextRowView* self);
// The item's display text is its own text form (ToString); a null item is an error here and
// ignored by TrySetItem.
void TextRowView_SetItem(TextRowView* self, kavrin::Object* item);
void TextRowView_TrySetItem(TextRowView* self, kavrin::Object* item);
float TextRowView_get_preferredHeight(TextRowView* self);
}

KAVRIN_DECLARE_CLASS(App_TextLayoutProxy);
KAVRIN_DECLARE_CLASS(App_InlineLinkText);
KAVRIN_DECLARE_CLASS(App_InlineLinkText_LinkAction);
KAVRIN_DECLARE_CLASS(App_TextRowView);
