// App.FigureTopic and App.TopicFigure: a topic of several labelled figures paged by toggles.

#include "Scripts/App/TopicKinds/FigureTopic.h"

#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/TopicKinds/LabelledImage.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Panels/SlidePanel.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/App/TopicKinds/TopicKindHooks.h"
#include "Scripts/App/Catalog/TopicSearch.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Image.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Builds and shows a topic made of several numbered figures, one toggle for each. The constructor
// makes the empty figures from the catalogue's count, LoadPicture fills their images by file name,
// and HandleElement fills captions, details and labels from the topic's XML. HandleElement logs a
// missing image for a figure that has none by then, so the pictures are expected first. Open adds
// the toggles to the topic screen's shared list and turns one on; its handler then calls
// ShowFigure, which puts the figure on the slide.
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAnchor);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);

namespace App
{
namespace
{
// The figure element's attributes and the label element's.
constexpr const char kFigureIndexAttribute[] = "index";
constexpr const char kFigureImageAttribute[] = "image";
constexpr const char kFigureFlagAttribute[] = "toggle";
constexpr const char kFigureSpacingAttribute[] = "spacing";
constexpr const char kFigureRotationAttribute[] = "rotation";
constexpr const char kFigureWidthAttribute[] = "w";
constexpr const char kFigureHeightAttribute[] = "h";
constexpr const char kFigureOverflowAttribute[] = "overflow";
constexpr const char kFigureMinSizeAttribute[] = "minsize";
constexpr const char kFigureMaxSizeAttribute[] = "maxsize";
constexpr const char kFigureTemplateAttribute[] = "family";
constexpr const char kFigureBackWidthAttribute[] = "bgw";
constexpr const char kFigureBackHeightAttribute[] = "bgh";
constexpr const char kFigureBackXAttribute[] = "bgx";
constexpr const char kFigureBackYAttribute[] = "bgy";
constexpr const char kFigureDecorationWidthAttribute[] = "decw";
constexpr const char kFigureDecorationHeightAttribute[] = "dech";
constexpr const char kFigurePivotXAttribute[] = "px";
constexpr const char kFigurePivotYAttribute[] = "py";
constexpr const char kFigureXAttribute[] = "x";
constexpr const char kFigureYAttribute[] = "y";
constexpr const char kFigureAnchorAttribute[] = "anchor";
constexpr const char kFigureCaptionSeparator[] = " ";
constexpr const char kFigureCaptionNumberSeparator[] = ": ";

kavrin::String* FigureText(const std::string& text) { return kavrin_string_new(text.c_str()); }
std::string FigureUtf8(kavrin::String* text) { return text != nullptr ? ZolvaEngine::ScriptText(text) : std::string(); }
bool FigureEmpty(kavrin::String* text) { return text == nullptr || kavrin_string_length(text) == 0; }

// Raises instead of returning null, so callers use the screen without a check of their own.
TopicScreen* FigureScreen()
{
    TopicScreen* screen = TopicScreen_get_Instance();
    if (screen == nullptr)
        kavrin_raise_null_reference();
    return screen;
}

// The pointer test comes first, then the engine's own inequality operator, so an object that the
// engine counts as equal to null is treated as gone even though its pointer is set.
bool FigureAlive(const void* object)
{
    return object != nullptr && ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(const_cast<void*>(object)), nullptr);
}

// Takes the first sprite found under the path. A path with no sprites gives null, which callers
// must handle.
ZolvaEngine::Sprite* FigureFirstSprite(kavrin::String* path)
{
    kavrin::Array* all = ZolvaEngine::Resources_LoadAllOf(path, ZolvaEngine_Sprite);
    if (all == nullptr || all->length == 0)
        return nullptr;
    return reinterpret_cast<ZolvaEngine::Sprite*>((*reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(all))[0]);
}

// The texts in the form the topic search keeps its last query in.
kavrin::String* FigureNormalized(kavrin::String* text) { return text != nullptr ? TopicSearch_Normalise(text) : nullptr; }

// Only the text is normalised here; the query must already be in that form, as the search's last
// query is. A null on either side never matches, while an empty query matches every non-null text,
// because find returns 0 for an empty needle. FigureTopic_Open therefore tests for an empty query
// first.
bool FigureContains(kavrin::String* text, kavrin::String* query)
{
    kavrin::String* normal = FigureNormalized(text);
    if (normal == nullptr || query == nullptr)
        return false;
    const std::u16string haystack(kavrin_string_chars(normal), static_cast<size_t>(kavrin_string_length(normal)));
    const std::u16string needle(kavrin_string_chars(query), static_cast<size_t>(kavrin_string_length(query)));
    return haystack.find(needle) != std::u16string::npos;
}

ZolvaEngine::Transform* FigureToggleContainer()
{
    const TopicKindHooks& hooks = TopicKinds_Hooks();
    // A hook that is set decides alone: if it returns null, the slide panel is not tried as a
    // second choice.
    if (hooks.pageToggleContainer != nullptr)
    {
        ZolvaEngine::Component* container = hooks.pageToggleContainer();
        return container != nullptr ? ZolvaEngine::Component_get_transform(container) : nullptr;
    }
    SlidePanel* panel = SlidePanel_get_Instance();
    if (panel == nullptr || !FigureAlive(panel->listStrip))
        return nullptr;
    return ZolvaEngine::GameObject_get_transform(panel->listStrip);
}

float FigureToggleScale()
{
    SlidePanel* panel = SlidePanel_get_Instance();
    const float offset = panel != nullptr ? SlidePanel_get_Offset(panel) : 0.0f;
    // An offset of 0, which also stands for a missing panel, selects the screen's scale factor.
    // With an offset of 1.5 the toggles are scaled by 1.5.
    return offset != 0 ? offset : ScreenScale_get_Factor();
}

// The list is made here so that parsing, searching and showing can use labels without a null
// check.
void TopicFigure_ctor(TopicFigure* self) { self->labels = reinterpret_cast<FigureLabelList*>(kavrin_object_new(List_AppFigureLabel)); }

void FigureToggleHandler_ctor(FigureToggleHandler* self, FigureTopic* topic, ToggleBase* toggle, int32_t index)
{
    self->topic = topic;
    self->toggle = toggle;
    self->index = index;
}

// A label element read into a label of the figure, with the text of the node after it.
void FigureReadLabel(bcl::XmlReader* reader, TopicFigure* figure, kavrin::ArrayOf<kavrin::Object*>* arguments)
{
    // The attributes are read while the reader still stands on the label element.
    // TopicXml_NextText below moves it on, so it has to come after every attribute read in this
    // method.
    FigureLabelLayout* layout = FigureLabelLayout_New(
        bcl::XmlReader_get_AttributeCount(reader), TopicXml_Has(reader, kFigureFlagAttribute), TopicXml_Float(reader, kFigureSpacingAttribute),
        TopicXml_Float(reader, kFigureRotationAttribute), TopicXml_Float(reader, kFigureWidthAttribute), TopicXml_Float(reader, kFigureHeightAttribute),
        static_cast<int32_t>(TopicXml_Float(reader, kFigureOverflowAttribute)), TopicXml_Float(reader, kFigureMinSizeAttribute),
        TopicXml_Float(reader, kFigureMaxSizeAttribute), TopicXml_Attribute(reader, kFigureTemplateAttribute),
        TopicXml_Float(reader, kFigureBackWidthAttribute), TopicXml_Float(reader, kFigureBackHeightAttribute),
        {TopicXml_Float(reader, kFigureBackXAttribute), TopicXml_Float(reader, kFigureBackYAttribute)},
        {TopicXml_Float(reader, kFigureDecorationWidthAttribute), TopicXml_Float(reader, kFigureDecorationHeightAttribute)});
    // Slot 0 of the arguments carries the style in force, put there by HandleElement. A missing
    // array, an empty one, or an object of another class in the slot leaves the label with a null
    // style.
    kavrin::Object* first = arguments != nullptr && arguments->length > 0 ? (*arguments)[0] : nullptr;
    auto* style = first != nullptr ? reinterpret_cast<LabelStyle*>(kavrin_object_isinst(first, App_LabelStyle)) : nullptr;
    kavrin::String* anchorName = TopicXml_Attribute(reader, kFigureAnchorAttribute);
    // Without an anchor attribute the label gets enum value 0; otherwise the name is looked up in
    // TextAnchor.
    FigureLabel* label = FigureLabel_New(style, {TopicXml_Float(reader, kFigurePivotXAttribute), TopicXml_Float(reader, kFigurePivotYAttribute)},
                                         {TopicXml_Float(reader, kFigureXAttribute), TopicXml_Float(reader, kFigureYAttribute)},
                                         anchorName != nullptr ? TopicXml_Enum(ZolvaEngine_TextAnchor, anchorName) : 0, layout);
    // The label joins the list before its text is read, so a label without text is kept with a
    // null text. The search copes with that, since FigureContains rejects null.
    kavrin::list_detail::Add(figure->labels, label);
    kavrin::String* text = nullptr;
    if (TopicXml_NextText(reader, text))
        label->text = text;
}
}

TopicFigure* TopicFigure_New()
{
    auto* made = reinterpret_cast<TopicFigure*>(kavrin_object_new(App_TopicFigure));
    TopicFigure_ctor(made);
    return made;
}

FigureLabelList* TopicFigure_get_Labels(TopicFigure* self) { return self->labels; }
void TopicFigure_set_Labels(TopicFigure* self, FigureLabelList* value) { self->labels = value; }

void FigureTopic_ctor(FigureTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                      kavrin::String* file, kavrin::String* figureCount)
{
    ImageTopic_ctor(&self->base, id, title, section, number, topicId, file);
    self->figures = reinterpret_cast<TopicFigureList*>(kavrin_object_new(List_AppTopicFigure));
    // All figures exist before any XML is read, and the element's index only selects one of them.
    // A count of 3 makes figures 0, 1 and 2; a count of 0 or less makes none.
    const int32_t count = bcl::Convert_ToInt32(figureCount);
    for (int32_t i = 0; i < count; ++i)
        kavrin::list_detail::Add(self->figures, TopicFigure_New());
}

FigureTopic* FigureTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                             kavrin::String* file, kavrin::String* figureCount)
{
    auto* made = reinterpret_cast<FigureTopic*>(kavrin_object_new(App_FigureTopic));
    FigureTopic_ctor(made, id, title, section, number, topicId, file, figureCount);
    return made;
}

int32_t FigureTopic_get_FigureCount(FigureTopic* self) { return kavrin::list_detail::GetCount(self->figures); }

TopicFigure* FigureTopic_GetFigure(FigureTopic* self, int32_t index)
{
    // Out-of-range indexes give null instead of raising. With 3 figures, both -1 and 3 give null.
    // HandleElement skips such an index, while ShowFigure raises on it.
    return index >= 0 && index < FigureTopic_get_FigureCount(self) ? kavrin::list_detail::GetItem(self->figures, index) : nullptr;
}

kavrin::String* FigureTopic_get_KindName(FigureTopic*) { return kavrin_string_new(kTopicKindImage); }
kavrin::String* FigureTopic_get_KindText(FigureTopic*) { return kavrin_string_new(kFigureKindText); }
// The single icon covers 0 and 1 figures; from 2 on the other icon is used.
int32_t FigureTopic_get_IconIndex(FigureTopic* self) { return FigureTopic_get_FigureCount(self) < 2 ? kFigureSingleIconIndex : kFigureManyIconIndex; }
// Registered under two names, get_SharedText and get_OnboardingId, so a change to this text
// changes both answers.
kavrin::String* FigureTopic_get_SharedText(FigureTopic*) { return kavrin_string_new(kImageSharedText); }
kavrin::String* FigureTopic_get_ResourceFolder(FigureTopic* self) { return ContentEntry_LocalizedFolder(&self->base.base.base); }

kavrin::IEnumerator* FigureTopic_Parse(FigureTopic* self, XmlReaderHandler* onReader, kavrin::ArrayOf<kavrin::Object*>* arguments)
{
    // A new parse replaces the labels of the last one.
    for (int32_t i = 0; i < FigureTopic_get_FigureCount(self); ++i)
        kavrin::list_detail::Clear(kavrin::list_detail::GetItem(self->figures, i)->labels);
    // This method is not a coroutine itself, so the labels are cleared at the call and not when
    // the returned enumerator first runs. Images, captions and details are kept until an element
    // or LoadPicture replaces them.
    return ContentEntry_Parse(&self->base.base.base, onReader, arguments);
}

kavrin::IEnumerator* FigureTopic_HandleElement(FigureTopic* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments)
{
    // Elements of other names are left unread: the reader stays where it was.
    if (!TopicXml_NameIs(reader, kFigureElement))
    {
        co_yield nullptr;
        co_return;
    }
    const int32_t i = TopicXml_Int(reader, kFigureIndexAttribute);
    TopicFigure* figure = FigureTopic_GetFigure(self, i);
    if (figure == nullptr)
    {
        // An index the catalogue's figure count does not cover names no figure of the topic.
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                   (kFigureMissingPrefix + std::to_string(i) + " is outside the topic's " +
                                    std::to_string(FigureTopic_get_FigureCount(self)) + " figures; it is skipped")
                                       .c_str(),
                                   nullptr);
        co_yield nullptr;
        co_return;
    }
    kavrin::String* id = TopicXml_Attribute(reader, kFigureImageAttribute);
    if (id != nullptr)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, (kFigureLogLabel + std::to_string(i) + kFigureLogSeparator + FigureUtf8(id)).c_str(), nullptr);
        // This is the name LoadPicture already tries for the figure. With file name "atlas" and
        // index 2 it is "atlas2".
        const std::string defaultName = FigureUtf8(CatalogEntry_CallGetFileName(&self->base.base.base.base)) + std::to_string(i);
        // A picture is loaded here only if the element names something other than the default,
        // nothing has been loaded yet, and the name passes the content check. Continuing the
        // example, "atlas2" is left to LoadPicture, while "map" is loaded if the figure still has
        // no image.
        if (FigureUtf8(id) != defaultName && figure->image == nullptr && ResourceUtil_CheckContentName("Figure topic", id))
        {
            figure->image = FigureFirstSprite(TopicText_Concat({kavrin_string_new(kFigureImagePrefix), id}));
            // A picture named explicitly but not found raises, unlike a missing default picture,
            // which is only logged below.
            if (figure->image == nullptr)
                kavrin_raise_index_out_of_range();
        }
    }
    // Parsing goes on after this message, so the figure still gets its caption, detail and labels.
    if (figure->image == nullptr)
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, (kFigureMissingPrefix + std::to_string(i) + kFigureMissingSuffix).c_str(), nullptr);
    // One call consumes the whole figure element, ending at its end tag or at the end of the
    // input.
    while (bcl::XmlReader_Read(reader))
    {
        const bcl::XmlNodeType type = bcl::XmlReader_get_NodeType(reader);
        // The name is compared as well, because the end tags of captions, details and labels also
        // pass through this loop.
        if (type == bcl::XmlNodeType::EndElement && TopicXml_NameIs(reader, kFigureElement))
            break;
        if (type != bcl::XmlNodeType::Element)
            continue;
        kavrin::String* text = nullptr;
        if (TopicXml_NameIs(reader, kFigureCaptionElement))
        {
            // Indexes count from 0 but readers see them from 1: for index 0 the caption becomes
            // the translated word, a space, "1", ": " and the text. An empty caption is not
            // stored, so no bare number is shown.
            if (TopicXml_NextText(reader, text) && !FigureEmpty(text))
                figure->caption = TopicText_Concat({Localizer_Translate(kavrin_string_new(kFigureCaptionKey)), kavrin_string_new(kFigureCaptionSeparator),
                                                    FigureText(std::to_string(i + 1)), kavrin_string_new(kFigureCaptionNumberSeparator), text});
        }
        else if (TopicXml_NameIs(reader, kFigureDetailElement))
        {
            // An empty detail is stored, unlike an empty caption.
            if (TopicXml_NextText(reader, text))
                figure->detail = text;
        }
        else if (TopicXml_NameIs(reader, kFigureStyleElement))
        {
            // Each style element makes a new object, so labels read earlier keep the style they
            // were given.
            LabelStyle* style = LabelStyle_New();
            ImageTopic_ReadStyle(style, reader);
            // Slot 0 hands the style to the labels that follow, and it stays there after this
            // figure ends, since the array belongs to the caller. Without an array the style is
            // dropped and the labels get none.
            if (arguments != nullptr && arguments->length > 0)
                (*arguments)[0] = &style->header;
        }
        else if (TopicXml_NameIs(reader, kFigureLabelElement))
            FigureReadLabel(reader, figure, arguments);
    }
    // Each normal way out of this method yields exactly once, so the caller can step it the same
    // way whether or not the element was a figure.
    co_yield nullptr;
}

kavrin::IEnumerator* FigureTopic_LoadPicture(FigureTopic* self)
{
    // The file name is part of every path built below, so a name that fails the check ends the
    // loading of all figures.
    if (!ResourceUtil_CheckContentName("Figure topic", CatalogEntry_CallGetFileName(&self->base.base.base.base)))
        co_return;
    for (int32_t n = 0; n < FigureTopic_get_FigureCount(self); ++n)
    {
        // Yielding before each load spreads the work, at one figure for each step of the
        // enumerator.
        co_yield nullptr;
        // The names count from 0: "atlas" with 3 figures asks for "atlas0", "atlas1" and "atlas2"
        // behind the prefix.
        ZolvaEngine::Sprite* image = FigureFirstSprite(TopicText_Concat(
            {kavrin_string_new(kFigureImagePrefix), CatalogEntry_CallGetFileName(&self->base.base.base.base), FigureText(std::to_string(n))}));
        // A failed load keeps the image the figure already has.
        if (image != nullptr)
            kavrin::list_detail::GetItem(self->figures, n)->image = image;
    }
}

// Calls the image topic's Open directly, so the call cannot come back to FigureTopic_Open.
kavrin::IEnumerator* FigureTopic_BaseOpen(FigureTopic* self, ZolvaEngine::Events::EventCallback* onDone) { return ImageTopic_Open(&self->base, onDone); }

// Gives the lowest figure index whose caption, detail or one of its label texts contains the
// query, or -1. A figure is searched completely before the next one: if the query is in a label of
// figure 1 and in the caption of figure 2, the result is 1.
int32_t FigureTopic_FindFigure(FigureTopic* self, kavrin::String* query)
{
    for (int32_t j = 0; j < FigureTopic_get_FigureCount(self); ++j)
    {
        TopicFigure* figure = kavrin::list_detail::GetItem(self->figures, j);
        if (FigureContains(figure->caption, query) || FigureContains(figure->detail, query))
            return j;
        for (int32_t k = 0; k < kavrin::list_detail::GetCount(figure->labels); ++k)
            if (FigureContains(kavrin::list_detail::GetItem(figure->labels, k)->text, query))
                return j;
    }
    return -1;
}

kavrin::IEnumerator* FigureTopic_Open(FigureTopic* self, ZolvaEngine::Events::EventCallback* onDone)
{
    // The image topic's own opening is yielded first; the toggles are built only after this
    // enumerator is resumed.
    co_yield FigureTopic_BaseOpen(self, onDone);
    TopicScreen* screen = FigureScreen();
    ZolvaEngine::Transform* container = FigureToggleContainer();
    if (container == nullptr)
        kavrin_raise_null_reference();
    auto* group = reinterpret_cast<ToggleGroupOverride*>(
        ZolvaEngine::GameObject_GetComponentOf(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(container)), App_ToggleGroupOverride));
    const float scale = FigureToggleScale();
    // The list belongs to the screen and is not emptied here, so it may already hold toggles that
    // are not this topic's.
    if (screen->pageToggles == nullptr)
        screen->pageToggles = reinterpret_cast<ToggleBaseList*>(kavrin_object_new(List_AppToggleBase));
    const int32_t count = FigureTopic_get_FigureCount(self);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* toggle = reinterpret_cast<ToggleBase*>(
            kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(ZolvaEngine::Object_Instantiate(reinterpret_cast<ZolvaEngine::Object*>(screen->pageTogglePrefab))),
                                    App_ToggleBase));
        // The handler is found by the name "Invoke" and its single parameter, so both must match
        // the registration at the end. The handler object remembers the index, which ties each
        // toggle to its figure.
        auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(
            kavrin_delegate_new(ZolvaEngine::Events::EventCallbackClass<bool>(), &FigureToggleHandler_New(self, toggle, i)->header,
                                kavrin_class_get_method_from_name(App_FigureToggleHandler, "Invoke", 1)));
        // The listener has to be in place before a toggle is turned on below, because that change
        // is what makes the first figure appear.
        ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(&toggle->onValueChanged->base, callback);
        ZolvaEngine::Transform* at = ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(toggle));
        ZolvaEngine::Transform_SetParent(at, container, true);
        ToggleBase_set_group(toggle, group);
        // Set after SetParent, since a local scale is relative to the parent the toggle ends up
        // under.
        ZolvaEngine::Transform_set_localScale(at, {scale, scale, 0});
        kavrin::list_detail::Add(screen->pageToggles, toggle);
    }
    // With no figures there is no toggle to turn on: first would equal the length of the list and
    // GetItem would be asked for an entry past its end.
    if (count == 0)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, "FigureTopic: the topic has no figures to show", nullptr);
        co_return;
    }
    kavrin::String* query = TopicSearch_get_Instance()->LastQuery;
    // Position of this topic's first toggle in the shared list. If 2 toggles were there before and
    // 3 were added, the list holds 5 and first is 2, so figure 1 is at position 3.
    const int32_t first = kavrin::list_detail::GetCount(screen->pageToggles) - count;
    // The figures are searched only when the query is not in the topic's own name and there is
    // more than one figure to choose from. A topic found by its name opens on its first figure.
    if (!FigureEmpty(query) && !FigureContains(CatalogItem_CallGetName(&self->base.base.base.base.base), query) && count > 1)
    {
        const int32_t j = FigureTopic_FindFigure(self, query);
        if (j >= 0)
            ToggleBase_set_isOn(kavrin::list_detail::GetItem(screen->pageToggles, first + j), true);
    }
    else
        ToggleBase_set_isOn(kavrin::list_detail::GetItem(screen->pageToggles, first), true);
    // A single figure leaves nothing to page through, so the bar is not activated for it.
    if (count > 1 && FigureAlive(screen->pageToggleBar))
        ZolvaEngine::GameObject_SetActive(screen->pageToggleBar, true);
    TopicScreen_PlaceIncomingSlide(screen);
}

kavrin::String* FigureTopic_ArticleText(kavrin::String* caption, kavrin::String* detail, kavrin::String* language)
{
    // Without a caption the detail is returned as it is, with none of the surrounding pieces
    // added.
    if (FigureEmpty(caption))
        return detail;
    const std::string code = FigureUtf8(language);
    // The two listed language codes share one set of opening and middle text; every other language
    // gets the second set.
    const bool close = code == kFigureCloseLanguages[0] || code == kFigureCloseLanguages[1];
    return TopicText_Concat({kavrin_string_new(close ? kFigureArticleOpenA : kFigureArticleOpenB), caption,
                             kavrin_string_new(close ? kFigureArticleMiddleA : kFigureArticleMiddleB), detail});
}

void FigureTopic_ShowFigure(FigureTopic* self, int32_t index)
{
    TopicFigure* figure = FigureTopic_GetFigure(self, index);
    if (figure == nullptr)
        kavrin_raise_argument_out_of_range("index");
    TopicScreen* screen = FigureScreen();
    self->currentFigure = index;
    ZolvaEngine::Component* slideComponent = TopicScreen_get_SlideImage(screen);
    if (slideComponent == nullptr)
        kavrin_raise_null_reference();
    // The image may be null here, because a picture missing under its default name was only logged
    // during parsing.
    ZolvaEngine::UI::Image_set_sprite(
        reinterpret_cast<ZolvaEngine::UI::Image*>(kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(slideComponent), ZolvaEngine_UI_Image)), figure->image);
    TopicScreen_SetArticleText(screen, FigureTopic_ArticleText(figure->caption, figure->detail, Localizer_GetCurrentLanguage()));
    if (SlidePanel* panel = SlidePanel_get_Instance())
        SlidePanel_Animate(panel, true);
    LabelledImage* slide = ImageTopic_SlideImage();
    if (slide == nullptr)
        kavrin_raise_null_reference();
    // Cleared before the new labels are added, or those of the figure shown before would remain on
    // the slide.
    LabelledImage_ClearLabels(slide);
    ZolvaEngine::GameObject* labelToggleObject = FigureAlive(screen->labelToggle) ? ZolvaEngine::Component_get_gameObject(screen->labelToggle) : nullptr;
    // The label toggle is hidden first and shown again only if the figure has a flagged label. One
    // flagged label out of three is enough; a figure without labels leaves it hidden.
    if (labelToggleObject != nullptr)
        ZolvaEngine::GameObject_SetActive(labelToggleObject, false);
    for (int32_t k = 0; k < kavrin::list_detail::GetCount(figure->labels); ++k)
    {
        FigureLabel* label = kavrin::list_detail::GetItem(figure->labels, k);
        LabelledImage_AddLabel(slide, label);
        if (label->layout != nullptr && label->layout->flagged && labelToggleObject != nullptr)
            ZolvaEngine::GameObject_SetActive(labelToggleObject, true);
    }
    // Turned on after the labels are in place and even while its object is hidden, so no figure
    // inherits an "off" state from the one before.
    if (labelToggleObject != nullptr)
        ToggleBase_set_isOn(reinterpret_cast<ToggleBase*>(kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(screen->labelToggle), App_ToggleBase)), true);
}

FigureToggleHandler* FigureToggleHandler_New(FigureTopic* topic, ToggleBase* toggle, int32_t index)
{
    auto* made = reinterpret_cast<FigureToggleHandler*>(kavrin_object_new(App_FigureToggleHandler));
    FigureToggleHandler_ctor(made, topic, toggle, index);
    return made;
}

void FigureToggleHandler_Invoke(FigureToggleHandler* self, bool)
{
    // The event's own value is ignored and the toggle is asked instead. Only a toggle that is on
    // shows its figure, so one being turned off does not bring its own figure back over the newly
    // chosen one.
    if (ToggleBase_get_isOn(self->toggle))
        FigureTopic_ShowFigure(self->topic, self->index);
}
}

using namespace App;

// Defines the list classes that the constructors of TopicFigure and FigureTopic allocate by name.
KAVRIN_LIST_INSTANCE(List_AppFigureLabel, App::FigureLabel*, "App.FigureLabel", App::kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppTopicFigure, App::TopicFigure*, "App.TopicFigure", App::kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_TopicFigure, TopicFigure, kAppScriptAssembly, "public class App.TopicFigure")
    KAVRIN_FIELD(image, "public")
    KAVRIN_FIELD(caption, "public")
    KAVRIN_FIELD(detail, "public")
    KAVRIN_FIELD(labels, "private")
    KAVRIN_METHOD(TopicFigure_ctor, "public .ctor()")
    KAVRIN_METHOD(TopicFigure_get_Labels, "public get_Labels()")
    KAVRIN_METHOD(TopicFigure_set_Labels, "public set_Labels(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_FigureTopic, FigureTopic, kAppScriptAssembly, "public class App.FigureTopic : App.ImageTopic")
    KAVRIN_FIELD(figures, "private")
    KAVRIN_FIELD(currentFigure, "private")
    KAVRIN_METHOD(FigureTopic_ctor, "public .ctor(id, title, section, number, topicId, file, figureCount)")
    KAVRIN_METHOD(FigureTopic_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(FigureTopic_get_KindText, "public override get_KindText()")
    KAVRIN_METHOD(FigureTopic_get_IconIndex, "public override get_IconIndex()")
    KAVRIN_METHOD(FigureTopic_get_SharedText, "public override get_SharedText()")
    KAVRIN_METHOD(FigureTopic_get_SharedText, "public override get_OnboardingId()")
    KAVRIN_METHOD(FigureTopic_get_ResourceFolder, "public override get_ResourceFolder()")
    KAVRIN_METHOD(FigureTopic_Parse, "public override Parse(onReader, arguments)")
    KAVRIN_METHOD(FigureTopic_HandleElement, "public override HandleElement(reader, arguments)")
    KAVRIN_METHOD(FigureTopic_LoadPicture, "public override LoadPicture()")
    KAVRIN_METHOD(FigureTopic_Open, "public override Open(onDone)")
    KAVRIN_METHOD(FigureTopic_ShowFigure, "public ShowFigure(index)")
    KAVRIN_METHOD(FigureTopic_BaseOpen, "private BaseOpen(onDone)")
    KAVRIN_METHOD(FigureTopic_get_FigureCount, "public get_FigureCount()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_FigureToggleHandler, FigureToggleHandler, kAppScriptAssembly, "public sealed class App.FigureTopic/FigureToggleHandler")
    KAVRIN_FIELD(topic, "public")
    KAVRIN_FIELD(toggle, "public")
    KAVRIN_FIELD(index, "public")
    KAVRIN_METHOD(FigureToggleHandler_ctor, "public .ctor(topic, toggle, index)")
    KAVRIN_METHOD(FigureToggleHandler_Invoke, "public Invoke(isOn)")
KAVRIN_END_CLASS()
