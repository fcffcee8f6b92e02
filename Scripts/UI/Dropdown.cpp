// ZolvaEngine.UI.Dropdown: a selectable that shows the chosen option of a list and opens the list
// as a copy of its hidden template. The list is kept inside the canvas by flipping it, guarded by
// a transparent blocker over the whole canvas, faded on the unscaled clock and destroyed a short
// real-time delay after it closes.

#include "Scripts/UI/Dropdown.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/GraphicRaycaster.h"

#include <string>

KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);
KAVRIN_DECLARE_CLASS(ZolvaEngine_WaitForRealTime);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Dropdown_DelayedDestroyDropdownList);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Dropdown_ItemSelectedListener);

namespace ZolvaEngine
{
namespace UI
{
const char* const kDropdownDefaultOptions[3] = {"First Choice", "Second Choice", "Third Choice"};
const char kDropdownListName[] = "Dropdown List";
const char kDropdownBlockerName[] = "Blocker";
const char kDropdownItemPrefix[] = "Item ";
const char kDropdownItemSeparator[] = ": ";

namespace
{
constexpr float kDropdownFadeTime = 0.15f;
constexpr int32_t kDropdownListSortingOrder = 30000;

const char kDropdownNoTemplate[] =
    "The dropdown template is not assigned. The template needs to be assigned and must have a child GameObject with a Toggle "
    "component serving as the item.";
const char kDropdownNoItemToggle[] =
    "The dropdown template is not valid. The template must have a child GameObject with a Toggle component serving as the item.";
const char kDropdownItemParentNotRect[] =
    "The dropdown template is not valid. The child GameObject with a Toggle component (the item) must have a RectTransform on "
    "its parent.";
const char kDropdownItemTextOutside[] =
    "The dropdown template is not valid. The Item Text must be on the item GameObject or children of it.";
const char kDropdownItemImageOutside[] =
    "The dropdown template is not valid. The Item Image must be on the item GameObject or children of it.";

struct DropdownStatics
{
    OptionData* s_NoOptionData;
};

// The destruction of a closed list once its fade has run: one wait on the real-time clock, then the
// list goes.
struct DropdownDelayedDestroy
{
    kavrin::Object header;
    Dropdown* dropdown;
    float delay;
    kavrin::Object* current;
    int32_t step;   // 0 not started, 1 waiting, 2 finished
};

// The listener each item's toggle calls: the item's toggle whatever the new toggle state.
struct DropdownItemSelectedListener
{
    kavrin::Object header;
    Dropdown* dropdown;
    Toggle* toggle;
};

Component* DropdownComponent(Dropdown* self) { return &self->base.base.base.base.base; }
GameObject* DropdownGameObject(Dropdown* self) { return Component_get_gameObject(DropdownComponent(self)); }
kavrin::Object* DropdownManaged(const void* object) { return reinterpret_cast<kavrin::Object*>(const_cast<void*>(object)); }

GameObject* DropdownGameObjectOf(const void* component) { return Component_get_gameObject(reinterpret_cast<Component*>(const_cast<void*>(component))); }
Transform* DropdownTransformOf(const void* component) { return Component_get_transform(reinterpret_cast<Component*>(const_cast<void*>(component))); }

int32_t DropdownOptionCount(Dropdown* self) { return kavrin::list_detail::GetCount(self->m_Options->m_Options); }

// Clamps as the engine's Mathf.Clamp does: below the minimum gives the minimum, then above the
// maximum the maximum (so an empty range gives the maximum for values at or above the minimum).
int32_t DropdownClamp(int32_t value, int32_t min, int32_t max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

OptionData* DropdownNoOptionData() { return kavrin::ClassStatics<DropdownStatics>(ZolvaEngine_UI_Dropdown)->s_NoOptionData; }

void DropdownSetActive(GameObject* gameObject, bool value) { GameObject_SetActive(gameObject, value); }

RectTransform* DropdownRectOf(const void* component) { return UISelectableAsRect(DropdownTransformOf(component)); }

void DropdownLogError(const char* text, const void* context)
{
    Debug_LogText(LogType::Error, text, reinterpret_cast<Object*>(const_cast<void*>(context)));
}

Vector2 DropdownRectMin(Rect r) { return Vector2{r.m_XMin, r.m_YMin}; }
Vector2 DropdownRectMax(Rect r) { return Vector2{r.m_XMin + r.m_Width, r.m_YMin + r.m_Height}; }

// ---- option records ----

void OptionData_ctor(OptionData* self) { (void)self; }
void OptionData_ctor_text(OptionData* self, kavrin::String* text) { self->m_Text = text; }
void OptionData_ctor_image(OptionData* self, Sprite* image) { self->m_Image = image; }
void OptionData_ctor_both(OptionData* self, kavrin::String* text, Sprite* image)
{
    self->m_Text = text;
    self->m_Image = image;
}
kavrin::String* OptionData_get_text(OptionData* self) { return self->m_Text; }
void OptionData_set_text(OptionData* self, kavrin::String* value) { self->m_Text = value; }
Sprite* OptionData_get_image(OptionData* self) { return self->m_Image; }
void OptionData_set_image(OptionData* self, Sprite* value) { self->m_Image = value; }

void OptionDataList_ctor(OptionDataList* self)
{
    self->m_Options = reinterpret_cast<OptionDataItems*>(kavrin_object_new(List_UIOptionData));
}
OptionDataItems* OptionDataList_get_options(OptionDataList* self) { return self->m_Options; }
void OptionDataList_set_options(OptionDataList* self, OptionDataItems* value) { self->m_Options = value; }

void DropdownEvent_ctor(DropdownEvent* self)
{
    self->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->base.base);
}

// ---- the item component ----

Text* DropdownItem_get_text(DropdownItem* self) { return self->m_Text; }
void DropdownItem_set_text(DropdownItem* self, Text* value) { self->m_Text = value; }
Image* DropdownItem_get_image(DropdownItem* self) { return self->m_Image; }
void DropdownItem_set_image(DropdownItem* self, Image* value) { self->m_Image = value; }
RectTransform* DropdownItem_get_rectTransform(DropdownItem* self) { return self->m_RectTransform; }
void DropdownItem_set_rectTransform(DropdownItem* self, RectTransform* value) { self->m_RectTransform = value; }
Toggle* DropdownItem_get_toggle(DropdownItem* self) { return self->m_Toggle; }
void DropdownItem_set_toggle(DropdownItem* self, Toggle* value) { self->m_Toggle = value; }

void DropdownItem_OnPointerEnter(DropdownItem* self, EventSystems::PointerEventData*)
{
    EventSystems::EventSystem* current = EventSystems::EventSystem_get_current();
    // Without an event system there is no selection to move.
    if (!ControlsIsAlive(current))
        return;
    EventSystems::EventSystem_SetSelectedGameObject(current, Component_get_gameObject(&self->base.base.base));
}

void DropdownItem_OnCancel(DropdownItem* self, EventSystems::BaseEventData*)
{
    auto* dropdown = reinterpret_cast<Dropdown*>(Component_GetComponentInParentOf(&self->base.base.base, ZolvaEngine_UI_Dropdown));
    if (ControlsIsAlive(dropdown))
        Dropdown_Hide(dropdown);
}

// ---- the dropdown's virtual creation hooks, called through their slots ----

GameObject* DropdownCreateBlocker_Virtual(Dropdown* self, Canvas* rootCanvas)
{
    return ControlsCall<GameObject*>(ZolvaEngine_UI_Dropdown, "CreateBlocker", self, rootCanvas);
}
void DropdownDestroyBlocker_Virtual(Dropdown* self, GameObject* blocker) { ControlsCall<void>(ZolvaEngine_UI_Dropdown, "DestroyBlocker", self, blocker); }
GameObject* DropdownCreateDropdownList_Virtual(Dropdown* self, GameObject* templateObject)
{
    return ControlsCall<GameObject*>(ZolvaEngine_UI_Dropdown, "CreateDropdownList", self, templateObject);
}
void DropdownDestroyDropdownList_Virtual(Dropdown* self, GameObject* list)
{
    ControlsCall<void>(ZolvaEngine_UI_Dropdown, "DestroyDropdownList", self, list);
}
DropdownItem* DropdownCreateItem_Virtual(Dropdown* self, DropdownItem* itemTemplate)
{
    return ControlsCall<DropdownItem*>(ZolvaEngine_UI_Dropdown, "CreateItem", self, itemTemplate);
}
void DropdownDestroyItem_Virtual(Dropdown* self, DropdownItem* item) { ControlsCall<void>(ZolvaEngine_UI_Dropdown, "DestroyItem", self, item); }

// ---- fades ----

void Dropdown_SetAlpha(Dropdown* self, float alpha)
{
    if (!ControlsIsAlive(self->m_Dropdown))
        return;
    Component* group = GameObject_GetComponentOf(self->m_Dropdown, ZolvaEngine_CanvasGroup);
    if (!ControlsIsAlive(group))
        return;
    ControlsCall<void>(ZolvaEngine_CanvasGroup, "set_alpha", group, alpha);
}

void Dropdown_AlphaFadeList(Dropdown* self, float duration, float start, float end)
{
    if (end == start)
        return;
    // A dropdown whose Awake never ran has no runner: nothing fades.
    if (self->m_AlphaTweenRunner == nullptr)
        return;
    CoroutineTween::FloatTween tween{};
    tween.m_Duration = duration;
    tween.m_StartValue = start;
    tween.m_TargetValue = end;
    tween.m_IgnoreTimeScale = true;
    static kavrin::Method* setAlpha = ControlsMember(ZolvaEngine_UI_Dropdown, "SetAlpha", 1);
    auto* callback = reinterpret_cast<Events::EventCallback1<float>*>(
        kavrin_delegate_new(Events::EventCallbackClass<float>(), DropdownManaged(self), setAlpha));
    CoroutineTween::FloatTween_AddOnChangedCallback(&tween, callback);
    CoroutineTween::TweenRunner_StartTween(self->m_AlphaTweenRunner, tween);
}

void Dropdown_AlphaFadeListTo(Dropdown* self, float duration, float alpha)
{
    if (!ControlsIsAlive(self->m_Dropdown))
        return;
    Component* group = GameObject_GetComponentOf(self->m_Dropdown, ZolvaEngine_CanvasGroup);
    if (!ControlsIsAlive(group))
        return;
    Dropdown_AlphaFadeList(self, duration, ControlsCall<float>(ZolvaEngine_CanvasGroup, "get_alpha", group), alpha);
}

// ---- delayed destruction ----

void Dropdown_ImmediateDestroyDropdownList(Dropdown* self)
{
    // Walked by index: a destroy hook may change nothing here, but the count is read every time.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->m_Items); ++i)
    {
        DropdownItem* item = kavrin::list_detail::GetItem(self->m_Items, i);
        if (ControlsIsAlive(item))
            DropdownDestroyItem_Virtual(self, item);
    }
    kavrin::list_detail::Clear(self->m_Items);
    if (ControlsIsAlive(self->m_Dropdown))
        DropdownDestroyDropdownList_Virtual(self, self->m_Dropdown);
    self->m_Dropdown = nullptr;
}

bool DropdownDelayedDestroy_MoveNext(DropdownDelayedDestroy* self)
{
    if (self->step == 0)
    {
        kavrin::Object* wait = kavrin_object_new(ZolvaEngine_WaitForRealTime);
        static kavrin::Method* ctor = ControlsMember(ZolvaEngine_WaitForRealTime, ".ctor", 1);
        kavrin::CallVirtual<void>(ctor, wait, self->delay);
        self->current = wait;
        self->step = 1;
        return true;
    }
    if (self->step != 1)
        return false;
    self->step = 2;
    self->current = nullptr;
    Dropdown_ImmediateDestroyDropdownList(self->dropdown);
    return false;
}

kavrin::Object* DropdownDelayedDestroy_get_Current(DropdownDelayedDestroy* self) { return self->current; }

void DropdownDelayedDestroy_Reset(DropdownDelayedDestroy*)
{
    kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "NotSupportedException", "Specified method is not supported."));
}

void DropdownDelayedDestroy_Dispose(DropdownDelayedDestroy* self) { self->step = 2; }

kavrin::IEnumerator* Dropdown_DelayedDestroyDropdownList(Dropdown* self, float delay)
{
    auto* routine = reinterpret_cast<DropdownDelayedDestroy*>(kavrin_object_new(ZolvaEngine_UI_Dropdown_DelayedDestroyDropdownList));
    routine->dropdown = self;
    routine->delay = delay;
    return reinterpret_cast<kavrin::IEnumerator*>(routine);
}

// ---- item selection ----

void Dropdown_OnSelectItem(Dropdown* self, Toggle* toggle)
{
    // An item destroyed since its listener was added selects nothing.
    if (!ControlsIsAlive(toggle))
        return;
    if (!Toggle_get_isOn(toggle))
        Toggle_set_isOn(toggle, true);
    Transform* own = DropdownTransformOf(toggle);
    Transform* parent = Transform_get_parent(own);
    if (!ControlsIsAlive(parent))
        return;
    int32_t selectedIndex = -1;
    const int32_t children = Transform_get_childCount(parent);
    for (int32_t i = 0; i < children; ++i)
    {
        if (Object_op_Equality(reinterpret_cast<Object*>(Transform_GetChild(parent, i)), reinterpret_cast<Object*>(own)))
        {
            // The first child is the inactive item template.
            selectedIndex = i - 1;
            break;
        }
    }
    if (selectedIndex < 0)
        return;
    Dropdown_set_value(self, selectedIndex);
    Dropdown_Hide(self);
}

void DropdownItemSelectedListener_Invoke(DropdownItemSelectedListener* self, bool) { Dropdown_OnSelectItem(self->dropdown, self->toggle); }

// ---- template preparation and the list ----

bool DropdownUnder(const void* component, Transform* ancestor)
{
    return ControlsCall<bool>(ZolvaEngine_Transform, "IsChildOf", DropdownTransformOf(component), ancestor);
}

void Dropdown_SetupTemplate(Dropdown* self)
{
    self->validTemplate = false;
    if (!ControlsIsAlive(self->m_Template))
    {
        DropdownLogError(kDropdownNoTemplate, self);
        return;
    }
    GameObject* templateObject = DropdownGameObjectOf(self->m_Template);
    DropdownSetActive(templateObject, true);
    auto* itemToggle = reinterpret_cast<Toggle*>(GameObject_GetComponentInChildrenOf(templateObject, ZolvaEngine_UI_Toggle, false));
    self->validTemplate = true;
    Transform* templateTransform = &self->m_Template->base;
    if (!ControlsIsAlive(itemToggle) ||
        Object_op_Equality(reinterpret_cast<Object*>(DropdownTransformOf(itemToggle)), reinterpret_cast<Object*>(templateTransform)))
    {
        self->validTemplate = false;
        DropdownLogError(kDropdownNoItemToggle, self->m_Template);
    }
    else if (UISelectableAsRect(Transform_get_parent(DropdownTransformOf(itemToggle))) == nullptr)
    {
        self->validTemplate = false;
        DropdownLogError(kDropdownItemParentNotRect, self->m_Template);
    }
    else if (ControlsIsAlive(self->m_ItemText) && !DropdownUnder(self->m_ItemText, DropdownTransformOf(itemToggle)))
    {
        self->validTemplate = false;
        DropdownLogError(kDropdownItemTextOutside, self->m_Template);
    }
    else if (ControlsIsAlive(self->m_ItemImage) && !DropdownUnder(self->m_ItemImage, DropdownTransformOf(itemToggle)))
    {
        self->validTemplate = false;
        DropdownLogError(kDropdownItemImageOutside, self->m_Template);
    }
    if (!self->validTemplate)
    {
        DropdownSetActive(templateObject, false);
        return;
    }

    auto* item = reinterpret_cast<DropdownItem*>(GameObject_AddComponentOf(DropdownGameObjectOf(itemToggle), ZolvaEngine_UI_Dropdown_DropdownItem));
    item->m_Text = self->m_ItemText;
    item->m_Image = self->m_ItemImage;
    item->m_Toggle = itemToggle;
    item->m_RectTransform = DropdownRectOf(itemToggle);

    Component* canvas = ComponentOrNew(templateObject, ZolvaEngine_Canvas);
    ControlsCall<void>(ZolvaEngine_Canvas, "set_overrideSorting", canvas, true);
    ControlsCall<void>(ZolvaEngine_Canvas, "set_sortingOrder", canvas, kDropdownListSortingOrder);
    ComponentOrNew(templateObject, ZolvaEngine_UI_GraphicRaycaster);
    ComponentOrNew(templateObject, ZolvaEngine_CanvasGroup);
    DropdownSetActive(templateObject, false);
    self->validTemplate = true;
}

DropdownItem* Dropdown_AddItem(Dropdown* self, OptionData* data, DropdownItem* itemTemplate, DropdownItemList* items)
{
    DropdownItem* item = DropdownCreateItem_Virtual(self, itemTemplate);
    if (!ControlsIsAlive(item))
        return item;
    Transform_SetParent(DropdownTransformOf(item), Transform_get_parent(DropdownTransformOf(itemTemplate)), false);
    DropdownSetActive(DropdownGameObjectOf(item), true);

    std::string name = kDropdownItemPrefix + std::to_string(kavrin::list_detail::GetCount(items));
    if (data->m_Text != nullptr)
    {
        size_t length = 0;
        char* text = kavrin_string_to_utf8(data->m_Text, &length);
        name.append(kDropdownItemSeparator).append(text, length);
        kavrin_free(text);
    }
    Object_set_name(reinterpret_cast<Object*>(DropdownGameObjectOf(item)), kavrin_string_new_len(name.data(), name.size()));

    if (ControlsIsAlive(item->m_Toggle))
        Toggle_set_isOn(item->m_Toggle, false);
    if (ControlsIsAlive(item->m_Text))
        Text_Virtual_set_text(item->m_Text, data->m_Text);
    if (ControlsIsAlive(item->m_Image))
    {
        Image_set_sprite(item->m_Image, data->m_Image);
        Behaviour_set_enabled(reinterpret_cast<Behaviour*>(item->m_Image), ControlsIsAlive(item->m_Image->m_Sprite));
    }
    kavrin::list_detail::Add(items, item);
    return item;
}

void DropdownSetNavigation(Toggle* toggle, Toggle* up, Toggle* down)
{
    Navigation navigation = Selectable_get_navigation(&toggle->base);
    navigation.m_Mode = NavigationMode::Explicit;
    if (down != nullptr)
    {
        navigation.m_SelectOnDown = &down->base;
        navigation.m_SelectOnRight = &down->base;
    }
    if (up != nullptr)
    {
        navigation.m_SelectOnUp = &up->base;
        navigation.m_SelectOnLeft = &up->base;
    }
    Selectable_set_navigation(&toggle->base, navigation);
}

Canvas* DropdownRootCanvas(Dropdown* self)
{
    EventSystems::ComponentList* canvases = ListPool_Get();
    GameObject_GetComponentsInParentOfIntoList(DropdownGameObject(self), ZolvaEngine_Canvas, false, reinterpret_cast<kavrin::Object*>(canvases));
    Canvas* root = nullptr;
    if (kavrin::list_detail::GetCount(canvases) > 0)
        root = reinterpret_cast<Canvas*>(kavrin::list_detail::GetItem(canvases, 0));
    ListPool_Release(canvases);
    return root;
}

// ---- the dropdown component ----

void Dropdown_ctor(Dropdown* self)
{
    self->m_Template = nullptr;
    self->m_CaptionText = nullptr;
    self->m_CaptionImage = nullptr;
    self->m_ItemText = nullptr;
    self->m_ItemImage = nullptr;
    self->m_Value = 0;
    self->m_Options = reinterpret_cast<OptionDataList*>(kavrin_object_new(ZolvaEngine_UI_Dropdown_OptionDataList));
    OptionDataList_ctor(self->m_Options);
    self->m_OnValueChanged = reinterpret_cast<DropdownEvent*>(kavrin_object_new(ZolvaEngine_UI_Dropdown_DropdownEvent));
    DropdownEvent_ctor(self->m_OnValueChanged);
    self->m_Dropdown = nullptr;
    self->m_Blocker = nullptr;
    self->m_Items = reinterpret_cast<DropdownItemList*>(kavrin_object_new(List_UIDropdownItem));
    self->m_AlphaTweenRunner = nullptr;
    self->validTemplate = false;
    Selectable_ctor(&self->base);
}

void Dropdown_cctor()
{
    kavrin::ClassStatics<DropdownStatics>(ZolvaEngine_UI_Dropdown)->s_NoOptionData = OptionData_New(nullptr, nullptr);
}

RectTransform* Dropdown_get_template(Dropdown* self) { return self->m_Template; }
Text* Dropdown_get_captionText(Dropdown* self) { return self->m_CaptionText; }
Image* Dropdown_get_captionImage(Dropdown* self) { return self->m_CaptionImage; }
Text* Dropdown_get_itemText(Dropdown* self) { return self->m_ItemText; }
Image* Dropdown_get_itemImage(Dropdown* self) { return self->m_ItemImage; }
DropdownEvent* Dropdown_get_onValueChanged(Dropdown* self) { return self->m_OnValueChanged; }
void Dropdown_set_onValueChanged(Dropdown* self, DropdownEvent* value) { self->m_OnValueChanged = value; }

void Dropdown_Awake(Dropdown* self)
{
    self->m_AlphaTweenRunner =
        reinterpret_cast<CoroutineTween::FloatTweenRunner*>(kavrin_object_new(ZolvaEngine_UI_CoroutineTween_TweenRunner_FloatTween));
    CoroutineTween::TweenRunner_Init(self->m_AlphaTweenRunner, &self->base.base.base);
    if (ControlsIsAlive(self->m_CaptionImage))
        Behaviour_set_enabled(reinterpret_cast<Behaviour*>(self->m_CaptionImage), ControlsIsAlive(self->m_CaptionImage->m_Sprite));
    if (ControlsIsAlive(self->m_Template))
        DropdownSetActive(DropdownGameObjectOf(self->m_Template), false);
}

void Dropdown_Start(Dropdown* self) { Dropdown_RefreshShownValue(self); }

// A dropdown destroyed while its list is open takes the blocker (under the canvas, not under the
// dropdown) and the list along: nothing would close them afterwards, and the blocker would swallow
// every touch on the canvas.
void Dropdown_OnDestroy(Dropdown* self)
{
    if (ControlsIsAlive(self->m_Blocker))
        Object_Destroy(reinterpret_cast<Object*>(self->m_Blocker));
    self->m_Blocker = nullptr;
    if (ControlsIsAlive(self->m_Dropdown))
        Object_Destroy(reinterpret_cast<Object*>(self->m_Dropdown));
    self->m_Dropdown = nullptr;
    kavrin::list_detail::Clear(self->m_Items);
}

void Dropdown_OnPointerClick(Dropdown* self, EventSystems::PointerEventData*) { Dropdown_Show(self); }
void Dropdown_OnSubmit(Dropdown* self, EventSystems::BaseEventData*) { Dropdown_Show(self); }
void Dropdown_OnCancel(Dropdown* self, EventSystems::BaseEventData*) { Dropdown_Hide(self); }

GameObject* Dropdown_CreateBlocker(Dropdown* self, Canvas* rootCanvas)
{
    GameObject* blocker = GameObject_New(kavrin_string_new(kDropdownBlockerName));
    auto* rect = reinterpret_cast<RectTransform*>(GameObject_AddComponentOf(blocker, ZolvaEngine_RectTransform));
    Transform_SetParent(&rect->base, DropdownTransformOf(rootCanvas), false);
    RectTransform_set_anchorMin(rect, Vector2{0.0f, 0.0f});
    RectTransform_set_anchorMax(rect, Vector2{1.0f, 1.0f});
    RectTransform_set_sizeDelta(rect, Vector2{0.0f, 0.0f});

    Component* canvas = GameObject_AddComponentOf(blocker, ZolvaEngine_Canvas);
    ControlsCall<void>(ZolvaEngine_Canvas, "set_overrideSorting", canvas, true);
    // One below the list's canvas, on its layer; a list without one sorts the blocker by the default.
    Component* listCanvas = ControlsIsAlive(self->m_Dropdown) ? GameObject_GetComponentOf(self->m_Dropdown, ZolvaEngine_Canvas) : nullptr;
    if (ControlsIsAlive(listCanvas))
    {
        ControlsCall<void>(ZolvaEngine_Canvas, "set_sortingLayerID", canvas, ControlsCall<int32_t>(ZolvaEngine_Canvas, "get_sortingLayerID", listCanvas));
        ControlsCall<void>(ZolvaEngine_Canvas, "set_sortingOrder", canvas, ControlsCall<int32_t>(ZolvaEngine_Canvas, "get_sortingOrder", listCanvas) - 1);
    }
    GameObject_AddComponentOf(blocker, ZolvaEngine_UI_GraphicRaycaster);
    // The image draws through a canvas renderer of its object.
    ComponentOrNew(blocker, ZolvaEngine_CanvasRenderer);
    auto* image = reinterpret_cast<Image*>(GameObject_AddComponentOf(blocker, ZolvaEngine_UI_Image));
    Graphic_set_color(reinterpret_cast<Graphic*>(image), Color{0.0f, 0.0f, 0.0f, 0.0f});
    auto* button = reinterpret_cast<Button*>(GameObject_AddComponentOf(blocker, ZolvaEngine_UI_Button));
    static kavrin::Method* hide = ControlsMember(ZolvaEngine_UI_Dropdown, "Hide", 0);
    kavrin::Object* call = kavrin_delegate_new(ZolvaEngine_Events_EventCallback, DropdownManaged(self), hide);
    ControlsCall<void>(ZolvaEngine_Events_ZolvaEvent, "AddListener", button->m_OnClick, call);
    return blocker;
}

void Dropdown_DestroyBlocker(Dropdown*, GameObject* blocker) { Object_Destroy(reinterpret_cast<Object*>(blocker)); }

GameObject* Dropdown_CreateDropdownList(Dropdown*, GameObject* templateObject)
{
    return reinterpret_cast<GameObject*>(Object_Instantiate(reinterpret_cast<Object*>(templateObject)));
}

void Dropdown_DestroyDropdownList(Dropdown*, GameObject* dropdownList) { Object_Destroy(reinterpret_cast<Object*>(dropdownList)); }

DropdownItem* Dropdown_CreateItem(Dropdown*, DropdownItem* itemTemplate)
{
    return reinterpret_cast<DropdownItem*>(Object_Instantiate(reinterpret_cast<Object*>(itemTemplate)));
}

void Dropdown_DestroyItem(Dropdown*, DropdownItem*) {}
}

OptionData* OptionData_New(kavrin::String* text, Sprite* image)
{
    auto* data = reinterpret_cast<OptionData*>(kavrin_object_new(ZolvaEngine_UI_Dropdown_OptionData));
    data->m_Text = text;
    data->m_Image = image;
    return data;
}

void Dropdown_ResetStaticsForTests() { Dropdown_cctor(); }

int32_t Dropdown_get_value(Dropdown* self) { return self->m_Value; }

void Dropdown_set_value(Dropdown* self, int32_t value)
{
    if (UISelectableIsPlaying() && (value == self->m_Value || DropdownOptionCount(self) == 0))
        return;
    self->m_Value = DropdownClamp(value, 0, DropdownOptionCount(self) - 1);
    Dropdown_RefreshShownValue(self);
    UISelectableAddMarker("Dropdown.value", reinterpret_cast<Object*>(self));
    Events::ZolvaEvent1_Invoke<int32_t>(&self->m_OnValueChanged->base, self->m_Value);
}

OptionDataItems* Dropdown_get_options(Dropdown* self) { return self->m_Options->m_Options; }

void Dropdown_set_options(Dropdown* self, OptionDataItems* value)
{
    self->m_Options->m_Options = value;
    Dropdown_RefreshShownValue(self);
}

void Dropdown_set_template(Dropdown* self, RectTransform* value)
{
    self->m_Template = value;
    Dropdown_RefreshShownValue(self);
}

void Dropdown_set_captionText(Dropdown* self, Text* value)
{
    self->m_CaptionText = value;
    Dropdown_RefreshShownValue(self);
}

void Dropdown_set_captionImage(Dropdown* self, Image* value)
{
    self->m_CaptionImage = value;
    Dropdown_RefreshShownValue(self);
}

void Dropdown_set_itemText(Dropdown* self, Text* value)
{
    self->m_ItemText = value;
    Dropdown_RefreshShownValue(self);
}

void Dropdown_set_itemImage(Dropdown* self, Image* value)
{
    self->m_ItemImage = value;
    Dropdown_RefreshShownValue(self);
}

void Dropdown_AddOptions(Dropdown* self, OptionDataItems* options)
{
    if (options == nullptr)
        kavrin_raise_argument_null("collection");
    // Copied by index so that a list added to itself stops at its first count.
    const int32_t count = kavrin::list_detail::GetCount(options);
    for (int32_t i = 0; i < count; ++i)
        kavrin::list_detail::Add(self->m_Options->m_Options, kavrin::list_detail::GetItem(options, i));
    Dropdown_RefreshShownValue(self);
}

void Dropdown_AddOptions(Dropdown* self, OptionTextList* options)
{
    if (options == nullptr)
        kavrin_raise_null_reference();
    const int32_t count = kavrin::list_detail::GetCount(options);
    for (int32_t i = 0; i < count; ++i)
        kavrin::list_detail::Add(self->m_Options->m_Options, OptionData_New(kavrin::list_detail::GetItem(options, i), nullptr));
    Dropdown_RefreshShownValue(self);
}

void Dropdown_AddOptions(Dropdown* self, OptionSpriteList* options)
{
    if (options == nullptr)
        kavrin_raise_null_reference();
    const int32_t count = kavrin::list_detail::GetCount(options);
    for (int32_t i = 0; i < count; ++i)
        kavrin::list_detail::Add(self->m_Options->m_Options, OptionData_New(nullptr, kavrin::list_detail::GetItem(options, i)));
    Dropdown_RefreshShownValue(self);
}

void Dropdown_ClearOptions(Dropdown* self)
{
    kavrin::list_detail::Clear(self->m_Options->m_Options);
    Dropdown_RefreshShownValue(self);
}

void Dropdown_RefreshShownValue(Dropdown* self)
{
    OptionData* data = DropdownNoOptionData();
    const int32_t count = DropdownOptionCount(self);
    if (count > 0)
        data = kavrin::list_detail::GetItem(self->m_Options->m_Options, DropdownClamp(self->m_Value, 0, count - 1));
    // A none entry in the options shows as no option.
    if (data == nullptr)
        data = DropdownNoOptionData();
    if (ControlsIsAlive(self->m_CaptionText))
        Text_Virtual_set_text(self->m_CaptionText, data->m_Text != nullptr ? data->m_Text : kavrin_string_new(""));
    if (ControlsIsAlive(self->m_CaptionImage))
    {
        Image_set_sprite(self->m_CaptionImage, data->m_Image);
        Behaviour_set_enabled(reinterpret_cast<Behaviour*>(self->m_CaptionImage), ControlsIsAlive(self->m_CaptionImage->m_Sprite));
    }
}

void Dropdown_Show(Dropdown* self)
{
    if (!EventSystems::UIBehaviour_IsActive_Virtual(&self->base.base) || !Selectable_IsInteractable_Virtual(&self->base) ||
        ControlsIsAlive(self->m_Dropdown))
        return;
    if (!self->validTemplate)
    {
        Dropdown_SetupTemplate(self);
        if (!self->validTemplate)
            return;
    }
    Canvas* rootCanvas = DropdownRootCanvas(self);
    if (rootCanvas == nullptr)
        return;

    GameObject* templateObject = DropdownGameObjectOf(self->m_Template);
    DropdownSetActive(templateObject, true);
    self->m_Dropdown = DropdownCreateDropdownList_Virtual(self, templateObject);
    // A creation hook that made nothing leaves the dropdown closed.
    if (!ControlsIsAlive(self->m_Dropdown))
    {
        self->m_Dropdown = nullptr;
        DropdownSetActive(templateObject, false);
        return;
    }
    Object_set_name(reinterpret_cast<Object*>(self->m_Dropdown), kavrin_string_new(kDropdownListName));
    DropdownSetActive(self->m_Dropdown, true);
    auto* listRect = UISelectableAsRect(GameObject_get_transform(self->m_Dropdown));
    Transform_SetParent(GameObject_get_transform(self->m_Dropdown), Transform_get_parent(&self->m_Template->base), false);

    auto* itemTemplate = reinterpret_cast<DropdownItem*>(GameObject_GetComponentInChildrenOf(self->m_Dropdown, ZolvaEngine_UI_Dropdown_DropdownItem, false));
    if (!ControlsIsAlive(itemTemplate) || listRect == nullptr)
    {
        // A hook's list without an item (or without a rect transform) cannot be filled.
        Dropdown_ImmediateDestroyDropdownList(self);
        DropdownSetActive(templateObject, false);
        return;
    }
    // The item's own rect transform when its field was not kept (a hook's list).
    RectTransform* itemTemplateRect = ControlsIsAlive(itemTemplate->m_RectTransform) ? itemTemplate->m_RectTransform : DropdownRectOf(itemTemplate);
    auto* contentRectTransform = itemTemplateRect != nullptr ? UISelectableAsRect(Transform_get_parent(&itemTemplateRect->base)) : nullptr;
    if (contentRectTransform == nullptr)
    {
        Dropdown_ImmediateDestroyDropdownList(self);
        DropdownSetActive(templateObject, false);
        return;
    }
    DropdownSetActive(DropdownGameObjectOf(itemTemplate), true);

    const Rect contentRect = RectTransform_get_rect(contentRectTransform);
    const Rect itemRect = RectTransform_get_rect(itemTemplateRect);
    const Vector3 itemLocal = Transform_get_localPosition(&itemTemplateRect->base);
    const Vector2 offsetMin{DropdownRectMin(itemRect).x - DropdownRectMin(contentRect).x + itemLocal.x,
                            DropdownRectMin(itemRect).y - DropdownRectMin(contentRect).y + itemLocal.y};
    const Vector2 offsetMax{DropdownRectMax(itemRect).x - DropdownRectMax(contentRect).x + itemLocal.x,
                            DropdownRectMax(itemRect).y - DropdownRectMax(contentRect).y + itemLocal.y};
    const Vector2 itemSize{itemRect.m_Width, itemRect.m_Height};

    kavrin::list_detail::Clear(self->m_Items);
    Toggle* prev = nullptr;
    static kavrin::Method* invokeListener = ControlsMember(ZolvaEngine_UI_Dropdown_ItemSelectedListener, "Invoke", 1);
    // The options are read by index each time: a listener may change them while items are made.
    for (int32_t i = 0; i < DropdownOptionCount(self); ++i)
    {
        OptionData* data = kavrin::list_detail::GetItem(self->m_Options->m_Options, i);
        if (data == nullptr)
            data = DropdownNoOptionData();
        DropdownItem* item = Dropdown_AddItem(self, data, itemTemplate, self->m_Items);
        if (!ControlsIsAlive(item))
            continue;
        Toggle* toggle = item->m_Toggle;
        if (!ControlsIsAlive(toggle))
            continue;
        Toggle_set_isOn(toggle, Dropdown_get_value(self) == i);
        auto* listener = reinterpret_cast<DropdownItemSelectedListener*>(kavrin_object_new(ZolvaEngine_UI_Dropdown_ItemSelectedListener));
        listener->dropdown = self;
        listener->toggle = toggle;
        auto* callback = reinterpret_cast<Events::EventCallback1<bool>*>(
            kavrin_delegate_new(Events::EventCallbackClass<bool>(), &listener->header, invokeListener));
        Events::ZolvaEvent1_AddListener<bool>(&toggle->onValueChanged->base, callback);
        if (Toggle_get_isOn(toggle))
            Selectable_Select(&toggle->base);
        if (prev != nullptr)
        {
            DropdownSetNavigation(prev, nullptr, toggle);
            DropdownSetNavigation(toggle, prev, nullptr);
        }
        prev = toggle;
    }

    const int32_t itemCount = kavrin::list_detail::GetCount(self->m_Items);
    Vector2 sizeDelta = RectTransform_get_sizeDelta(contentRectTransform);
    sizeDelta.y = itemSize.y * static_cast<float>(itemCount) + offsetMin.y - offsetMax.y;
    RectTransform_set_sizeDelta(contentRectTransform, sizeDelta);

    const float extraSpace = RectTransform_get_rect(listRect).m_Height - RectTransform_get_rect(contentRectTransform).m_Height;
    if (extraSpace > 0.0f)
    {
        Vector2 listSize = RectTransform_get_sizeDelta(listRect);
        listSize.y -= extraSpace;
        RectTransform_set_sizeDelta(listRect, listSize);
    }

    // Kept inside the root canvas: an axis on which a corner leaves it is flipped.
    auto* corners = reinterpret_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(ZolvaEngine_Vector3, 4));
    UISelectableGetWorldCorners(listRect, corners);
    auto* rootCanvasRect = UISelectableAsRect(DropdownTransformOf(rootCanvas));
    if (rootCanvasRect != nullptr)
    {
        const Rect canvasRect = RectTransform_get_rect(rootCanvasRect);
        const Vector2 canvasMin = DropdownRectMin(canvasRect);
        const Vector2 canvasMax = DropdownRectMax(canvasRect);
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            bool outside = false;
            for (int32_t i = 0; i < 4; ++i)
            {
                const Vector3 corner = Transform_InverseTransformPoint(&rootCanvasRect->base, kavrin::ArrayElements<Vector3>(corners)[i]);
                const float along = axis == 0 ? corner.x : corner.y;
                const float low = axis == 0 ? canvasMin.x : canvasMin.y;
                const float high = axis == 0 ? canvasMax.x : canvasMax.y;
                if (along < low || along > high)
                {
                    outside = true;
                    break;
                }
            }
            if (outside)
                UISelectableFlipLayoutOnAxis(listRect, axis, false, false);
        }
    }

    for (int32_t i = 0; i < itemCount; ++i)
    {
        RectTransform* itemRectTransform = kavrin::list_detail::GetItem(self->m_Items, i)->m_RectTransform;
        if (!ControlsIsAlive(itemRectTransform))
            continue;
        Vector2 anchorMin = RectTransform_get_anchorMin(itemRectTransform);
        Vector2 anchorMax = RectTransform_get_anchorMax(itemRectTransform);
        anchorMin.y = 0.0f;
        anchorMax.y = 0.0f;
        RectTransform_set_anchorMin(itemRectTransform, anchorMin);
        RectTransform_set_anchorMax(itemRectTransform, anchorMax);
        Vector2 position = RectTransform_get_anchoredPosition(itemRectTransform);
        position.y = offsetMin.y + itemSize.y * static_cast<float>(itemCount - 1 - i) + itemSize.y * RectTransform_get_pivot(itemRectTransform).y;
        RectTransform_set_anchoredPosition(itemRectTransform, position);
        Vector2 size = RectTransform_get_sizeDelta(itemRectTransform);
        size.y = itemSize.y;
        RectTransform_set_sizeDelta(itemRectTransform, size);
    }

    Dropdown_AlphaFadeList(self, kDropdownFadeTime, 0.0f, 1.0f);
    DropdownSetActive(templateObject, false);
    DropdownSetActive(DropdownGameObjectOf(itemTemplate), false);
    self->m_Blocker = DropdownCreateBlocker_Virtual(self, rootCanvas);
}

void Dropdown_Hide(Dropdown* self)
{
    if (ControlsIsAlive(self->m_Dropdown))
    {
        Dropdown_AlphaFadeListTo(self, kDropdownFadeTime, 0.0f);
        if (EventSystems::UIBehaviour_IsActive_Virtual(&self->base.base))
            MonoBehaviour_StartCoroutine(&self->base.base.base, Dropdown_DelayedDestroyDropdownList(self, kDropdownFadeTime));
    }
    if (ControlsIsAlive(self->m_Blocker))
        DropdownDestroyBlocker_Virtual(self, self->m_Blocker);
    self->m_Blocker = nullptr;
    Selectable_Select(&self->base);
}

namespace
{
void Dropdown_AddOptionsOfData(Dropdown* self, OptionDataItems* options) { Dropdown_AddOptions(self, options); }
void Dropdown_AddOptionsOfTexts(Dropdown* self, OptionTextList* options) { Dropdown_AddOptions(self, options); }
void Dropdown_AddOptionsOfSprites(Dropdown* self, OptionSpriteList* options) { Dropdown_AddOptions(self, options); }
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_LIST_INSTANCE(List_UIOptionData, ZolvaEngine::UI::OptionData*, "ZolvaEngine.UI.Dropdown/OptionData", ZolvaEngine::kUIAssembly)
KAVRIN_LIST_INSTANCE(List_UIDropdownItem, ZolvaEngine::UI::DropdownItem*, "ZolvaEngine.UI.Dropdown/DropdownItem", ZolvaEngine::kUIAssembly)
KAVRIN_LIST_INSTANCE(List_UISprite, ZolvaEngine::Sprite*, "ZolvaEngine.Sprite", ZolvaEngine::kUIAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Dropdown_OptionData, OptionData, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.Dropdown/OptionData : System.Object")
    KAVRIN_FIELD(m_Text, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Image, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(OptionData_ctor, "public .ctor()")
    KAVRIN_METHOD(OptionData_ctor_text, "public .ctor(text)")
    KAVRIN_METHOD(OptionData_ctor_image, "public .ctor(image)")
    KAVRIN_METHOD(OptionData_ctor_both, "public .ctor(text, image)")
    KAVRIN_METHOD(OptionData_get_text, "public get_text()")
    KAVRIN_METHOD(OptionData_set_text, "public set_text(value)")
    KAVRIN_METHOD(OptionData_get_image, "public get_image()")
    KAVRIN_METHOD(OptionData_set_image, "public set_image(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Dropdown_OptionDataList, OptionDataList, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.Dropdown/OptionDataList : System.Object")
    KAVRIN_FIELD(m_Options, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(OptionDataList_ctor, "public .ctor()")
    KAVRIN_METHOD(OptionDataList_get_options, "public get_options()")
    KAVRIN_METHOD(OptionDataList_set_options, "public set_options(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Dropdown_DropdownEvent, DropdownEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.Dropdown/DropdownEvent : ZolvaEngine.Events.ZolvaEvent`1<int>")
    KAVRIN_METHOD(DropdownEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Dropdown_DropdownItem, DropdownItem, ZolvaEngine::kUIAssembly,
                   "protected internal class ZolvaEngine.UI.Dropdown/DropdownItem : ZolvaEngine.MonoBehaviour, "
                   "ZolvaEngine.EventSystems.IPointerEnterHandler, ZolvaEngine.EventSystems.ICancelHandler")
    KAVRIN_FIELD(m_Text, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Image, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_RectTransform, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Toggle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(DropdownItem_get_text, "public get_text()")
    KAVRIN_METHOD(DropdownItem_set_text, "public set_text(value)")
    KAVRIN_METHOD(DropdownItem_get_image, "public get_image()")
    KAVRIN_METHOD(DropdownItem_set_image, "public set_image(value)")
    KAVRIN_METHOD(DropdownItem_get_rectTransform, "public get_rectTransform()")
    KAVRIN_METHOD(DropdownItem_set_rectTransform, "public set_rectTransform(value)")
    KAVRIN_METHOD(DropdownItem_get_toggle, "public get_toggle()")
    KAVRIN_METHOD(DropdownItem_set_toggle, "public set_toggle(value)")
    KAVRIN_METHOD(DropdownItem_OnPointerEnter, "public virtual OnPointerEnter(eventData)")
    KAVRIN_METHOD(DropdownItem_OnCancel, "public virtual OnCancel(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Dropdown_DelayedDestroyDropdownList, DropdownDelayedDestroy, ZolvaEngine::kUIAssembly,
                   "private sealed class ZolvaEngine.UI.Dropdown/DelayedDestroyDropdownList : System.Object, System.Collections.IEnumerator, "
                   "System.IDisposable")
    KAVRIN_FIELD(dropdown, "private")
    KAVRIN_FIELD(delay, "private")
    KAVRIN_FIELD(current, "private")
    KAVRIN_FIELD(step, "private")
    KAVRIN_METHOD(DropdownDelayedDestroy_MoveNext, "public MoveNext()")
    KAVRIN_METHOD(DropdownDelayedDestroy_get_Current, "public get_Current()")
    KAVRIN_METHOD(DropdownDelayedDestroy_Reset, "public Reset()")
    KAVRIN_METHOD(DropdownDelayedDestroy_Dispose, "public Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Dropdown_ItemSelectedListener, DropdownItemSelectedListener, ZolvaEngine::kUIAssembly,
                   "private sealed class ZolvaEngine.UI.Dropdown/ItemSelectedListener : System.Object")
    KAVRIN_FIELD(dropdown, "public")
    KAVRIN_FIELD(toggle, "public")
    KAVRIN_METHOD(DropdownItemSelectedListener_Invoke, "public Invoke(x)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Dropdown, Dropdown, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Dropdown\", 35)] [ZolvaEngine.RequireComponent(\"ZolvaEngine.RectTransform\")] "
                   "public class ZolvaEngine.UI.Dropdown : ZolvaEngine.UI.Selectable, ZolvaEngine.EventSystems.IPointerClickHandler, "
                   "ZolvaEngine.EventSystems.ISubmitHandler, ZolvaEngine.EventSystems.ICancelHandler")
    KAVRIN_FIELD(m_Template, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_CaptionText, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_CaptionImage, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_ItemText, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_ItemImage, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Value, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Options, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_OnValueChanged, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Dropdown, "private")
    KAVRIN_FIELD(m_Blocker, "private")
    KAVRIN_FIELD(m_Items, "private")
    KAVRIN_FIELD(m_AlphaTweenRunner, "private")
    KAVRIN_FIELD(validTemplate, "private")
    KAVRIN_STATICS(DropdownStatics)
    KAVRIN_STATIC_FIELD(s_NoOptionData, "private static")
    KAVRIN_METHOD(Dropdown_cctor, "private static .cctor()")
    KAVRIN_METHOD(Dropdown_ctor, "protected .ctor()")
    KAVRIN_METHOD(Dropdown_get_template, "public get_template()")
    KAVRIN_METHOD(Dropdown_set_template, "public set_template(value)")
    KAVRIN_METHOD(Dropdown_get_captionText, "public get_captionText()")
    KAVRIN_METHOD(Dropdown_set_captionText, "public set_captionText(value)")
    KAVRIN_METHOD(Dropdown_get_captionImage, "public get_captionImage()")
    KAVRIN_METHOD(Dropdown_set_captionImage, "public set_captionImage(value)")
    KAVRIN_METHOD(Dropdown_get_itemText, "public get_itemText()")
    KAVRIN_METHOD(Dropdown_set_itemText, "public set_itemText(value)")
    KAVRIN_METHOD(Dropdown_get_itemImage, "public get_itemImage()")
    KAVRIN_METHOD(Dropdown_set_itemImage, "public set_itemImage(value)")
    KAVRIN_METHOD(Dropdown_get_options, "public get_options()")
    KAVRIN_METHOD(Dropdown_set_options, "public set_options(value)")
    KAVRIN_METHOD(Dropdown_get_onValueChanged, "public get_onValueChanged()")
    KAVRIN_METHOD(Dropdown_set_onValueChanged, "public set_onValueChanged(value)")
    KAVRIN_METHOD(Dropdown_get_value, "public get_value()")
    KAVRIN_METHOD(Dropdown_set_value, "public set_value(value)")
    KAVRIN_METHOD(Dropdown_Awake, "protected override Awake()")
    KAVRIN_METHOD(Dropdown_Start, "protected override Start()")
    KAVRIN_METHOD(Dropdown_OnDestroy, "protected override OnDestroy()")
    KAVRIN_METHOD(Dropdown_RefreshShownValue, "public RefreshShownValue()")
    KAVRIN_METHOD(Dropdown_AddOptionsOfData, "public AddOptions(options)")
    KAVRIN_METHOD(Dropdown_AddOptionsOfTexts, "public AddOptions(options)")
    KAVRIN_METHOD(Dropdown_AddOptionsOfSprites, "public AddOptions(options)")
    KAVRIN_METHOD(Dropdown_ClearOptions, "public ClearOptions()")
    KAVRIN_METHOD(Dropdown_SetupTemplate, "private SetupTemplate()")
    KAVRIN_METHOD(Dropdown_OnPointerClick, "public virtual OnPointerClick(eventData)")
    KAVRIN_METHOD(Dropdown_OnSubmit, "public virtual OnSubmit(eventData)")
    KAVRIN_METHOD(Dropdown_OnCancel, "public virtual OnCancel(eventData)")
    KAVRIN_METHOD(Dropdown_Show, "public Show()")
    KAVRIN_METHOD(Dropdown_CreateBlocker, "protected virtual CreateBlocker(rootCanvas)")
    KAVRIN_METHOD(Dropdown_DestroyBlocker, "protected virtual DestroyBlocker(blocker)")
    KAVRIN_METHOD(Dropdown_CreateDropdownList, "protected virtual CreateDropdownList(template)")
    KAVRIN_METHOD(Dropdown_DestroyDropdownList, "protected virtual DestroyDropdownList(dropdownList)")
    KAVRIN_METHOD(Dropdown_CreateItem, "protected virtual CreateItem(itemTemplate)")
    KAVRIN_METHOD(Dropdown_DestroyItem, "protected virtual DestroyItem(item)")
    KAVRIN_METHOD(Dropdown_AddItem, "private AddItem(data, itemTemplate, items)")
    KAVRIN_METHOD(Dropdown_AlphaFadeListTo, "private AlphaFadeList(duration, alpha)")
    KAVRIN_METHOD(Dropdown_AlphaFadeList, "private AlphaFadeList(duration, start, end)")
    KAVRIN_METHOD(Dropdown_SetAlpha, "private SetAlpha(alpha)")
    KAVRIN_METHOD(Dropdown_Hide, "public Hide()")
    KAVRIN_METHOD(Dropdown_DelayedDestroyDropdownList, "private DelayedDestroyDropdownList(delay)")
    KAVRIN_METHOD(Dropdown_ImmediateDestroyDropdownList, "private ImmediateDestroyDropdownList()")
    KAVRIN_METHOD(Dropdown_OnSelectItem, "private OnSelectItem(toggle)")
KAVRIN_END_CLASS()
