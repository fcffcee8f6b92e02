#pragma once

// The part-selection topic: the model with a list of rows, one per view point of the page. A view
// point (App.PartViewPoint) names a model part, a highlight colour, a focus volume and three
// focus values for the camera; its row selects and highlights the part in the shared picker (the
// colour-key registry, App.PickRegistry) and frames it. Label items (App.PartColorLabel) give
// parts coloured labels without a row. The page's target element names the camera target and
// runs the scene layer-and-move command; its fade elements fade and then show the target.

#include "Scripts/App/TopicKinds/SceneCommandTopic.h"

namespace ZolvaEngine
{
namespace UI
{
struct Selectable;
}
}

namespace App
{
struct PickRegistry;
struct ToggleBase;

// Page vocabulary and fixed texts of the kind.
inline constexpr const char kPartSelectionKindName[] = "partselection";
inline constexpr const char kPartSelectionKindText[] = "PartSelectionTopic";
inline constexpr const char kPartSelectionTargetElement[] = "target";
inline constexpr const char kPartSelectionFadeElement[] = "fade";
inline constexpr const char kPartSelectionItemElement[] = "item";
inline constexpr const char kPartSelectionTargetAttribute[] = "target";
inline constexpr const char kPartSelectionTypeAttribute[] = "type";
inline constexpr const char kPartSelectionNameAttribute[] = "name";
inline constexpr const char kPartSelectionViewPointType[] = "view";
inline constexpr const char kPartSelectionLabelPrefix[] = "label_";
inline constexpr const char kPartSelectionRedAttribute[] = "r";
inline constexpr const char kPartSelectionGreenAttribute[] = "g";
inline constexpr const char kPartSelectionBlueAttribute[] = "b";
// In this order they set focus values 2, 3 and 1.
inline constexpr const char* kPartSelectionFocusAttributes[3] = {"yaw", "pitch", "lift"};
inline constexpr const char* kPartSelectionCentreAttributes[3] = {"cx", "cy", "cz"};
inline constexpr const char* kPartSelectionHalfSizeAttributes[3] = {"hx", "hy", "hz"};
// The view controller's key of the picking entry that takes the target name.
inline constexpr const char kPartSelectionPickingKey[] = "PartPicking";
inline constexpr const char kPartSelectionNoCameraLine[] = "PartViewPoint: no camera controller to frame ";
// A row lights its record's part: the colour property of each of the part's renderers' own
// materials takes the record's colour (logged), and goes back when the row is left or another
// row lights its part. A key the model does not hold is logged and lights nothing.
inline constexpr const char kPartSelectionColourProperty[] = "_Color";
inline constexpr const char kPartSelectionLitLine[] = "PartViewPoint: lit \"";
inline constexpr const char kPartSelectionNoPartLine[] = "PartViewPoint: the model has no part \"";

// App.PartViewPointCallback: void (), the row callback a view point carries (its own Focus).
struct PartViewPointCallback
{
    kavrin::corlib::Delegate base;
};

struct PartViewPoint
{
    ObjectPair base;    // first: the localised label; second: the row callback
    float focusValue1;
    float focusValue2;
    float focusValue3;
    kavrin::String* partName;
    ZolvaEngine::Color color;
    ZolvaEngine::Bounds bounds;
};

PartViewPoint* PartViewPoint_New(bcl::XmlReader* reader);
// The label attribute for the current language, and the colour (alpha 1) of an item element.
kavrin::String* PartViewPoint_ReadLabel(bcl::XmlReader* reader);
ZolvaEngine::Color PartViewPoint_ReadColor(bcl::XmlReader* reader);
float PartViewPoint_get_FocusValue1(PartViewPoint* self);
void PartViewPoint_set_FocusValue1(PartViewPoint* self, float value);
float PartViewPoint_get_FocusValue2(PartViewPoint* self);
void PartViewPoint_set_FocusValue2(PartViewPoint* self, float value);
float PartViewPoint_get_FocusValue3(PartViewPoint* self);
void PartViewPoint_set_FocusValue3(PartViewPoint* self, float value);
kavrin::String* PartViewPoint_get_PartName(PartViewPoint* self);
void PartViewPoint_set_PartName(PartViewPoint* self, kavrin::String* value);
ZolvaEngine::Color PartViewPoint_get_Color(PartViewPoint* self);
void PartViewPoint_set_Color(PartViewPoint* self, ZolvaEngine::Color value);
ZolvaEngine::Bounds PartViewPoint_get_Bounds(PartViewPoint* self);
void PartViewPoint_set_Bounds(PartViewPoint* self, ZolvaEngine::Bounds value);
// The colour-key entry's operations.
kavrin::String* PartViewPoint_GetTitle(PartViewPoint* self);
void PartViewPoint_SetLabel(PartViewPoint* self, kavrin::Object* label);
ZolvaEngine::Color PartViewPoint_GetColor(PartViewPoint* self);
// Select: the record's colour the shared picker's selection, the record's part lit in it, then
// framed by the camera controller with the bounds and the focus values 2, 3 and 1. Deselect: no
// colour selected, the part's own colours back.
void PartViewPoint_Focus(PartViewPoint* self);
void PartViewPoint_ClearSelection(PartViewPoint* self);
// Lights the part of that key in `colour` after restoring the part lit before (null: only the
// restore); the key of the part lit now, or null.
void PartSelection_Light(kavrin::String* partName, ZolvaEngine::Color colour);
kavrin::String* PartSelection_LitPart();
// On for the view point's own name, off for another, without the toggle's listeners.
void PartViewPoint_SyncToggle(PartViewPoint* self, kavrin::String* name, ToggleBase* toggle);

struct PartSelectionTopic
{
    TopicEntry base;
    kavrin::String* targetName;
};
struct PartSelectionTopicStatics
{
    PickRegistry* picker;
};

void PartSelectionTopic_ctor(PartSelectionTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number,
                             kavrin::String* topicId, kavrin::String* file);
PartSelectionTopic* PartSelectionTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number,
                                           kavrin::String* topicId, kavrin::String* file);
kavrin::String* PartSelectionTopic_get_TypeName(PartSelectionTopic* self);
kavrin::IEnumerator* PartSelectionTopic_Open(PartSelectionTopic* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* PartSelectionTopic_HandleElementRoutine(PartSelectionTopic* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments);
void PartSelectionTopic_ParseElement(PartSelectionTopic* self, bcl::XmlReader* reader);

// The shared picker of the kind (null until the first open).
PickRegistry* PartSelectionTopic_get_Picker();
void PartSelectionTopic_set_Picker(PickRegistry* value);

void PartSelectionTopic_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_PartViewPoint);
KAVRIN_DECLARE_CLASS(App_PartSelectionTopic);
KAVRIN_DECLARE_CLASS(App_PartViewPointCallback);
