#pragma once

// App.ImageTopic: the topic kind whose page is one picture with styled, localised text labels over
// it and an article text beside it. The picture is a sprite of the resource store; the page's
// style elements set the style of the labels that follow, each label element places one label on
// the topic screen's slide image (an App.LabelledImage) and the label-text element after it gives
// its text in the current language. After a language change the synchronous parse re-applies the
// texts to the labels already placed, counting them in document order from the page's root.

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/TopicKinds/FigureLabel.h"

namespace App
{
struct LabelledImage;

// Page vocabulary and fixed texts of the kind. The page's root element is named by the kind's
// catalogue type (the topic table's "image").
inline constexpr const char kImageTypeName[] = "image";
inline constexpr const char kImageKindText[] = "ImageTopic";
inline constexpr const char kImageSharedText[] = "ArticleTopic";
inline constexpr const char kImageUsageLabel[] = "ImageUse";
inline constexpr const char kImageStyleElement[] = "style";
inline constexpr const char kImageLabelElement[] = "label";
inline constexpr const char kImageLabelTextPrefix[] = "text_";
inline constexpr const char kImageFontFolder[] = "Fonts/";
inline constexpr const char kImagePictureFolder[] = "Pictures/";
inline constexpr int32_t kImageIconIndex = 1;

struct ImageTopic
{
    TopicEntry base;
};

// The kind's shared label state of the synchronous parse.
struct ImageTopicStatics
{
    int32_t labelCounter;
    int32_t labelStyle;
};

ImageTopic* ImageTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                           kavrin::String* file);
void ImageTopic_ctor(ImageTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                     kavrin::String* file);
kavrin::String* ImageTopic_get_KindName(ImageTopic* self);
int32_t ImageTopic_get_IconIndex(ImageTopic* self);
kavrin::String* ImageTopic_get_KindText(ImageTopic* self);
kavrin::String* ImageTopic_get_SharedText(ImageTopic* self);
kavrin::IEnumerator* ImageTopic_Open(ImageTopic* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* ImageTopic_ParseAll(ImageTopic* self);
kavrin::IEnumerator* ImageTopic_Parse(ImageTopic* self, XmlReaderHandler* onReader, kavrin::ArrayOf<kavrin::Object*>* arguments);
kavrin::IEnumerator* ImageTopic_HandleElement(ImageTopic* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments);
void ImageTopic_ParseElement(ImageTopic* self, bcl::XmlReader* reader);
void ImageTopic_ParseSync(ImageTopic* self);
kavrin::IEnumerator* ImageTopic_LoadPicture(ImageTopic* self);
kavrin::IEnumerator* ImageTopic_CallLoadPicture(ImageTopic* self);
void ImageTopic_LogUse(ImageTopic* self);
ImageTopicStatics* ImageTopic_Statics();

// The topic screen's slide image as a labelled image (null-reference error without the screen;
// null when the slide image is something else).
LabelledImage* ImageTopic_SlideImage();
// A style element read into `style` (colour, alpha, font, font style when allowed, size), the way
// image and figure pages share it.
void ImageTopic_ReadStyle(LabelStyle* style, bcl::XmlReader* reader);
// The label-text element name for the current language.
kavrin::String* ImageTopic_LabelTextName();
}

KAVRIN_DECLARE_CLASS(App_ImageTopic);
