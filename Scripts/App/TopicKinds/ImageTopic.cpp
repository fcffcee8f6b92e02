// App.ImageTopic: a picture with styled, localised labels.

#include "Scripts/App/TopicKinds/ImageTopic.h"

#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/TopicKinds/LabelledImage.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/TopicKinds/TopicKindHooks.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Text.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Builds and refreshes a topic page made of one picture with text labels and an article. Opening
// locks input, puts the picture on the topic screen's slide image and starts the shared opening.
// The page walk carries one LabelStyle in its argument array: a style element overwrites it, and a
// label element reads it to add an entry to the slide image and then fetch its text. The
// synchronous parse uses a class-wide counter and font style instead, finding the entries again by
// their order. Both paths write to the current topic screen, so that screen must exist first.
KAVRIN_DECLARE_CLASS(ZolvaEngine_FontStyle);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAnchor);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);

namespace App
{
namespace
{
// The label element's geometry attributes and its formatting ones.
constexpr const char kImageXAttribute[] = "x";
constexpr const char kImageYAttribute[] = "y";
// By the argument order of LabelledImage_AddTextWith, w and h give the label's position over the
// picture, while x and y give the pivot of its text.
constexpr const char kImageWidthAttribute[] = "w";
constexpr const char kImageHeightAttribute[] = "h";
constexpr const char kImageAlignmentAttribute[] = "align";
constexpr const char kImageSpacingAttribute[] = "spacing";
constexpr const char kImageRotationAttribute[] = "rotation";
constexpr const char kImageBoxWidthAttribute[] = "boxw";
constexpr const char kImageBoxHeightAttribute[] = "boxh";
// A bit set: 1 lets the text overflow sideways, 2 downwards, and 3 does both.
constexpr const char kImageOverflowAttribute[] = "overflow";
// The value is not a plain switch: its presence turns best fit on and its number is the smallest
// font size.
constexpr const char kImageBestFitAttribute[] = "bestfit";
constexpr const char kImageMaxSizeAttribute[] = "maxsize";
// The style element's attributes.
constexpr const char kImageRedAttribute[] = "r";
constexpr const char kImageGreenAttribute[] = "g";
constexpr const char kImageBlueAttribute[] = "b";
constexpr const char kImageAlphaAttribute[] = "a";
constexpr const char kImageFontAttribute[] = "font";
constexpr const char kImageFontStyleAttribute[] = "fontstyle";
constexpr const char kImageFontSizeAttribute[] = "size";
// Formatting applies from this many attributes of the label element on.
constexpr int32_t kImageFormattingMinAttributes = 5;

// Finds a one-parameter setter of the text widget by name and calls it through the object's
// virtual slot, so an override in a derived text class takes effect. The argument's type is
// deduced from the call, so callers choose it by what they pass: a float for line spacing,
// int32_t{1} for an overflow mode, true for best fit. An unknown name raises a missing-method
// error.
void ImageTopicTextSet(ZolvaEngine::UI::Text* text, const char* name, auto value)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, name, 1);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    kavrin::CallVirtual<void>(method, text, value);
}

// The filter Parse hands to the shared page walk. Label-text elements are left out on purpose of
// the walk: ImageTopicPlaceLabel reads on to them itself. An element named exactly like the
// current language holds the article.
bool ImageTopicAccepts(bcl::XmlReader* reader)
{
    return TopicXml_NameIs(reader, kImageStyleElement) || TopicXml_NameIs(reader, kImageLabelElement) ||
           TopicXml_NameIs(reader, Localizer_GetCurrentLanguage());
}

// Turns a missing topic screen into a null-reference error, so callers can use the result without
// a check of their own.
TopicScreen* ImageTopicScreen()
{
    TopicScreen* screen = TopicScreen_get_Instance();
    if (screen == nullptr)
        kavrin_raise_null_reference();
    return screen;
}

// The formatting of a new label, read from the label element the reader still stands on; the
// answer is the label's auto-size flag (no explicit size).
bool ImageTopicFormatLabel(bcl::XmlReader* reader, ZolvaEngine::UI::Text* text)
{
    // The count covers attributes of whatever name. A label with only x, y, w and h has four, so
    // it is left with its default formatting and sizes itself; adding align makes five and the
    // checks below run.
    if (bcl::XmlReader_get_AttributeCount(reader) < kImageFormattingMinAttributes)
        return true;
    if (TopicXml_Has(reader, kImageSpacingAttribute))
        ImageTopicTextSet(text, "set_lineSpacing", TopicXml_Float(reader, kImageSpacingAttribute));
    // This turns the transform of the text widget itself, about the z axis and in degrees, not the
    // root of the label object.
    if (TopicXml_Has(reader, kImageRotationAttribute))
        ZolvaEngine::Transform_set_rotation(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(text)),
                                            ZolvaEngine::Quaternion_FromEulerDegrees({0, 0, TopicXml_Float(reader, kImageRotationAttribute)}));
    // Without a box width the label follows the size of its text, and overflow and best fit are
    // not looked at. Spacing and rotation have been applied by then and stay.
    if (!TopicXml_Has(reader, kImageBoxWidthAttribute))
        return true;
    ZolvaEngine::RectTransform_set_sizeDelta(ZolvaEngine::UI::Graphic_get_rectTransform(reinterpret_cast<ZolvaEngine::UI::Graphic*>(text)),
                                             {TopicXml_Float(reader, kImageBoxWidthAttribute), TopicXml_Float(reader, kImageBoxHeightAttribute)});
    // The bits are tested apart: a value of 2 passes the first test by and sets only the vertical
    // mode.
    const int32_t overflow = TopicXml_Int(reader, kImageOverflowAttribute);
    if ((overflow & 1) != 0)
        ImageTopicTextSet(text, "set_horizontalOverflow", int32_t{1});
    if ((overflow & 2) != 0)
        ImageTopicTextSet(text, "set_verticalOverflow", int32_t{1});
    if (TopicXml_Has(reader, kImageBestFitAttribute))
    {
        // Best fit picks a font size between the two limits, so the size from the style no longer
        // decides alone.
        ImageTopicTextSet(text, "set_resizeTextForBestFit", true);
        ImageTopicTextSet(text, "set_resizeTextMinSize", TopicXml_Int(reader, kImageBestFitAttribute));
        ImageTopicTextSet(text, "set_resizeTextMaxSize", TopicXml_Int(reader, kImageMaxSizeAttribute));
    }
    // False marks a label with a box of its own, and the layout passes of the slide image then
    // leave its size alone.
    return false;
}

// Places one label of a label element on the slide image and gives it the text of the
// label-text element that follows it (read on to it; none: the label keeps no text).
void ImageTopicPlaceLabel(bcl::XmlReader* reader, LabelStyle* style)
{
    LabelledImage* slide = ImageTopic_SlideImage();
    if (slide == nullptr)
        kavrin_raise_null_reference();
    // The label's attributes have to be taken before the loop below, because reading on moves the
    // reader off this element.
    const float x = TopicXml_Float(reader, kImageXAttribute);
    const float y = TopicXml_Float(reader, kImageYAttribute);
    const float w = TopicXml_Float(reader, kImageWidthAttribute);
    const float h = TopicXml_Float(reader, kImageHeightAttribute);
    kavrin::String* alignment = TopicXml_Attribute(reader, kImageAlignmentAttribute);
    // A label without an alignment gets anchor value 0.
    const int32_t anchor = alignment != nullptr ? TopicXml_Enum(ZolvaEngine_TextAnchor, alignment) : 0;
    // The formatting callback runs inside this call, while the reader still stands on the label
    // element; called later it would read the attributes of another element. The returned index is
    // kept because the text is only found further on.
    const int32_t entry = LabelledImage_AddTextWith(
        slide, style->font, style->fontSize, anchor, [reader](ZolvaEngine::UI::Text* text) { return ImageTopicFormatLabel(reader, text); }, x, y, w, h,
        style->color.r, style->color.g, style->color.b, style->color.a);
    kavrin::String* textName = ImageTopic_LabelTextName();
    // The reader is shared with the page walk, so what is passed over here does not come back to
    // it. After the return the walk continues behind the text that was found.
    while (bcl::XmlReader_Read(reader))
    {
        if (bcl::XmlReader_get_NodeType(reader) != bcl::XmlNodeType::Element || !TopicXml_NameIs(reader, textName))
            continue;
        kavrin::String* text = nullptr;
        // Only the first matching element is tried. If it yields no text the entry stays in place
        // with the text and font style its prefab gave it.
        if (TopicXml_NextText(reader, text))
            LabelledImage_SetEntryText(slide, entry, text, style->fontStyle);
        return;
    }
}
}

// One set of counters serves the whole class rather than each topic, so ParseElement must meet the
// page's root element before the labels to start from zero.
ImageTopicStatics* ImageTopic_Statics() { return kavrin::ClassStatics<ImageTopicStatics>(App_ImageTopic); }

void ImageTopic_ctor(ImageTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                     kavrin::String* file)
{
    TopicEntry_ctor(&self->base, id, title, section, number, topicId, file);
}

ImageTopic* ImageTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                           kavrin::String* file)
{
    // The object is allocated first and then constructed; a derived kind calls ImageTopic_ctor on
    // its own allocation instead.
    auto* made = reinterpret_cast<ImageTopic*>(kavrin_object_new(App_ImageTopic));
    ImageTopic_ctor(made, id, title, section, number, topicId, file);
    return made;
}

kavrin::String* ImageTopic_get_KindName(ImageTopic*) { return kavrin_string_new(kTopicKindImage); }
int32_t ImageTopic_get_IconIndex(ImageTopic*) { return kImageIconIndex; }
kavrin::String* ImageTopic_get_KindText(ImageTopic*) { return kavrin_string_new(kImageKindText); }
kavrin::String* ImageTopic_get_SharedText(ImageTopic*) { return kavrin_string_new(kImageSharedText); }

// The slide image is tested for its class rather than cast, so a plain image gives null instead of
// a cast error. The callers that need labels raise a null-reference error on that null.
LabelledImage* ImageTopic_SlideImage()
{
    ZolvaEngine::Component* slide = TopicScreen_get_SlideImage(ImageTopicScreen());
    return slide != nullptr ? reinterpret_cast<LabelledImage*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(slide), App_LabelledImage)) : nullptr;
}

// With the current language "ja" this is "text_ja". The name is built anew on each call, so the
// parse after a language change looks for the new language's elements.
kavrin::String* ImageTopic_LabelTextName() { return TopicText_Concat({kavrin_string_new(kImageLabelTextPrefix), Localizer_GetCurrentLanguage()}); }

// Writes each field of the given style, so nothing carries over from the style element before it:
// a style without a font clears the earlier font. The object is changed in place, which is how the
// labels that follow come to see it.
void ImageTopic_ReadStyle(LabelStyle* style, bcl::XmlReader* reader)
{
    style->color = {TopicXml_Float(reader, kImageRedAttribute), TopicXml_Float(reader, kImageGreenAttribute),
                    TopicXml_Float(reader, kImageBlueAttribute), 1.0f};
    // Alpha is optional; without it the colour stays opaque at the 1.0 set above.
    if (TopicXml_Has(reader, kImageAlphaAttribute))
        style->color.a = TopicXml_Float(reader, kImageAlphaAttribute);
    kavrin::String* font = TopicXml_Attribute(reader, kImageFontAttribute);
    // A null font is a valid result: applying the style then keeps the font of the label's prefab
    // and changes only the size.
    style->font = font != nullptr ? reinterpret_cast<ZolvaEngine::Font*>(ZolvaEngine::Resources_LoadOf(
                                        TopicText_Concat({kavrin_string_new(kImageFontFolder), font}), ZolvaEngine_Font))
                                  : nullptr;
    // Where bold is not allowed the attribute is ignored and the style is 0. ParseElement follows
    // the same rule, so a label keeps its look when its text is replaced.
    style->fontStyle = Localizer_get_BoldAllowed() ? TopicXml_Enum(ZolvaEngine_FontStyle, TopicXml_Attribute(reader, kImageFontStyleAttribute)) : 0;
    style->fontSize = TopicXml_Int(reader, kImageFontSizeAttribute);
}

kavrin::IEnumerator* ImageTopic_Open(ImageTopic* self, ZolvaEngine::Events::EventCallback* onDone)
{
    // Input goes off before the first wait, so the user can't act on a half-built page. This
    // method does not switch it on again itself.
    InputLock_set_InputAllowed(false);
    TopicKinds_PreparePage(false);
    // The picture comes before the shared opening. The call goes through the virtual slot, so a
    // derived kind can supply its own loading and keep this order.
    co_yield ImageTopic_CallLoadPicture(self);
    co_yield CatalogEntry_StartOnHost(TopicEntry_Open(&self->base, onDone));
}

kavrin::IEnumerator* ImageTopic_ParseAll(ImageTopic* self)
{
    // One new style object per walk: HandleElement finds it at index 0 for each style and label
    // element, so a style lasts until the next one replaces its values.
    auto* arguments = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 1));
    (*arguments)[0] = &LabelStyle_New()->header;
    return ContentEntry_CallParse(&self->base.base, nullptr, arguments);
}

kavrin::IEnumerator* ImageTopic_Parse(ImageTopic* self, XmlReaderHandler* onReader, kavrin::ArrayOf<kavrin::Object*>* arguments)
{
    // The filter decides which elements the walk passes on.
    return ContentEntry_ParseFiltered(&self->base.base, onReader, arguments, ImageTopicAccepts);
}

// Handles one element the walk accepted. The article text goes straight to the screen; style and
// label elements share the LabelStyle in the arguments, so their order in the page matters.
// Handling a label also moves the reader forward to its text.
kavrin::IEnumerator* ImageTopic_HandleElement(ImageTopic*, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments)
{
    if (TopicXml_NameIs(reader, Localizer_GetCurrentLanguage()))
    {
        kavrin::String* text = nullptr;
        if (TopicXml_NextText(reader, text))
            TopicScreen_SetArticleText(ImageTopicScreen(), text);
    }
    else if (TopicXml_NameIs(reader, kImageStyleElement) || TopicXml_NameIs(reader, kImageLabelElement))
    {
        kavrin::Object* first = arguments != nullptr && arguments->length > 0 ? (*arguments)[0] : nullptr;
        // A missing or empty argument array ends in a null-reference error below, and an object of
        // another class fails in the cast.
        auto* style = first != nullptr ? reinterpret_cast<LabelStyle*>(kavrin_object_castclass(first, App_LabelStyle)) : nullptr;
        if (style == nullptr)
            kavrin_raise_null_reference();
        if (TopicXml_NameIs(reader, kImageStyleElement))
            ImageTopic_ReadStyle(style, reader);
        else
            ImageTopicPlaceLabel(reader, style);
    }
    // Gives control back once per element. It is also the statement that makes this function a
    // coroutine, so it can't simply be removed.
    co_yield nullptr;
}

// Handles one element during the synchronous re-application of texts. It places no labels: it
// pairs the texts it meets with existing entries by number. After the root element the first label
// text goes to entry 0 and the second to entry 1, so the document order must match the order in
// which the labels were added.
void ImageTopic_ParseElement(ImageTopic*, bcl::XmlReader* reader)
{
    ImageTopicStatics* statics = ImageTopic_Statics();
    kavrin::String* text = nullptr;
    if (TopicXml_NameIs(reader, Localizer_GetCurrentLanguage()))
    {
        if (TopicXml_NextText(reader, text))
            TopicScreen_SetArticleText(ImageTopicScreen(), text);
    }
    else if (TopicXml_NameIs(reader, kImageTypeName))
    {
        // Back to the first entry and the plain font style, so nothing is left from an earlier
        // parse of this or another image topic.
        statics->labelCounter = 0;
        statics->labelStyle = 0;
    }
    else if (Localizer_get_BoldAllowed() && TopicXml_NameIs(reader, kImageStyleElement))
        statics->labelStyle = TopicXml_Enum(ZolvaEngine_FontStyle, TopicXml_Attribute(reader, kImageFontStyleAttribute));
    else if (TopicXml_NameIs(reader, ImageTopic_LabelTextName()) && TopicXml_NextText(reader, text))
    {
        LabelledImage* slide = ImageTopic_SlideImage();
        if (slide == nullptr)
            kavrin_raise_null_reference();
        // A label the walk never placed (an earlier label read past it looking for its own text)
        // has no entry: its text is left out rather than failing the whole re-application.
        if (statics->labelCounter < LabelledImage_get_Count(slide))
            LabelledImage_SetEntryText(slide, statics->labelCounter, text, statics->labelStyle);
        // The counter also advances when the text was left out above, so it keeps counting texts,
        // not successful updates.
        statics->labelCounter += 1;
    }
}

// The labels were just built by the walk.
void ImageTopic_ParseSync(ImageTopic*) {}

kavrin::IEnumerator* ImageTopic_LoadPicture(ImageTopic* self)
{
    co_yield nullptr;
    // A refused file name ends the loading without an error. Neither this exit nor the one for a
    // missing picture touches the slide image, and Open goes on with the page.
    if (!ResourceUtil_CheckContentName("Image topic", CatalogEntry_CallGetFileName(&self->base.base.base)))
        co_return;
    kavrin::String* path = TopicText_Concat({kavrin_string_new(kImagePictureFolder), CatalogEntry_CallGetFileName(&self->base.base.base)});
    // One file can hold several sprites; the first of them is shown.
    kavrin::Array* sprites = ZolvaEngine::Resources_LoadAllOf(path, ZolvaEngine_Sprite);
    if (sprites == nullptr || sprites->length == 0)
    {
        // Content from outside may name a picture it does not ship: the page opens without it.
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning,
                                   ("Image topic: there is no picture \"" + ZolvaEngine::ScriptText(path) + "\"; the topic opens without one.").c_str(), nullptr);
        co_return;
    }
    ZolvaEngine::Component* slide = TopicScreen_get_SlideImage(ImageTopicScreen());
    if (slide == nullptr)
        kavrin_raise_null_reference();
    // A cast to the general image class is enough here, so a slide image that can't carry labels
    // still shows the picture. The class is checked, and a wrong one raises a cast error.
    ZolvaEngine::UI::Image_set_sprite(reinterpret_cast<ZolvaEngine::UI::Image*>(kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(slide), ZolvaEngine_UI_Image)),
                                      reinterpret_cast<ZolvaEngine::Sprite*>((*reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(sprites))[0]));
}

kavrin::IEnumerator* ImageTopic_CallLoadPicture(ImageTopic* self)
{
    // The method is looked up on the first call and kept; CallVirtual still picks the
    // implementation by the object's own class.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_ImageTopic, "LoadPicture", 0);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, self);
}

void ImageTopic_LogUse(ImageTopic* self)
{
    // The event joins this topic's name with the fixed usage label.
    TopicEntry_LogEvent(CatalogItem_CallGetName(&self->base.base.base.base), kavrin_string_new(kImageUsageLabel));
}
}

using namespace App;

// The registered names are used at run time: CallLoadPicture searches for "LoadPicture" with no
// parameters, so renaming it or adding a parameter here must be matched there.
KAVRIN_BEGIN_CLASS(App_ImageTopic, ImageTopic, kAppScriptAssembly, "public class App.ImageTopic : App.TopicEntry")
    KAVRIN_STATICS(ImageTopicStatics)
    KAVRIN_STATIC_FIELD(labelCounter, "private static int")
    KAVRIN_STATIC_FIELD(labelStyle, "private static ZolvaEngine.FontStyle")
    KAVRIN_METHOD(ImageTopic_ctor, "public .ctor(id, title, section, number, topicId, file)")
    KAVRIN_METHOD(ImageTopic_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(ImageTopic_get_IconIndex, "public override get_IconIndex()")
    KAVRIN_METHOD(ImageTopic_get_KindText, "public virtual get_KindText()")
    KAVRIN_METHOD(ImageTopic_get_SharedText, "public virtual get_SharedText()")
    // The text shared by the article kinds is their onboarding topic (shown by the onboarding once).
    KAVRIN_METHOD(ImageTopic_get_SharedText, "public override get_OnboardingId()")
    KAVRIN_METHOD(ImageTopic_Open, "public override Open(onDone)")
    KAVRIN_METHOD(ImageTopic_ParseAll, "public override ParseAll()")
    KAVRIN_METHOD(ImageTopic_Parse, "public override Parse(onReader, arguments)")
    KAVRIN_METHOD(ImageTopic_HandleElement, "public override HandleElement(reader, arguments)")
    KAVRIN_METHOD(ImageTopic_ParseElement, "public override ParseElement(reader)")
    KAVRIN_METHOD(ImageTopic_ParseSync, "public override ParseSync()")
    KAVRIN_METHOD(ImageTopic_LoadPicture, "public virtual LoadPicture()")
    KAVRIN_METHOD(ImageTopic_LogUse, "public LogUse()")
KAVRIN_END_CLASS()
