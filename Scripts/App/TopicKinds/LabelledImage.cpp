// App.LabelledImage: a topic picture that carries its text labels.

#include "Scripts/App/TopicKinds/LabelledImage.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Widgets/LocalizedText.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/ImageQueries.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace App
{
namespace
{
// Keeps a list of text labels over an image and lays them out so that they stay on the same spot
// of the picture at any size. Labels come from loose values or from a FigureLabel record; both
// ways instantiate a prefab, format its text, parent it to the image and return its list index.
// The horizontal layout pass sets the width of self-sizing labels; the vertical pass places and
// scales the labels by the area the sprite really covers. Enabling, resizing, animation and a new
// parent mark the layout for another run. The hooks are shared by all instances.
LabelledImageHooks s_LabelledImageHooks;

// Asks the engine's own inequality as well as the pointer, because the engine can count an object
// as null while the pointer still holds an address. The layout and clearing loops use it to pass
// over labels destroyed elsewhere.
bool LabelledImageAlive(const void* object)
{
    return object != nullptr && ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(const_cast<void*>(object)), nullptr);
}

// These casts rely on an object beginning with its base part, so a pointer to the image is also a
// pointer to its component and graphic.
ZolvaEngine::Component* LabelledImageComponent(LabelledImage* self) { return reinterpret_cast<ZolvaEngine::Component*>(self); }
ZolvaEngine::UI::Graphic* LabelledImageGraphic(LabelledImage* self) { return reinterpret_cast<ZolvaEngine::UI::Graphic*>(self); }
ZolvaEngine::UI::Graphic* LabelledImageTextGraphic(ZolvaEngine::UI::Text* text) { return reinterpret_cast<ZolvaEngine::UI::Graphic*>(text); }

// An inherited implementation, called directly (not through the object's own slot).
void LabelledImageCallBase(kavrin::Class* klass, const char* name, LabelledImage* self)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, 0);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    // The methods called here take no parameters, so the single slot is only a placeholder.
    void* slots[1] = {nullptr};
    const kavrin::ScriptFrame frame(method, false);
    // The method's own entry point is called, not the object's slot. A virtual call to "OnEnable"
    // would land in LabelledImage_OnEnable again and never end.
    kavrin_method_get_call(method)(self, slots, nullptr);
}

// The text widget's setters, by name through their virtual slots.
template <class... A>
void LabelledImageTextSet(ZolvaEngine::UI::Text* text, const char* name, A... args)
{
    // The number of arguments is part of the lookup, so a setter is found only if it takes exactly
    // as many as are passed.
    kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, name, static_cast<int>(sizeof...(A)));
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    kavrin::CallVirtual<void>(method, text, args...);
}

// Null means the object has a plain transform without a rectangle; the layout passes then skip
// that label instead of using a wrong cast.
ZolvaEngine::RectTransform* LabelledImageRectOf(ZolvaEngine::GameObject* object)
{
    ZolvaEngine::Transform* transform = ZolvaEngine::GameObject_get_transform(object);
    return kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(transform), ZolvaEngine_RectTransform) != nullptr
               ? reinterpret_cast<ZolvaEngine::RectTransform*>(transform)
               : nullptr;
}

// The list is made on demand, so the callers never see null even if the field was not filled by
// the constructor. Code outside the constructor should reach the labels through this function.
LabelInfoList* LabelledImageLabels(LabelledImage* self)
{
    if (self->labels == nullptr)
        self->labels = reinterpret_cast<LabelInfoList*>(kavrin_object_new(List_AppLabelInfo));
    return self->labels;
}

// The label's default font and size: the localized text's own operation (which makes it follow
// the language's font), or the widget's font and size for a plain text.
void LabelledImageApplyFont(ZolvaEngine::UI::Text* text, ZolvaEngine::Font* font, int32_t size)
{
    auto* object = reinterpret_cast<kavrin::Object*>(text);
    // This class is tested first, so a text that counts as both kinds goes through its own
    // SetDefaults and not through the field writes below.
    if (kavrin_object_isinst(object, App_FixedFontText) != nullptr)
        FixedFontText_SetDefaults(reinterpret_cast<FixedFontText*>(text), font, size);
    else if (kavrin_object_isinst(object, App_LocalizedText) != nullptr)
    {
        auto* localized = reinterpret_cast<LocalizedText*>(text);
        // Without a given font the widget's present font is recorded as the default, so the field
        // does not take the null over.
        localized->defaultFont = font != nullptr ? font : ZolvaEngine::UI::Text_get_font(text);
        localized->defaultFontSize = size;
    }
    // A null font leaves the widget's font alone, while the size is set in either case.
    if (font != nullptr)
        ZolvaEngine::UI::Text_set_font(text, font);
    LabelledImageTextSet(text, "set_fontSize", size);
}

void LabelledImageLog(ZolvaEngine::LogType type, const std::string& line) { ZolvaEngine::Debug_LogText(type, line.c_str(), nullptr); }

int32_t LabelledImageRoundEven(float value) { return static_cast<int32_t>(std::nearbyintf(value)); }

// Maps a family name to its index from 0 to 7, which is also its place in labelPrefabs. Built on
// first use and kept.
const std::unordered_map<std::string, int32_t>& LabelledImageFamilyTable()
{
    static const std::unordered_map<std::string, int32_t> table = [] {
        std::unordered_map<std::string, int32_t> made;
        for (int32_t i = 0; i < 8; ++i)
            made.emplace(kLabelFamilyNames[i], i);
        return made;
    }();
    return table;
}

// The same index under the family name with the boxed style joined on directly, with no separator.
// GetPrefab must build its key the same way, and adds 8 to the result.
const std::unordered_map<std::string, int32_t>& LabelledImageStyledTable()
{
    static const std::unordered_map<std::string, int32_t> table = [] {
        std::unordered_map<std::string, int32_t> made;
        for (int32_t i = 0; i < 8; ++i)
            made.emplace(std::string(kLabelFamilyNames[i]) + kLabelBoxedStyle, i);
        return made;
    }();
    return table;
}

// U+2080..U+209F (subscript digits, signs and letters) as plain characters; the code points left
// unassigned in that block become spaces.
constexpr char16_t kLabelSubscriptTable[32] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'+', u'-', u'=', u'(', u')', u' ',
                                               u'a', u'e', u'o', u'x', u'e', u'h', u'k', u'l', u'm', u'n', u'p', u's', u't', u' ', u' ', u' '};
}

// Works out where a sprite of fixed proportions lies inside the rectangle, as fractions of the
// rectangle, and how far it is scaled. A square sprite of 100 in a rectangle of 400 by 200 with a
// centred pivot is 200 wide: shownFraction is 0.5, edge is 0.25 and scale is 2. The sprite thus
// covers a quarter to three quarters of the width.
LabelledImageFit LabelledImage_Fit(ZolvaEngine::Rect rect, float spriteWidth, float spriteHeight, ZolvaEngine::Vector2 pivot)
{
    LabelledImageFit fit{};
    // A rectangle without area (laid out before its parent has a size) shows nothing: no mapping,
    // zero scale, rather than anchors of NaN.
    if (!(rect.m_Width > 0 && rect.m_Height > 0))
    {
        // The negative edge tells MapPosition to leave positions alone. The negated condition
        // above also catches a size that is NaN, which fails both comparisons.
        fit.edge = -1.0f;
        return fit;
    }
    const bool hasSprite = spriteWidth != 0 || spriteHeight != 0;
    // Without a sprite the ratio is 0, so the first branch runs with a shown width of 0 and a
    // scale of 0, and the labels shrink to nothing.
    const float a = hasSprite ? spriteWidth / spriteHeight : 0.0f;
    const float c = rect.m_Width / rect.m_Height;
    // The rectangle is at least as wide as the sprite's proportions need: the sprite fills the
    // height and leaves room at the sides.
    if (a <= c)
    {
        fit.widthFitted = false;
        if (a < c)
        {
            const float w = a * rect.m_Height;
            fit.shownFraction = w / rect.m_Width;
            // The pivot shares out the free width: 0 puts the sprite at the left edge, 0.5 in the
            // middle and 1 at the right.
            fit.edge = (rect.m_Width - w) * pivot.x / rect.m_Width;
        }
        else
            fit.edge = -1.0f;
        // Rectangle units per sprite unit, so font sizes and boxes given for the original sprite
        // size grow and shrink with it.
        fit.scale = hasSprite ? rect.m_Height / spriteHeight : 0.0f;
    }
    else
    {
        // The sprite is wider in proportion: it fills the width and leaves room above and below. A
        // sprite of 100 by 50 in a rectangle of 200 by 400 is shown 100 high, so shownFraction is
        // 0.25, edge is 0.375 for a centred pivot and scale is 2.
        fit.widthFitted = true;
        const float h = rect.m_Width / a;
        fit.shownFraction = h / rect.m_Height;
        fit.edge = (rect.m_Height - h) * pivot.y / rect.m_Height;
        fit.scale = hasSprite ? rect.m_Width / spriteWidth : 0.0f;
    }
    return fit;
}

// Turns a position on the picture, from 0 to 1, into one on the rectangle. With edge 0.25 and
// shownFraction 0.5, x = 0 becomes 0.25, 0.5 stays 0.5 and 1 becomes 0.75.
ZolvaEngine::Vector2 LabelledImage_MapPosition(const LabelledImageFit& fit, float x, float y)
{
    // Zero is a real edge, as with a pivot of 0, so only a negative value means that no mapping is
    // needed. Positions are then returned without being limited to the range.
    if (fit.edge >= 0)
    {
        // Only the axis with free room is mapped and limited to 0 to 1; along the other the sprite
        // fills the rectangle and the fraction is right already.
        if (fit.widthFitted)
            y = fit.edge + fit.shownFraction * std::clamp(y, 0.0f, 1.0f);
        else
            x = fit.edge + fit.shownFraction * std::clamp(x, 0.0f, 1.0f);
    }
    return {x, y};
}

void LabelledImage_ctor(LabelledImage* self)
{
    // Both lists exist before the base constructor runs, so code it reaches on this object would
    // find them ready.
    self->labelPrefabs = reinterpret_cast<LabelPrefabList*>(kavrin_object_new(List_AppLabelPrefab));
    self->labels = reinterpret_cast<LabelInfoList*>(kavrin_object_new(List_AppLabelInfo));
    LabelledImageCallBase(ZolvaEngine_UI_Image, ".ctor", self);
}

// Picks a prefab from labelPrefabs by position: 0 to 7 are the plain families and 8 to 15 the same
// families boxed, in the same order. The constructor leaves that list empty, so it has to be
// filled in this order before labels with a template are added.
ZolvaEngine::GameObject* LabelledImage_GetPrefab(LabelledImage* self, kavrin::String* family, kavrin::String* style)
{
    // A null family or style is treated like a blank one, so neither needs a check by the caller.
    const std::string familyText = family != nullptr ? ZolvaEngine::ScriptText(family) : std::string();
    const std::string styleText = style != nullptr ? ZolvaEngine::ScriptText(style) : std::string();
    if (styleText.empty())
    {
        const auto found = LabelledImageFamilyTable().find(familyText);
        if (found != LabelledImageFamilyTable().end())
            return kavrin::list_detail::GetItem(self->labelPrefabs, found->second);
        // An unknown family is no error: it is logged and the label appears in the fallback
        // prefab.
        LabelledImageLog(ZolvaEngine::LogType::Warning, kLabelUnknownFamilyWarning + familyText);
        LabelledImageLog(ZolvaEngine::LogType::Log, kLabelUnknownFamilyLine);
        return kavrin::list_detail::GetItem(self->labelPrefabs, kLabelFallbackPrefab);
    }
    const auto found = LabelledImageStyledTable().find(familyText + styleText);
    // The eight boxed names are the only keys in this table, so another style fails here even for
    // a known family.
    if (found != LabelledImageStyledTable().end())
        return kavrin::list_detail::GetItem(self->labelPrefabs, 8 + found->second);
    LabelledImageLog(ZolvaEngine::LogType::Warning, kLabelUnknownStyleWarning + familyText + " " + styleText);
    LabelledImageLog(ZolvaEngine::LogType::Log, kLabelUnknownStyleLineA + styleText + kLabelUnknownStyleLineB + familyText + kLabelUnknownStyleLineC);
    return LabelledImage_GetPrefab(self, family, kavrin_string_new(""));
}

// Makes an already built label part of the image and records it, never as toggleable. The returned
// index is what SetEntryText expects; it holds until ClearLabels, since entries are only added at
// the end.
int32_t LabelledImage_AddEntry(LabelledImage* self, ZolvaEngine::UI::Text* text, ZolvaEngine::GameObject* labelObject, bool autoSize, float x, float y)
{
    ZolvaEngine::Transform_SetParent(ZolvaEngine::GameObject_get_transform(labelObject), ZolvaEngine::Component_get_transform(LabelledImageComponent(self)), false);
    LabelInfoList* labels = LabelledImageLabels(self);
    kavrin::list_detail::Add(labels, LayoutElementInfo_New(text, labelObject, x, y, autoSize, false));
    return kavrin::list_detail::GetCount(labels) - 1;
}

// Builds a label from the default prefab and loose values. The pivot belongs to the text, while x
// and y are the position on the picture from 0 to 1 that the vertical pass maps. No text or font
// style is set here; SetEntryText brings both later.
int32_t LabelledImage_AddTextWith(LabelledImage* self, ZolvaEngine::Font* font, int32_t fontSize, int32_t alignment,
                                  const std::function<bool(ZolvaEngine::UI::Text*)>& autoSizeTest, float pivotX, float pivotY, float x, float y,
                                  float r, float g, float b, float a)
{
    auto* made = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::Object_Instantiate(reinterpret_cast<ZolvaEngine::Object*>(self->defaultPrefab)));
    auto* text = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(made, ZolvaEngine_UI_Text, false));
    // A default prefab without a text widget can't serve as a label, so it fails here before an
    // entry is recorded.
    if (text == nullptr)
        kavrin_raise_null_reference();
    ZolvaEngine::RectTransform_set_pivot(ZolvaEngine::UI::Graphic_get_rectTransform(LabelledImageTextGraphic(text)), {pivotX, pivotY});
    ZolvaEngine::UI::Graphic_set_color(LabelledImageTextGraphic(text), {r, g, b, a});
    LabelledImageApplyFont(text, font, fontSize);
    LabelledImageTextSet(text, "set_alignment", alignment);
    // The test runs after font, colour and alignment are set and may change the text itself, as
    // the image topic's callback does; its changes therefore win. With no test the label keeps its
    // prefab size.
    const bool autoSize = autoSizeTest ? autoSizeTest(text) : false;
    return LabelledImage_AddEntry(self, text, made, autoSize, x, y);
}

int32_t LabelledImage_AddText(LabelledImage* self, ZolvaEngine::Font* font, int32_t fontSize, int32_t alignment, LabelTextTest* autoSizeTest,
                              float pivotX, float pivotY, float x, float y, float r, float g, float b, float a)
{
    std::function<bool(ZolvaEngine::UI::Text*)> test;
    // The delegate is wrapped only when there is one; wrapping null would make the function look
    // usable and call through nothing. The wrapper lives only for this call.
    if (autoSizeTest != nullptr)
        test = [autoSizeTest](ZolvaEngine::UI::Text* text) { return kavrin::InvokeDelegate<bool>(&autoSizeTest->base, text); };
    return LabelledImage_AddTextWith(self, font, fontSize, alignment, test, pivotX, pivotY, x, y, r, g, b, a);
}

// Builds a label from a complete record, text included. Style and layout may both be missing:
// without a style the prefab's colour, font and font style stay, and without a layout the default
// prefab is used and the label sizes itself.
int32_t LabelledImage_AddLabel(LabelledImage* self, FigureLabel* record)
{
    if (record == nullptr)
        kavrin_raise_argument_null("record");
    FigureLabelLayout* extra = record->layout;
    LabelStyle* style = record->style;
    kavrin::String* family = extra != nullptr ? extra->templateName : nullptr;
    // The template name counts even when the layout has too few attributes for the rest of its
    // values to apply.
    const bool useDefault = family == nullptr || kavrin_string_length(family) == 0;
    ZolvaEngine::GameObject* prefab = self->defaultPrefab;
    // A given width or height of the first part, or a width of the second, asks for the boxed
    // prefab. These are the same values that switch the background and decoration on further down,
    // so the two places must change together.
    if (!useDefault)
        prefab = extra->firstPartWidth == 0 && extra->firstPartHeight == 0 && extra->secondPartSize.x == 0
                     ? LabelledImage_GetPrefab(self, family, kavrin_string_new(""))
                     : LabelledImage_GetPrefab(self, family, kavrin_string_new(kLabelBoxedStyle));
    auto* made = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::Object_Instantiate(reinterpret_cast<ZolvaEngine::Object*>(prefab)));
    auto* text = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(made, ZolvaEngine_UI_Text, false));
    if (text == nullptr)
        kavrin_raise_null_reference();
    ZolvaEngine::RectTransform* textRect = ZolvaEngine::UI::Graphic_get_rectTransform(LabelledImageTextGraphic(text));
    // Only the default prefab takes the record's pivot; a family prefab keeps the one it was made
    // with.
    if (useDefault)
        ZolvaEngine::RectTransform_set_pivot(textRect, record->pivot);
    if (style != nullptr)
    {
        ZolvaEngine::UI::Graphic_set_color(LabelledImageTextGraphic(text), style->color);
        LabelledImageApplyFont(text, style->font, style->fontSize);
        LabelledImageTextSet(text, "set_fontStyle", style->fontStyle);
    }
    LabelledImageTextSet(text, "set_alignment", record->anchor);
    ZolvaEngine::UI::Text_Virtual_set_text(text, record->text);

    // The label sizes itself unless the layout gives a width.
    bool autoSize = true;
    bool toggleable = false;
    // Below the minimum attribute count the layout values are ignored together, including the
    // toggleable flag.
    const bool extraApplies = extra != nullptr && extra->attributeCount >= kFigureLabelMinExtraCount;
    ZolvaEngine::Transform* madeTransform = ZolvaEngine::GameObject_get_transform(made);
    if (extraApplies)
    {
        toggleable = extra->flagged;
        // Zero stands for not given here and in the checks below, so the prefab's own value
        // remains.
        if (extra->lineSpacing != 0)
            LabelledImageTextSet(text, "set_lineSpacing", extra->lineSpacing);
        // This turns the whole label object, background included. The text formatting of image
        // pages turns only the text.
        if (extra->rotation != 0)
            ZolvaEngine::Transform_set_rotation(madeTransform, ZolvaEngine::Quaternion_FromEulerDegrees({0, 0, extra->rotation}));
        // Overflow and best fit only make sense with a fixed box, so without a width they are not
        // applied and autoSize stays true.
        if (extra->width != 0)
        {
            ZolvaEngine::RectTransform_set_sizeDelta(textRect, {extra->width, extra->height});
            // Two independent bits, as in the label element's overflow attribute: 3 lets the text
            // overflow both ways.
            if ((extra->overflowFlags & 1) != 0)
                LabelledImageTextSet(text, "set_horizontalOverflow", int32_t{1});
            if ((extra->overflowFlags & 2) != 0)
                LabelledImageTextSet(text, "set_verticalOverflow", int32_t{1});
            if (extra->minFontSize != 0)
            {
                LabelledImageTextSet(text, "set_resizeTextForBestFit", true);
                // The limits are whole numbers in the widget but floats in the layout; a minimum
                // of 12.5 is set as 12.
                LabelledImageTextSet(text, "set_resizeTextMinSize", LabelledImageRoundEven(extra->minFontSize));
                LabelledImageTextSet(text, "set_resizeTextMaxSize", LabelledImageRoundEven(extra->maxFontSize));
            }
            autoSize = false;
        }

        // The child is looked up by name, and a prefab without it simply skips this part, so the
        // name must match the prefabs.
        ZolvaEngine::Transform* background = ZolvaEngine::Transform_Find(madeTransform, kavrin_string_new(kLabelBackgroundName));
        if (background != nullptr)
        {
            auto* backgroundRect = reinterpret_cast<ZolvaEngine::RectTransform*>(background);
            if (extra->firstPartWidth != 0)
            {
                // The background may be inactive in the prefab; a given width or height is what
                // shows it.
                ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(background)), true);
                // Only the width is replaced; the height is read back and kept. The height branch
                // below does the reverse, so either can be given alone.
                ZolvaEngine::RectTransform_set_sizeDelta(backgroundRect, {extra->firstPartWidth, ZolvaEngine::RectTransform_get_sizeDelta(backgroundRect).y});
            }
            if (extra->firstPartHeight != 0)
            {
                ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(background)), true);
                ZolvaEngine::RectTransform_set_sizeDelta(backgroundRect, {ZolvaEngine::RectTransform_get_sizeDelta(backgroundRect).x, extra->firstPartHeight});
            }
            // The offset is added to the present position, with depth unchanged: from 10, 20 an
            // offset of 5, -3 leads to 15, 17. It applies even when no size was given.
            const ZolvaEngine::Vector3 at = ZolvaEngine::Transform_get_position(background);
            ZolvaEngine::Transform_set_position(background, {at.x + extra->firstPartOffset.x, at.y + extra->firstPartOffset.y, at.z});
        }
        ZolvaEngine::Transform* decoration = ZolvaEngine::Transform_Find(madeTransform, kavrin_string_new(kLabelDecorationName));
        // The width alone decides; a height without a width leaves the decoration as the prefab
        // has it.
        if (decoration != nullptr && extra->secondPartSize.x != 0)
        {
            ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(decoration)), true);
            ZolvaEngine::RectTransform_set_sizeDelta(reinterpret_cast<ZolvaEngine::RectTransform*>(decoration), extra->secondPartSize);
        }
    }

    // The parent is set last, after rotation and background shift, which work on the label before
    // it belongs to the image and its scale. Moving this step up would change what those values
    // mean.
    ZolvaEngine::Transform_SetParent(madeTransform, ZolvaEngine::Component_get_transform(LabelledImageComponent(self)), false);
    LabelInfoList* labels = LabelledImageLabels(self);
    // Unlike AddEntry, this passes the toggleable flag on, so only labels from records can answer
    // SetToggleableActive.
    kavrin::list_detail::Add(labels, LayoutElementInfo_New(text, made, record->position.x, record->position.y, autoSize, toggleable));
    return kavrin::list_detail::GetCount(labels) - 1;
}

// Gives an existing entry its text and font style, both when a label is first filled and when the
// language changes. The index must come from an add method since the last clear; the image topic
// compares its counter with the count first.
void LabelledImage_SetEntryText(LabelledImage* self, int32_t index, kavrin::String* text, int32_t fontStyle)
{
    LayoutElementInfo* info = kavrin::list_detail::GetItem(LabelledImageLabels(self), index);
    ZolvaEngine::UI::Text_Virtual_set_text(info->label, text);
    LabelledImageTextSet(info->label, "set_fontStyle", fontStyle);
}

// Destroys the label objects that still exist and empties the list. Indices handed out before are
// no longer valid, and the next label added gets 0.
void LabelledImage_ClearLabels(LabelledImage* self)
{
    LabelInfoList* labels = LabelledImageLabels(self);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(labels); ++i)
    {
        LayoutElementInfo* info = kavrin::list_detail::GetItem(labels, i);
        if (info != nullptr && LabelledImageAlive(info->labelObject))
            ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(info->labelObject));
    }
    kavrin::list_detail::Clear(labels);
}

// Shows or hides only the labels flagged as toggleable. The entries stay in the list, so indices
// and later layout passes are not disturbed.
void LabelledImage_SetToggleableActive(LabelledImage* self, bool on)
{
    LabelInfoList* labels = LabelledImageLabels(self);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(labels); ++i)
    {
        LayoutElementInfo* info = kavrin::list_detail::GetItem(labels, i);
        if (info != nullptr && info->toggleable && LabelledImageAlive(info->labelObject))
            ZolvaEngine::GameObject_SetActive(info->labelObject, on);
    }
}

int32_t LabelledImage_get_Count(LabelledImage* self) { return kavrin::list_detail::GetCount(LabelledImageLabels(self)); }

kavrin::String* LabelledImage_ReplaceSpecialCharacters(kavrin::String* text)
{
    // Null and empty text come back as the same object; other text is copied, even when nothing in
    // it changes.
    if (text == nullptr || kavrin_string_length(text) == 0)
        return text;
    std::u16string chars(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text)));
    // Each code unit is replaced by exactly one other, so the length stays the same: "H₂O" becomes
    // "H2O", as U+2082 is entry 2 of the table.
    for (char16_t& c : chars)
    {
        if (c >= 0x2080 && c <= 0x209F)
            c = kLabelSubscriptTable[c - 0x2080];
        else if (c == 0x1D1B)
            c = u'T';
    }
    return kavrin_string_new_utf16(chars.data(), static_cast<int32_t>(chars.size()));
}

void LabelledImage_SetLayoutHorizontal(LabelledImage* self)
{
    LabelInfoList* labels = LabelledImageLabels(self);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(labels); ++i)
    {
        LayoutElementInfo* info = kavrin::list_detail::GetItem(labels, i);
        // Labels with a fixed box are left out, since their size was set when they were added.
        if (info == nullptr || !info->autoSize || !LabelledImageAlive(info->labelObject) || !LabelledImageAlive(info->label))
            continue;
        ZolvaEngine::RectTransform* rect = LabelledImageRectOf(info->labelObject);
        if (rect == nullptr)
            continue;
        // Registers the width as controlled by this image, so it is not taken for a value set by
        // hand; the tracker is cleared on disabling.
        ZolvaEngine::DrivenRectTransformTracker_Add(&self->tracker, reinterpret_cast<ZolvaEngine::Object*>(self), reinterpret_cast<ZolvaEngine::Transform*>(rect),
                                                    kLabelDrivenSizeDeltaX);
        // The wish is measured on the text but applied to the label object's rectangle, which may
        // be its parent.
        const float width = ZolvaEngine::UI::LayoutUtility_GetPreferredWidth(ZolvaEngine::UI::Graphic_get_rectTransform(LabelledImageTextGraphic(info->label)));
        ZolvaEngine::RectTransform_SetSizeWithCurrentAnchors(rect, 0, width);
    }
}

// Places all labels, fixed boxes included, and sets the height of self-sizing ones. Picture area
// and sprite size are worked out once, then used for each label.
void LabelledImage_SetLayoutVertical(LabelledImage* self)
{
    LabelInfoList* labels = LabelledImageLabels(self);
    // Without labels there is nothing to place, so the sprite and rectangle are not even read.
    if (kavrin::list_detail::GetCount(labels) == 0)
        return;
    ZolvaEngine::UI::Graphic* graphic = LabelledImageGraphic(self);
    const ZolvaEngine::Rect rect = ZolvaEngine::UI::Graphic_GetPixelAdjustedRect(graphic);
    ZolvaEngine::Sprite* sprite = ZolvaEngine::UI::Image_get_sprite(&self->base);
    // The sizes stay 0 without a sprite, and LabelledImage_Fit answers that with a scale of 0.
    float spriteWidth = 0, spriteHeight = 0;
    if (LabelledImageAlive(sprite))
    {
        const ZolvaEngine::Rect spriteRect = ZolvaEngine::UI::ImageQuery_SpriteRect(sprite);
        spriteWidth = spriteRect.m_Width;
        spriteHeight = spriteRect.m_Height;
    }
    const ZolvaEngine::Vector2 pivot = ZolvaEngine::RectTransform_get_pivot(ZolvaEngine::UI::Graphic_get_rectTransform(graphic));
    const LabelledImageFit fit = LabelledImage_Fit(rect, spriteWidth, spriteHeight, pivot);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(labels); ++i)
    {
        LayoutElementInfo* info = kavrin::list_detail::GetItem(labels, i);
        if (info == nullptr || !LabelledImageAlive(info->labelObject))
            continue;
        ZolvaEngine::RectTransform* labelRect = LabelledImageRectOf(info->labelObject);
        if (labelRect == nullptr)
            continue;
        ZolvaEngine::DrivenRectTransformTracker_Add(&self->tracker, reinterpret_cast<ZolvaEngine::Object*>(self),
                                                    reinterpret_cast<ZolvaEngine::Transform*>(labelRect), kLabelDrivenPlacement);
        const ZolvaEngine::Vector2 at = LabelledImage_MapPosition(fit, info->x, info->y);
        // One scale for the axes keeps the letters in proportion and ties their size to the
        // picture.
        ZolvaEngine::Transform_set_localScale(reinterpret_cast<ZolvaEngine::Transform*>(labelRect), {fit.scale, fit.scale, fit.scale});
        // Both anchors share one point and the offset from it is zero, so the label's pivot sits
        // exactly on the mapped position and follows the image when it is resized.
        ZolvaEngine::RectTransform_set_anchorMin(labelRect, at);
        ZolvaEngine::RectTransform_set_anchorMax(labelRect, at);
        ZolvaEngine::RectTransform_set_anchoredPosition(labelRect, {0, 0});
        // Axis 1 is the height. The width was set in the horizontal pass, which has to come first
        // because wrapped text needs its width to know its height.
        if (info->autoSize && LabelledImageAlive(info->label))
            ZolvaEngine::RectTransform_SetSizeWithCurrentAnchors(
                labelRect, 1, ZolvaEngine::UI::LayoutUtility_GetPreferredHeight(ZolvaEngine::UI::Graphic_get_rectTransform(LabelledImageTextGraphic(info->label))));
    }
}

// Requests a new layout run only while the component is active; OnEnable makes up for changes that
// happened before.
void LabelledImage_SetDirty(LabelledImage* self)
{
    if (!ZolvaEngine::EventSystems::UIBehaviour_IsActive(reinterpret_cast<ZolvaEngine::EventSystems::UIBehaviour*>(self)))
        return;
    ZolvaEngine::UI::LayoutRebuilder_MarkLayoutForRebuild(ZolvaEngine::UI::Graphic_get_rectTransform(LabelledImageGraphic(self)));
}

void LabelledImage_OnEnable(LabelledImage* self)
{
    // The image's own enabling comes first, so the component is ready when SetDirty asks whether
    // it is active.
    LabelledImageCallBase(ZolvaEngine_UI_Image, "OnEnable", self);
    LabelledImage_SetDirty(self);
}

void LabelledImage_OnDisable(LabelledImage* self)
{
    // Releases the controlled label properties before the rest of the disabling.
    ZolvaEngine::DrivenRectTransformTracker_Clear(&self->tracker);
    // The rebuild is requested directly, not through SetDirty, whose test for an active component
    // could drop the request at this moment.
    ZolvaEngine::UI::LayoutRebuilder_MarkLayoutForRebuild(ZolvaEngine::UI::Graphic_get_rectTransform(LabelledImageGraphic(self)));
    LabelledImageCallBase(ZolvaEngine_UI_Image, "OnDisable", self);
}

// A new size changes the fit, so the labels need placing again after the graphic has reacted
// itself.
void LabelledImage_OnRectTransformDimensionsChange(LabelledImage* self)
{
    ZolvaEngine::UI::Graphic_OnRectTransformDimensionsChange(LabelledImageGraphic(self));
    LabelledImage_SetDirty(self);
    // The hook is optional and is called only while there is a topic screen; an image used
    // elsewhere just relays its labels.
    if (s_LabelledImageHooks.GetPageOffset != nullptr && TopicScreen_get_Instance() != nullptr)
        s_LabelledImageHooks.GetPageOffset();
}

// Copies the whole set, so a later call replaces the earlier hooks, and an empty set switches them
// off.
void LabelledImage_SetHooks(const LabelledImageHooks& hooks) { s_LabelledImageHooks = hooks; }

namespace
{
// Animation can change properties the placement depends on, so the layout is requested after the
// graphic has handled them.
void LabelledImage_OnDidApplyAnimationProperties(LabelledImage* self)
{
    ZolvaEngine::UI::Graphic_OnDidApplyAnimationProperties(LabelledImageGraphic(self));
    LabelledImage_SetDirty(self);
}

// Runs the maskable graphic's version first, then asks for a layout under the new parent.
void LabelledImage_OnTransformParentChanged(LabelledImage* self)
{
    ZolvaEngine::UI::MaskableGraphic_OnTransformParentChanged(&self->base.base);
    LabelledImage_SetDirty(self);
}

// Lets go of the controlled properties before the move; the layout run requested afterwards
// registers them again.
void LabelledImage_OnBeforeTransformParentChanged(LabelledImage* self)
{
    ZolvaEngine::UI::Graphic_OnBeforeTransformParentChanged(LabelledImageGraphic(self));
    ZolvaEngine::DrivenRectTransformTracker_Clear(&self->tracker);
}
}
}

using namespace App;

// These are the list classes the constructor and LabelledImageLabels instantiate. The element type
// given here must match the pointers that are added to them.
KAVRIN_LIST_INSTANCE(List_AppLabelInfo, App::LayoutElementInfo*, "App.LayoutElementInfo", App::kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppLabelPrefab, ZolvaEngine::GameObject*, "ZolvaEngine.GameObject", App::kAppScriptAssembly)

KAVRIN_DELEGATE(App_LabelTextTest, LabelTextTest, kAppScriptAssembly, "public sealed class App.LabelTextTest", bool(ZolvaEngine::UI::Text*))

KAVRIN_BEGIN_CLASS(App_LabelledImage, LabelledImage, kAppScriptAssembly,
                   "public class App.LabelledImage : ZolvaEngine.UI.Image, ZolvaEngine.UI.ILayoutController")
    KAVRIN_FIELD(defaultPrefab, "public")
    KAVRIN_FIELD(labelPrefabs, "public")
    KAVRIN_FIELD(tracker, "private")
    KAVRIN_FIELD(labels, "private")
    KAVRIN_METHOD(LabelledImage_ctor, "public .ctor()")
    KAVRIN_METHOD(LabelledImage_AddLabel, "public AddLabel(record)")
    KAVRIN_METHOD(LabelledImage_AddText, "public AddText(font, fontSize, alignment, autoSizeTest, pivotX, pivotY, x, y, r, g, b, a)")
    KAVRIN_METHOD(LabelledImage_AddEntry, "public AddEntry(text, labelObject, autoSize, x, y)")
    KAVRIN_METHOD(LabelledImage_SetEntryText, "public SetEntryText(index, text, fontStyle)")
    KAVRIN_METHOD(LabelledImage_ClearLabels, "public ClearLabels()")
    KAVRIN_METHOD(LabelledImage_SetToggleableActive, "public SetToggleableActive(on)")
    KAVRIN_METHOD(LabelledImage_GetPrefab, "public GetPrefab(family, style)")
    KAVRIN_METHOD(LabelledImage_ReplaceSpecialCharacters, "public static ReplaceSpecialCharacters(text)")
    KAVRIN_METHOD(LabelledImage_get_Count, "public get_Count()")
    KAVRIN_METHOD(LabelledImage_SetLayoutHorizontal, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(LabelledImage_SetLayoutVertical, "public virtual SetLayoutVertical()")
    KAVRIN_METHOD(LabelledImage_SetDirty, "protected SetDirty()")
    KAVRIN_METHOD(LabelledImage_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(LabelledImage_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(LabelledImage_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(LabelledImage_OnDidApplyAnimationProperties, "protected override OnDidApplyAnimationProperties()")
    KAVRIN_METHOD(LabelledImage_OnTransformParentChanged, "protected override OnTransformParentChanged()")
    KAVRIN_METHOD(LabelledImage_OnBeforeTransformParentChanged, "protected override OnBeforeTransformParentChanged()")
KAVRIN_END_CLASS()
