// ZolvaEngine.UI.DefaultControls: builds the standard control hierarchies (panel, button, text,
// image, raw image, slider, scrollbar, toggle, input field, dropdown, scroll view) as new root game objects
// whose children take the root's layer. The dropdown it builds is the layout the dropdown expects
// of its template.

#include "Scripts/UI/DefaultControls.h"
#include "Scripts/UI/InputField.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

// Just the class handle of the mask is needed here: the component is added through it and then
// handled as a plain Component.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Mask);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Root sizes of the controls. Thick serves panel, button, text, input field and dropdown; thin
// serves slider, scrollbar and toggle.
const Vector2 kControlsThickSize{160.0f, 30.0f};
const Vector2 kControlsThinSize{160.0f, 20.0f};
const Vector2 kControlsImageSize{100.0f, 100.0f};
const Vector2 kControlsScrollViewSize{200.0f, 200.0f};
const Color kControlsDefaultSelectableColor{1.0f, 1.0f, 1.0f, 1.0f};
// White at about 100/255 alpha, so what lies behind a panel or a scroll view shows through its
// background.
const Color kControlsPanelColor{1.0f, 1.0f, 1.0f, 0.392f};
const Color kControlsTextColor{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};

const char kControlsTextSentence[] = "New Text";
const char kControlsInputPrompt[] = "Enter text...";

// The one name each of these groups shares (see the operations below).
const char kControlsBackgroundName[] = "Background";
const char kControlsHandleName[] = "Handle";
const char kControlsLabelName[] = "Label";
const char kControlsViewportName[] = "Viewport";
const char kControlsContentName[] = "Content";
const char kControlsTextName[] = "Text";
const char kControlsScrollbarName[] = "Scrollbar";

// These double as anchor and pivot corners: kZero is bottom left, kOne top right, kRight bottom
// right and kUp top left. kZero also serves as a zero position or size.
const Vector2 kZero{0.0f, 0.0f};
const Vector2 kOne{1.0f, 1.0f};
const Vector2 kRight{1.0f, 0.0f};
const Vector2 kUp{0.0f, 1.0f};

Transform* ControlsTransform(GameObject* gameObject) { return GameObject_get_transform(gameObject); }
// Relies on the object carrying a RectTransform. Both creation functions below add one straight
// away, so this holds for everything built here.
RectTransform* ControlsRect(GameObject* gameObject) { return UISelectableAsRect(GameObject_get_transform(gameObject)); }

// The cast is unchecked: klass decides what is really added and T only how the pointer is read, so
// the two must name the same component type.
template <class T>
T* ControlsAdd(GameObject* gameObject, kavrin::Class* klass)
{
    return reinterpret_cast<T*>(GameObject_AddComponentOf(gameObject, klass));
}

// A graphic draws through the canvas renderer of its object: one is made sure of first, as the
// graphic's own component requirement asks.
template <class T>
T* ControlsAddGraphic(GameObject* gameObject, kavrin::Class* klass)
{
    ComponentOrNew(gameObject, ZolvaEngine_CanvasRenderer);
    return reinterpret_cast<T*>(GameObject_AddComponentOf(gameObject, klass));
}

// The layer accessors are reached by class and method name, so the string and the argument types
// must match the engine's method; the compiler cannot check them.
int32_t ControlsLayer(GameObject* gameObject) { return ControlsCall<int32_t>(ZolvaEngine_GameObject, "get_layer", gameObject); }
void ControlsSetLayer(GameObject* gameObject, int32_t layer) { ControlsCall<void>(ZolvaEngine_GameObject, "set_layer", gameObject, layer); }

// Leaves alone what it is not asked to change: without sliced the image keeps its type, and with a
// null colour it keeps its colour.
void ControlsImage(Image* image, Sprite* sprite, bool sliced, const Color* color)
{
    Image_set_sprite(image, sprite);
    if (sliced)
        Image_set_type(image, ImageType::Sliced);
    if (color != nullptr)
        Graphic_set_color(&image->base.base, *color);
}

void ControlsSetText(Text* text, const char* value) { Text_Virtual_set_text(text, kavrin_string_new(value)); }
// Takes a string object that already exists, such as an object's name, where ControlsSetText makes
// a new one from a C literal.
void ControlsSetTextString(Text* text, kavrin::String* value) { Text_Virtual_set_text(text, value); }
void ControlsSetAlignment(Text* text, TextAnchor anchor) { ControlsCall<void>(ZolvaEngine_UI_Text, "set_alignment", text, anchor); }

// Kept as designed: the factory works out three greys from the control's colour block after adding
// it and stores none of them back, so every control keeps the default block.
void ControlsSetDefaultColorTransitionValues(Selectable* selectable)
{
    ColorBlock colors = Selectable_get_colors(selectable);
    colors.m_HighlightedColor = Color{0.882f, 0.882f, 0.882f, 1.0f};
    colors.m_PressedColor = Color{0.698f, 0.698f, 0.698f, 1.0f};
    colors.m_DisabledColor = Color{0.521f, 0.521f, 0.521f, 1.0f};
    (void)colors;
}

// Overwrites the colour and assigns the default font, so a caller that wants a colour of its own
// must set it after this call.
void ControlsSetDefaultTextValues(Text* text)
{
    Graphic_set_color(&text->base.base, kControlsTextColor);
    ControlsCall<void>(ZolvaEngine_UI_Text, "AssignDefaultFont", text);
}

// Makes an object without a parent, so its layer is left as created. The children added later copy
// that layer from it.
GameObject* DefaultControls_CreateUIElementRoot(kavrin::String* name, Vector2 size)
{
    GameObject* child = GameObject_New(name);
    auto* rect = reinterpret_cast<RectTransform*>(GameObject_AddComponentOf(child, ZolvaEngine_RectTransform));
    RectTransform_set_sizeDelta(rect, size);
    return child;
}

// The RectTransform goes on before parenting, so the object enters its parent's hierarchy already
// as a rectangle. Parents must be created before their children, as the creators below do.
GameObject* DefaultControls_CreateUIObject(kavrin::String* name, GameObject* parent)
{
    GameObject* created = GameObject_New(name);
    GameObject_AddComponentOf(created, ZolvaEngine_RectTransform);
    DefaultControls_SetParentAndAlign(created, parent);
    return created;
}

GameObject* ControlsRoot(const char* name, Vector2 size) { return DefaultControls_CreateUIElementRoot(kavrin_string_new(name), size); }
GameObject* ControlsObject(const char* name, GameObject* parent) { return DefaultControls_CreateUIObject(kavrin_string_new(name), parent); }

// Pins the corners to the parent's corners. The size delta is the difference from the anchored
// area, so zero means exactly the parent's size, and the rectangle follows when the parent is
// resized.
void ControlsStretch(RectTransform* rect)
{
    RectTransform_set_anchorMin(rect, kZero);
    RectTransform_set_anchorMax(rect, kOne);
    RectTransform_set_sizeDelta(rect, kZero);
}

// offsetMin is measured from the lower left anchor and offsetMax from the upper right one, so a
// margin inside the parent needs a positive minimum and a negative maximum.
void ControlsSetOffsets(RectTransform* rect, Vector2 offsetMin, Vector2 offsetMax)
{
    ControlsCall<void>(ZolvaEngine_RectTransform, "set_offsetMin", rect, offsetMin);
    ControlsCall<void>(ZolvaEngine_RectTransform, "set_offsetMax", rect, offsetMax);
}

// The last argument asks for the rectangles to be turned with the direction, so a bar made 160 by
// 20 becomes 20 by 160. Callers read the width back afterwards, so this must come first.
void ControlsSetScrollbarVertical(Scrollbar* scrollbar)
{
    ControlsCall<void>(ZolvaEngine_UI_Scrollbar, "SetDirection", scrollbar, ScrollbarDirection::BottomToTop, true);
}

// A mask whose own graphic is not drawn, then the image it masks with.
void ControlsMaskedViewport(GameObject* viewport, Sprite* mask)
{
    Component* maskComponent = GameObject_AddComponentOf(viewport, ZolvaEngine_UI_Mask);
    // The image then serves just as the clipping shape, which is also why no colour is passed for
    // it below.
    ControlsCall<void>(ZolvaEngine_UI_Mask, "set_showMaskGraphic", maskComponent, false);
    auto* image = ControlsAddGraphic<Image>(viewport, ZolvaEngine_UI_Image);
    ControlsImage(image, mask, true, nullptr);
}

}

// Without a living parent the child quietly stays where it is. The parent is tested first, so a
// dead child raises a null reference only when the parent is alive.
void DefaultControls_SetParentAndAlign(GameObject* child, GameObject* parent)
{
    if (!ControlsIsAlive(parent))
        return;
    if (!ControlsIsAlive(child))
        kavrin_raise_null_reference();
    // The false keeps the child's local values instead of its place in the world, so the child
    // lines up with its new parent.
    Transform_SetParent(ControlsTransform(child), ControlsTransform(parent), false);
    // The whole subtree is relabelled, not just the child. This matters for a finished scrollbar
    // moved under another control, whose sliding area and handle must follow too.
    DefaultControls_SetLayerRecursively(child, ControlsLayer(parent));
}

// Sets the layer on the object first and then on each child in turn, depth first. For a scrollbar
// that makes three calls: the bar, its sliding area and its handle.
void DefaultControls_SetLayerRecursively(GameObject* gameObject, int32_t layer)
{
    if (!ControlsIsAlive(gameObject))
        kavrin_raise_null_reference();
    ControlsSetLayer(gameObject, layer);
    Transform* transform = ControlsTransform(gameObject);
    for (int32_t i = 0; i < Transform_get_childCount(transform); ++i)
        DefaultControls_SetLayerRecursively(Component_get_gameObject(reinterpret_cast<Component*>(Transform_GetChild(transform, i))), layer);
}

// The root starts at the thick size, but the stretched anchors and zero size delta replace it, so
// the panel fills whatever parent it is later put under.
GameObject* DefaultControls_CreatePanel(DefaultControlsResources resources)
{
    GameObject* panelRoot = ControlsRoot("Panel", kControlsThickSize);
    RectTransform* rect = ControlsRect(panelRoot);
    RectTransform_set_anchorMin(rect, kZero);
    RectTransform_set_anchorMax(rect, kOne);
    RectTransform_set_anchoredPosition(rect, kZero);
    RectTransform_set_sizeDelta(rect, kZero);
    auto* image = ControlsAddGraphic<Image>(panelRoot, ZolvaEngine_UI_Image);
    ControlsImage(image, resources.background, true, &kControlsPanelColor);
    return panelRoot;
}

// The background image sits on the root and the caption on a child. The image is added before the
// button, and the target graphic is not set explicitly here, unlike in the slider, toggle and
// dropdown.
GameObject* DefaultControls_CreateButton(DefaultControlsResources resources)
{
    GameObject* buttonRoot = ControlsRoot("Button", kControlsThickSize);
    GameObject* childText = ControlsObject(kControlsTextName, buttonRoot);

    auto* image = ControlsAddGraphic<Image>(buttonRoot, ZolvaEngine_UI_Image);
    ControlsImage(image, resources.standard, true, &kControlsDefaultSelectableColor);
    auto* button = ControlsAdd<Button>(buttonRoot, ZolvaEngine_UI_Button);
    ControlsSetDefaultColorTransitionValues(&button->base);

    auto* text = ControlsAddGraphic<Text>(childText, ZolvaEngine_UI_Text);
    // The caption is read from the root's name, so it shows "Button", and changing the root's name
    // above changes the caption as well.
    ControlsSetTextString(text, Object_get_name(reinterpret_cast<Object*>(buttonRoot)));
    ControlsSetAlignment(text, TextAnchor::MiddleCenter);
    ControlsSetDefaultTextValues(text);

    RectTransform* textRect = ControlsRect(childText);
    // The caption covers the whole button, so middle-centre alignment centres it on the button at
    // any size.
    ControlsStretch(textRect);
    return buttonRoot;
}

// Uses no sprite. The unnamed parameter keeps the signature the same as that of the other
// creators.
GameObject* DefaultControls_CreateText(DefaultControlsResources)
{
    GameObject* textRoot = ControlsRoot(kControlsTextName, kControlsThickSize);
    auto* text = ControlsAddGraphic<Text>(textRoot, ZolvaEngine_UI_Text);
    ControlsSetText(text, kControlsTextSentence);
    ControlsSetDefaultTextValues(text);
    return textRoot;
}

// The image gets no sprite, type or colour here and keeps the component's own defaults for the
// caller to fill in.
GameObject* DefaultControls_CreateImage(DefaultControlsResources)
{
    GameObject* imageRoot = ControlsRoot("Image", kControlsImageSize);
    ControlsAddGraphic<Image>(imageRoot, ZolvaEngine_UI_Image);
    return imageRoot;
}

// Works like the plain image, with a RawImage component in place of the Image and the same 100 by
// 100 size.
GameObject* DefaultControls_CreateRawImage(DefaultControlsResources)
{
    GameObject* imageRoot = ControlsRoot("RawImage", kControlsImageSize);
    ControlsAddGraphic<RawImage>(imageRoot, ZolvaEngine_UI_RawImage);
    return imageRoot;
}

// Fill and handle each sit in an area of their own, and the width of that area is the room they
// have to move in. The numbers below make the end of the fill meet the centre of the handle.
GameObject* DefaultControls_CreateSlider(DefaultControlsResources resources)
{
    GameObject* root = ControlsRoot("Slider", kControlsThinSize);
    GameObject* background = ControlsObject(kControlsBackgroundName, root);
    GameObject* fillArea = ControlsObject("Fill Area", root);
    GameObject* fill = ControlsObject("Fill", fillArea);
    GameObject* handleArea = ControlsObject("Handle Slide Area", root);
    GameObject* handle = ControlsObject(kControlsHandleName, handleArea);

    auto* backgroundImage = ControlsAddGraphic<Image>(background, ZolvaEngine_UI_Image);
    ControlsImage(backgroundImage, resources.background, true, &kControlsDefaultSelectableColor);
    RectTransform* backgroundRect = ControlsRect(background);
    // The track takes the middle half of the height: 10 units when the slider is 20 high.
    RectTransform_set_anchorMin(backgroundRect, Vector2{0.0f, 0.25f});
    RectTransform_set_anchorMax(backgroundRect, Vector2{1.0f, 0.75f});
    RectTransform_set_sizeDelta(backgroundRect, kZero);

    RectTransform* fillAreaRect = ControlsRect(fillArea);
    RectTransform_set_anchorMin(fillAreaRect, Vector2{0.0f, 0.25f});
    RectTransform_set_anchorMax(fillAreaRect, Vector2{1.0f, 0.75f});
    // At a slider width of 160 the area is 160 - 20 = 140 wide and its centre moves from 80 to 75,
    // so it runs from 5 to 145.
    RectTransform_set_anchoredPosition(fillAreaRect, Vector2{-5.0f, 0.0f});
    RectTransform_set_sizeDelta(fillAreaRect, Vector2{-20.0f, 0.0f});

    auto* fillImage = ControlsAddGraphic<Image>(fill, ZolvaEngine_UI_Image);
    ControlsImage(fillImage, resources.standard, true, &kControlsDefaultSelectableColor);
    RectTransform* fillRect = ControlsRect(fill);
    // The fill is 10 wider than its anchored span, 5 on each side. When full it runs from 0 to
    // 150, which ends under the handle's centre.
    RectTransform_set_sizeDelta(fillRect, Vector2{10.0f, 0.0f});

    RectTransform* handleAreaRect = ControlsRect(handleArea);
    // The area runs from 10 to 150 in a slider 160 wide. A handle 20 wide centred on either end
    // then just touches the slider's edge without passing it.
    RectTransform_set_sizeDelta(handleAreaRect, Vector2{-20.0f, 0.0f});
    RectTransform_set_anchorMin(handleAreaRect, kZero);
    RectTransform_set_anchorMax(handleAreaRect, kOne);

    auto* handleImage = ControlsAddGraphic<Image>(handle, ZolvaEngine_UI_Image);
    // The knob is the one slider sprite not drawn sliced, so it scales as a whole picture.
    ControlsImage(handleImage, resources.knob, false, &kControlsDefaultSelectableColor);
    RectTransform* handleRect = ControlsRect(handle);
    RectTransform_set_sizeDelta(handleRect, Vector2{20.0f, 0.0f});

    auto* slider = ControlsAdd<Slider>(root, ZolvaEngine_UI_Slider);
    // The slider is told which rectangles are its fill and handle after both have been sized and
    // parented, so it works from the final layout.
    Slider_set_fillRect(slider, fillRect);
    Slider_set_handleRect(slider, handleRect);
    // State colours such as highlighted and pressed therefore act on the handle, not on the track
    // or the fill.
    Selectable_set_targetGraphic(&slider->base, &handleImage->base.base);
    Slider_set_direction(slider, SliderDirection::LeftToRight);
    ControlsSetDefaultColorTransitionValues(&slider->base);
    return root;
}

// Also used by the dropdown and the scroll view, which rename the result and move it under their
// own objects. It is built as a horizontal bar; those callers turn it when they need a vertical
// one.
GameObject* DefaultControls_CreateScrollbar(DefaultControlsResources resources)
{
    GameObject* scrollbarRoot = ControlsRoot(kControlsScrollbarName, kControlsThinSize);
    GameObject* slidingArea = ControlsObject("Sliding Area", scrollbarRoot);
    GameObject* handle = ControlsObject(kControlsHandleName, slidingArea);

    // The track image sits on the root itself, where the slider uses a separate background child.
    auto* backgroundImage = ControlsAddGraphic<Image>(scrollbarRoot, ZolvaEngine_UI_Image);
    ControlsImage(backgroundImage, resources.background, true, &kControlsDefaultSelectableColor);

    auto* handleImage = ControlsAddGraphic<Image>(handle, ZolvaEngine_UI_Image);
    ControlsImage(handleImage, resources.standard, true, &kControlsDefaultSelectableColor);

    RectTransform* slidingAreaRect = ControlsRect(slidingArea);
    // The area is 20 smaller than the bar both ways, so a bar of 160 by 20 leaves it 140 by 0.
    RectTransform_set_sizeDelta(slidingAreaRect, Vector2{-20.0f, -20.0f});
    RectTransform_set_anchorMin(slidingAreaRect, kZero);
    RectTransform_set_anchorMax(slidingAreaRect, kOne);

    RectTransform* handleRect = ControlsRect(handle);
    // The handle adds back the 20 that the area took off. Over the full area it measures 140 + 20
    // = 160 and covers the bar, and over an empty span it is still 20 long, so it can be grabbed.
    RectTransform_set_sizeDelta(handleRect, Vector2{20.0f, 20.0f});

    auto* scrollbar = ControlsAdd<Scrollbar>(scrollbarRoot, ZolvaEngine_UI_Scrollbar);
    Scrollbar_set_handleRect(scrollbar, handleRect);
    Selectable_set_targetGraphic(&scrollbar->base, &handleImage->base.base);
    ControlsSetDefaultColorTransitionValues(&scrollbar->base);
    return scrollbarRoot;
}

// The box and the label are children of the root and the checkmark is a child of the box, so it
// moves with the box.
GameObject* DefaultControls_CreateToggle(DefaultControlsResources resources)
{
    GameObject* toggleRoot = ControlsRoot("Toggle", kControlsThinSize);
    GameObject* background = ControlsObject(kControlsBackgroundName, toggleRoot);
    GameObject* checkmark = ControlsObject("Checkmark", background);
    GameObject* childLabel = ControlsObject(kControlsLabelName, toggleRoot);

    auto* toggle = ControlsAdd<Toggle>(toggleRoot, ZolvaEngine_UI_Toggle);
    // The toggle is turned on while its graphic is still unset; the checkmark is attached further
    // down.
    Toggle_set_isOn(toggle, true);
    ControlsSetDefaultColorTransitionValues(&toggle->base);

    auto* bgImage = ControlsAddGraphic<Image>(background, ZolvaEngine_UI_Image);
    ControlsImage(bgImage, resources.standard, true, &kControlsDefaultSelectableColor);

    auto* checkmarkImage = ControlsAddGraphic<Image>(checkmark, ZolvaEngine_UI_Image);
    Image_set_sprite(checkmarkImage, resources.checkmark);

    auto* label = ControlsAddGraphic<Text>(childLabel, ZolvaEngine_UI_Text);
    // As with the button, the label text is the root's name, here "Toggle".
    ControlsSetTextString(label, Object_get_name(reinterpret_cast<Object*>(toggleRoot)));
    ControlsSetDefaultTextValues(label);

    // This is a plain field write, so unlike the target graphic on the next line no setter runs.
    toggle->graphic = &checkmarkImage->base.base;
    Selectable_set_targetGraphic(&toggle->base, &bgImage->base.base);

    RectTransform* bgRect = ControlsRect(background);
    // Both anchors sit on the top left corner, so the box keeps its size when the toggle is
    // resized. Centred at 10 right and 10 down with a size of 20, it touches the left and top
    // edges.
    RectTransform_set_anchorMin(bgRect, Vector2{0.0f, 1.0f});
    RectTransform_set_anchorMax(bgRect, Vector2{0.0f, 1.0f});
    RectTransform_set_anchoredPosition(bgRect, Vector2{10.0f, -10.0f});
    RectTransform_set_sizeDelta(bgRect, Vector2{20.0f, 20.0f});

    RectTransform* checkmarkRect = ControlsRect(checkmark);
    // Centred in the box and of the same 20 by 20 size, so the checkmark covers it exactly.
    RectTransform_set_anchorMin(checkmarkRect, Vector2{0.5f, 0.5f});
    RectTransform_set_anchorMax(checkmarkRect, Vector2{0.5f, 0.5f});
    RectTransform_set_anchoredPosition(checkmarkRect, kZero);
    RectTransform_set_sizeDelta(checkmarkRect, Vector2{20.0f, 20.0f});

    RectTransform* labelRect = ControlsRect(childLabel);
    RectTransform_set_anchorMin(labelRect, kZero);
    RectTransform_set_anchorMax(labelRect, kOne);
    // The left margin of 23 clears the 20 wide box by 3. In a toggle of 160 by 20 the label is 160
    // - 28 = 132 wide and 20 - 3 = 17 high.
    ControlsSetOffsets(labelRect, Vector2{23.0f, 1.0f}, Vector2{-5.0f, -2.0f});
    return toggleRoot;
}

GameObject* DefaultControls_CreateInputField(DefaultControlsResources resources)
{
    GameObject* root = ControlsRoot("InputField", kControlsThickSize);
    // The placeholder is created first and so is the earlier sibling, which places it behind the
    // typed text in drawing order.
    GameObject* childPlaceholder = ControlsObject("Placeholder", root);
    GameObject* childText = ControlsObject(kControlsTextName, root);

    auto* image = ControlsAddGraphic<Image>(root, ZolvaEngine_UI_Image);
    ControlsImage(image, resources.inputField, true, &kControlsDefaultSelectableColor);
    auto* inputField = ControlsAdd<InputField>(root, ZolvaEngine_UI_InputField);
    ControlsSetDefaultColorTransitionValues(&inputField->base);

    auto* text = ControlsAddGraphic<Text>(childText, ZolvaEngine_UI_Text);
    ControlsSetText(text, "");
    // With rich text off, markup that a user types is shown as typed and not applied as
    // formatting.
    ControlsCall<void>(ZolvaEngine_UI_Text, "set_supportRichText", text, false);
    ControlsSetDefaultTextValues(text);

    auto* placeholder = ControlsAddGraphic<Text>(childPlaceholder, ZolvaEngine_UI_Text);
    ControlsSetText(placeholder, kControlsInputPrompt);
    ControlsCall<void>(ZolvaEngine_UI_Text, "set_fontStyle", placeholder, FontStyle::Italic);
    // The prompt is the text's colour at half its alpha, so it reads as a hint.
    Color placeholderColor = Graphic_get_color(&text->base.base);
    // Depends on the text having received its default colour above: its alpha of 1 becomes 0.5
    // here, while the grey stays the same.
    placeholderColor.a *= 0.5f;
    Graphic_set_color(&placeholder->base.base, placeholderColor);

    // Both children get the same rectangle, so the prompt stands just where the typed text will
    // appear.
    for (GameObject* child : {childText, childPlaceholder})
    {
        RectTransform* rect = ControlsRect(child);
        ControlsStretch(rect);
        // In a field of 160 by 30 this leaves 160 - 20 = 140 by 30 - 13 = 17 for the text.
        ControlsSetOffsets(rect, Vector2{10.0f, 6.0f}, Vector2{-10.0f, -7.0f});
    }

    // The field is linked to its two texts by reference, after both are complete, so their object
    // names play no part in it.
    InputField_set_textComponent(inputField, text);
    InputField_set_placeholder(inputField, &placeholder->base.base);
    return root;
}

// Builds the closed control (label, arrow and background) and, under it, the template of the open
// list: a scroll view whose content holds one sample item. Components are attached first, the
// links between them are set next, and the rectangles are laid out at the end.
GameObject* DefaultControls_CreateDropdown(DefaultControlsResources resources)
{
    GameObject* root = ControlsRoot("Dropdown", kControlsThickSize);

    GameObject* label = ControlsObject(kControlsLabelName, root);
    GameObject* arrow = ControlsObject("Arrow", root);
    GameObject* templateObject = ControlsObject("Template", root);
    GameObject* viewport = ControlsObject(kControlsViewportName, templateObject);
    GameObject* content = ControlsObject(kControlsContentName, viewport);
    GameObject* item = ControlsObject("Item", content);
    // The item's children are created from back to front: the background first, then the checkmark
    // and the label over it.
    GameObject* itemBackground = ControlsObject("Item Background", item);
    GameObject* itemCheckmark = ControlsObject("Item Checkmark", item);
    GameObject* itemLabel = ControlsObject("Item Label", item);

    // The list's scrollbar is a scrollbar control of its own, renamed and moved under the template.
    GameObject* scrollbarObject = DefaultControls_CreateScrollbar(resources);
    Object_set_name(reinterpret_cast<Object*>(scrollbarObject), kavrin_string_new(kControlsScrollbarName));
    // Besides parenting the bar, this gives its sliding area and handle the template's layer.
    DefaultControls_SetParentAndAlign(scrollbarObject, templateObject);

    // The creator returns the game object alone, so the scrollbar component has to be fetched from
    // it.
    auto* scrollbar = reinterpret_cast<Scrollbar*>(GameObject_GetComponentOf(scrollbarObject, ZolvaEngine_UI_Scrollbar));
    ControlsSetScrollbarVertical(scrollbar);
    RectTransform* vScrollbarRect = ControlsRect(scrollbarObject);
    // Anchored along the template's right edge with the pivot in the top right corner. The zero
    // height delta makes the bar as tall as the template, and the width read back is the 20 left
    // after the turn above.
    RectTransform_set_anchorMin(vScrollbarRect, kRight);
    RectTransform_set_anchorMax(vScrollbarRect, kOne);
    RectTransform_set_pivot(vScrollbarRect, kOne);
    RectTransform_set_sizeDelta(vScrollbarRect, Vector2{RectTransform_get_sizeDelta(vScrollbarRect).x, 0.0f});

    auto* itemLabelText = ControlsAddGraphic<Text>(itemLabel, ZolvaEngine_UI_Text);
    ControlsSetDefaultTextValues(itemLabelText);
    ControlsSetAlignment(itemLabelText, TextAnchor::MiddleLeft);

    auto* itemBackgroundImage = ControlsAddGraphic<Image>(itemBackground, ZolvaEngine_UI_Image);
    // A very light grey, about 0.96 per channel, set without a sprite.
    Graphic_set_color(&itemBackgroundImage->base.base, Color{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f});

    auto* itemCheckmarkImage = ControlsAddGraphic<Image>(itemCheckmark, ZolvaEngine_UI_Image);
    Image_set_sprite(itemCheckmarkImage, resources.checkmark);

    auto* itemToggle = ControlsAdd<Toggle>(item, ZolvaEngine_UI_Toggle);
    // The row's background shows the hover and press states, while the checkmark linked below
    // shows whether the row is chosen.
    Selectable_set_targetGraphic(&itemToggle->base, &itemBackgroundImage->base.base);
    itemToggle->graphic = &itemCheckmarkImage->base.base;
    Toggle_set_isOn(itemToggle, true);

    auto* templateImage = ControlsAddGraphic<Image>(templateObject, ZolvaEngine_UI_Image);
    ControlsImage(templateImage, resources.standard, true, nullptr);

    auto* templateScrollRect = ControlsAdd<ScrollRect>(templateObject, ZolvaEngine_UI_ScrollRect);
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_content", templateScrollRect, ControlsRect(content));
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_viewport", templateScrollRect, ControlsRect(viewport));
    // The list scrolls up and down alone: its content is anchored across the full width of the
    // viewport, so there is nothing to move to sideways.
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_horizontal", templateScrollRect, false);
    // Clamped stops the list at its ends instead of letting it be pulled past them.
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_movementType", templateScrollRect, ScrollRectMovementType::Clamped);
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_verticalScrollbar", templateScrollRect, scrollbar);
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_verticalScrollbarVisibility", templateScrollRect,
                       ScrollbarVisibility::AutoHideAndExpandViewport);
    // Negative spacing lets the viewport reach 3 units under the scrollbar, so a bar 20 wide takes
    // 20 - 3 = 17 from the viewport while it is shown.
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_verticalScrollbarSpacing", templateScrollRect, -3.0f);

    ControlsMaskedViewport(viewport, resources.mask);

    auto* labelText = ControlsAddGraphic<Text>(label, ZolvaEngine_UI_Text);
    ControlsSetDefaultTextValues(labelText);
    ControlsSetAlignment(labelText, TextAnchor::MiddleLeft);

    auto* arrowImage = ControlsAddGraphic<Image>(arrow, ZolvaEngine_UI_Image);
    Image_set_sprite(arrowImage, resources.dropdown);

    auto* backgroundImage = ControlsAddGraphic<Image>(root, ZolvaEngine_UI_Image);
    // The root image is both the look of the closed dropdown and, below, the target of its state
    // colours.
    ControlsImage(backgroundImage, resources.standard, true, &kControlsDefaultSelectableColor);

    auto* dropdown = ControlsAdd<Dropdown>(root, ZolvaEngine_UI_Dropdown);
    Selectable_set_targetGraphic(&dropdown->base, &backgroundImage->base.base);
    ControlsSetDefaultColorTransitionValues(&dropdown->base);
    // The dropdown gets its template, caption and item text by reference. The item text lies
    // inside the template, so the two must belong to the same subtree.
    Dropdown_set_template(dropdown, ControlsRect(templateObject));
    Dropdown_set_captionText(dropdown, labelText);
    Dropdown_set_itemText(dropdown, itemLabelText);

    // The sample item shows the first default option, so the template does not look empty when it
    // is opened for editing.
    ControlsSetText(itemLabelText, kDropdownDefaultOptions[0]);
    // The options go straight into the list, each without a sprite. That does not update the
    // caption, so the refresh after the loop is needed, and it must follow both the loop and the
    // setting of the caption text.
    for (const char* option : kDropdownDefaultOptions)
        kavrin::list_detail::Add(Dropdown_get_options(dropdown), OptionData_New(kavrin_string_new(option), nullptr));
    Dropdown_RefreshShownValue(dropdown);

    RectTransform* labelRect = ControlsRect(label);
    RectTransform_set_anchorMin(labelRect, kZero);
    RectTransform_set_anchorMax(labelRect, kOne);
    // The right margin of 25 is the space the arrow takes: 20 wide and centred 15 from the edge,
    // it covers the strip from 5 to 25.
    ControlsSetOffsets(labelRect, Vector2{10.0f, 6.0f}, Vector2{-25.0f, -7.0f});

    RectTransform* arrowRect = ControlsRect(arrow);
    RectTransform_set_anchorMin(arrowRect, Vector2{1.0f, 0.5f});
    RectTransform_set_anchorMax(arrowRect, Vector2{1.0f, 0.5f});
    RectTransform_set_sizeDelta(arrowRect, Vector2{20.0f, 20.0f});
    RectTransform_set_anchoredPosition(arrowRect, Vector2{-15.0f, 0.0f});

    RectTransform* templateRect = ControlsRect(templateObject);
    // The template hangs below the control: anchored to the bottom edge with its pivot at its own
    // top. The offset of 2 lets it overlap the control slightly, and it is 150 high and as wide as
    // the control.
    RectTransform_set_anchorMin(templateRect, Vector2{0.0f, 0.0f});
    RectTransform_set_anchorMax(templateRect, Vector2{1.0f, 0.0f});
    RectTransform_set_pivot(templateRect, Vector2{0.5f, 1.0f});
    RectTransform_set_anchoredPosition(templateRect, Vector2{0.0f, 2.0f});
    RectTransform_set_sizeDelta(templateRect, Vector2{0.0f, 150.0f});

    RectTransform* viewportRect = ControlsRect(viewport);
    RectTransform_set_anchorMin(viewportRect, Vector2{0.0f, 0.0f});
    RectTransform_set_anchorMax(viewportRect, Vector2{1.0f, 1.0f});
    // Leaves 18 units for the scrollbar. With the pivot on the left the gap falls on the right
    // side, so at a width of 160 the viewport covers 0 to 142.
    RectTransform_set_sizeDelta(viewportRect, Vector2{-18.0f, 0.0f});
    RectTransform_set_pivot(viewportRect, Vector2{0.0f, 1.0f});

    RectTransform* contentRect = ControlsRect(content);
    // Anchored and pivoted at the top edge, so a taller content grows downwards and the first row
    // stays in view.
    RectTransform_set_anchorMin(contentRect, Vector2{0.0f, 1.0f});
    RectTransform_set_anchorMax(contentRect, Vector2{1.0f, 1.0f});
    RectTransform_set_pivot(contentRect, Vector2{0.5f, 1.0f});
    RectTransform_set_anchoredPosition(contentRect, Vector2{0.0f, 0.0f});
    // The height of 28 is one row of 20 with 4 units above and below it, as the item is anchored
    // to the middle of the content.
    RectTransform_set_sizeDelta(contentRect, Vector2{0.0f, 28.0f});

    RectTransform* itemRect = ControlsRect(item);
    RectTransform_set_anchorMin(itemRect, Vector2{0.0f, 0.5f});
    RectTransform_set_anchorMax(itemRect, Vector2{1.0f, 0.5f});
    RectTransform_set_sizeDelta(itemRect, Vector2{0.0f, 20.0f});

    RectTransform* itemBackgroundRect = ControlsRect(itemBackground);
    ControlsStretch(itemBackgroundRect);

    RectTransform* itemCheckmarkRect = ControlsRect(itemCheckmark);
    // The checkmark is 20 wide and centred 10 from the left, so it fills 0 to 20, and the item
    // label below starts at 20.
    RectTransform_set_anchorMin(itemCheckmarkRect, Vector2{0.0f, 0.5f});
    RectTransform_set_anchorMax(itemCheckmarkRect, Vector2{0.0f, 0.5f});
    RectTransform_set_sizeDelta(itemCheckmarkRect, Vector2{20.0f, 20.0f});
    RectTransform_set_anchoredPosition(itemCheckmarkRect, Vector2{10.0f, 0.0f});

    RectTransform* itemLabelRect = ControlsRect(itemLabel);
    RectTransform_set_anchorMin(itemLabelRect, kZero);
    RectTransform_set_anchorMax(itemLabelRect, kOne);
    ControlsSetOffsets(itemLabelRect, Vector2{20.0f, 1.0f}, Vector2{-10.0f, -2.0f});

    // The template is just the pattern for the open list, so it is hidden. This comes last, after
    // the whole subtree has been built and linked.
    GameObject_SetActive(templateObject, false);
    return root;
}

// Builds a root with a masked viewport, an empty content area and two scrollbars. The bars come
// from the scrollbar creator, so each starts as a horizontal bar of 160 by 20.
GameObject* DefaultControls_CreateScrollView(DefaultControlsResources resources)
{
    GameObject* root = ControlsRoot("Scroll View", kControlsScrollViewSize);
    GameObject* viewport = ControlsObject(kControlsViewportName, root);
    GameObject* content = ControlsObject(kControlsContentName, viewport);

    GameObject* hScrollbar = DefaultControls_CreateScrollbar(resources);
    Object_set_name(reinterpret_cast<Object*>(hScrollbar), kavrin_string_new("Scrollbar Horizontal"));
    DefaultControls_SetParentAndAlign(hScrollbar, root);
    RectTransform* hScrollbarRect = ControlsRect(hScrollbar);
    // Lies along the bottom edge at full width. The height read back is the 20 the bar was made
    // with, and the pivot keeps it in the bottom left corner.
    RectTransform_set_anchorMin(hScrollbarRect, kZero);
    RectTransform_set_anchorMax(hScrollbarRect, kRight);
    RectTransform_set_pivot(hScrollbarRect, kZero);
    RectTransform_set_sizeDelta(hScrollbarRect, Vector2{0.0f, RectTransform_get_sizeDelta(hScrollbarRect).y});

    GameObject* vScrollbar = DefaultControls_CreateScrollbar(resources);
    Object_set_name(reinterpret_cast<Object*>(vScrollbar), kavrin_string_new("Scrollbar Vertical"));
    DefaultControls_SetParentAndAlign(vScrollbar, root);
    // Has to come before the width is read back a few lines below. On a bar not yet turned, x
    // would be its length of 160 and not its thickness of 20.
    ControlsSetScrollbarVertical(reinterpret_cast<Scrollbar*>(GameObject_GetComponentOf(vScrollbar, ZolvaEngine_UI_Scrollbar)));
    RectTransform* vScrollbarRect = ControlsRect(vScrollbar);
    // Stands along the right edge at full height, held by its top right corner.
    RectTransform_set_anchorMin(vScrollbarRect, kRight);
    RectTransform_set_anchorMax(vScrollbarRect, kOne);
    RectTransform_set_pivot(vScrollbarRect, kOne);
    RectTransform_set_sizeDelta(vScrollbarRect, Vector2{RectTransform_get_sizeDelta(vScrollbarRect).x, 0.0f});

    RectTransform* viewportRect = ControlsRect(viewport);
    // The viewport starts as large as the root. Room for the scrollbars is made by the scroll
    // rect, through the visibility mode set below.
    RectTransform_set_anchorMin(viewportRect, kZero);
    RectTransform_set_anchorMax(viewportRect, kOne);
    RectTransform_set_sizeDelta(viewportRect, kZero);
    // With the pivot in the top left corner, the viewport gives up space at the right and the
    // bottom, which is where the bars are.
    RectTransform_set_pivot(viewportRect, kUp);

    RectTransform* contentRect = ControlsRect(content);
    RectTransform_set_anchorMin(contentRect, kUp);
    RectTransform_set_anchorMax(contentRect, kOne);
    // As wide as the viewport and 300 high against a root of 200, so there is something to scroll
    // vertically from the start.
    RectTransform_set_sizeDelta(contentRect, Vector2{0.0f, 300.0f});
    RectTransform_set_pivot(contentRect, kUp);

    // Unlike the dropdown's list, neither direction is switched off here and the movement type is
    // left at its default.
    auto* scrollRect = ControlsAdd<ScrollRect>(root, ZolvaEngine_UI_ScrollRect);
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_content", scrollRect, contentRect);
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_viewport", scrollRect, viewportRect);
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_horizontalScrollbar", scrollRect,
                       reinterpret_cast<Scrollbar*>(GameObject_GetComponentOf(hScrollbar, ZolvaEngine_UI_Scrollbar)));
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_verticalScrollbar", scrollRect,
                       reinterpret_cast<Scrollbar*>(GameObject_GetComponentOf(vScrollbar, ZolvaEngine_UI_Scrollbar)));
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_horizontalScrollbarVisibility", scrollRect, ScrollbarVisibility::AutoHideAndExpandViewport);
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_verticalScrollbarVisibility", scrollRect, ScrollbarVisibility::AutoHideAndExpandViewport);
    // As in the dropdown, each visible bar of 20 takes 20 - 3 = 17 from the viewport.
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_horizontalScrollbarSpacing", scrollRect, -3.0f);
    ControlsCall<void>(ZolvaEngine_UI_ScrollRect, "set_verticalScrollbarSpacing", scrollRect, -3.0f);

    auto* rootImage = ControlsAddGraphic<Image>(root, ZolvaEngine_UI_Image);
    // The half-transparent panel colour is used here too, so a scroll view looks like a panel.
    ControlsImage(rootImage, resources.background, true, &kControlsPanelColor);

    ControlsMaskedViewport(viewport, resources.mask);
    return root;
}
}
}

using namespace ZolvaEngine::UI;

namespace
{
// Forwards to the function of the same purpose above. The class table registers this one under the
// script name CreateUIElementRoot.
ZolvaEngine::GameObject* DefaultControls_CreateUIElementRootScript(kavrin::String* name, ZolvaEngine::Vector2 size)
{
    return ZolvaEngine::UI::DefaultControls_CreateUIElementRoot(name, size);
}
}

// The sprites a caller supplies. The creators hand them to the images without checking them.
// Standard is shared most widely, by button, toggle box, slider fill, scrollbar handle and
// dropdown, while knob is used by the slider and mask by the two viewports.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_DefaultControls_Resources, DefaultControlsResources, ZolvaEngine::kUIAssembly,
                   "public struct ZolvaEngine.UI.DefaultControls/Resources")
    KAVRIN_FIELD(standard, "public")
    KAVRIN_FIELD(background, "public")
    KAVRIN_FIELD(inputField, "public")
    KAVRIN_FIELD(knob, "public")
    KAVRIN_FIELD(checkmark, "public")
    KAVRIN_FIELD(dropdown, "public")
    KAVRIN_FIELD(mask, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_DefaultControls, kavrin::Object, ZolvaEngine::kUIAssembly, "public static class ZolvaEngine.UI.DefaultControls")
    KAVRIN_METHOD(DefaultControls_CreateUIElementRootScript, "private static CreateUIElementRoot(name, size)")
    KAVRIN_METHOD(DefaultControls_CreateUIObject, "private static CreateUIObject(name, parent)")
    KAVRIN_METHOD(ControlsSetDefaultTextValues, "private static SetDefaultTextValues(lbl)")
    KAVRIN_METHOD(ControlsSetDefaultColorTransitionValues, "private static SetDefaultColorTransitionValues(slider)")
    KAVRIN_METHOD(DefaultControls_SetParentAndAlign, "private static SetParentAndAlign(child, parent)")
    KAVRIN_METHOD(DefaultControls_SetLayerRecursively, "private static SetLayerRecursively(go, layer)")
    KAVRIN_METHOD(DefaultControls_CreatePanel, "public static CreatePanel(resources)")
    KAVRIN_METHOD(DefaultControls_CreateButton, "public static CreateButton(resources)")
    KAVRIN_METHOD(DefaultControls_CreateText, "public static CreateText(resources)")
    KAVRIN_METHOD(DefaultControls_CreateImage, "public static CreateImage(resources)")
    KAVRIN_METHOD(DefaultControls_CreateRawImage, "public static CreateRawImage(resources)")
    KAVRIN_METHOD(DefaultControls_CreateSlider, "public static CreateSlider(resources)")
    KAVRIN_METHOD(DefaultControls_CreateScrollbar, "public static CreateScrollbar(resources)")
    KAVRIN_METHOD(DefaultControls_CreateToggle, "public static CreateToggle(resources)")
    KAVRIN_METHOD(DefaultControls_CreateInputField, "public static CreateInputField(resources)")
    KAVRIN_METHOD(DefaultControls_CreateDropdown, "public static CreateDropdown(resources)")
    KAVRIN_METHOD(DefaultControls_CreateScrollView, "public static CreateScrollView(resources)")
KAVRIN_END_CLASS()
