#pragma once

// App.FigureTopic: a topic of several figures, each an image with a caption, a detail text and
// labels over the image (App.TopicFigure). Opening it gives the topic screen one page toggle per
// figure; switching a toggle on shows that figure in the slide image, its texts in the article and
// its labels over the image. A pending search text preselects the first figure whose texts hold it.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/TopicKinds/ImageTopic.h"

namespace App
{
struct ToggleBase;

// Page vocabulary and fixed texts of the kind.
inline constexpr const char kFigureKindText[] = "FigureTopic";
inline constexpr const char kFigureElement[] = "figure";
inline constexpr const char kFigureCaptionElement[] = "caption";
inline constexpr const char kFigureDetailElement[] = "detail";
inline constexpr const char kFigureStyleElement[] = "style";
inline constexpr const char kFigureLabelElement[] = "label";
inline constexpr const char kFigureImagePrefix[] = "Figures/";
inline constexpr const char kFigureCaptionKey[] = "figure.caption";
inline constexpr const char kFigureLogLabel[] = "FigureTopic: figure ";
inline constexpr const char kFigureLogSeparator[] = " image ";
inline constexpr const char kFigureMissingPrefix[] = "FigureTopic: figure ";
inline constexpr const char kFigureMissingSuffix[] = " has no image";
// The article of a figure with a caption: caption and detail between these, the first pair for
// the two languages whose texts run without spaces between phrases.
inline constexpr const char* kFigureCloseLanguages[2] = {"ja", "zh"};
inline constexpr const char kFigureArticleOpenA[] = "<b>";
inline constexpr const char kFigureArticleMiddleA[] = "</b>\n";
inline constexpr const char kFigureArticleOpenB[] = "<b>";
inline constexpr const char kFigureArticleMiddleB[] = "</b>\n\n";
inline constexpr int32_t kFigureSingleIconIndex = 1;
inline constexpr int32_t kFigureManyIconIndex = 4;

using FigureLabelList = kavrin::List<FigureLabel*>;

struct TopicFigure
{
    kavrin::Object header;
    ZolvaEngine::Sprite* image;
    kavrin::String* caption;
    kavrin::String* detail;
    FigureLabelList* labels;
};
TopicFigure* TopicFigure_New();
FigureLabelList* TopicFigure_get_Labels(TopicFigure* self);
void TopicFigure_set_Labels(TopicFigure* self, FigureLabelList* value);

using TopicFigureList = kavrin::List<TopicFigure*>;

struct FigureTopic
{
    ImageTopic base;
    TopicFigureList* figures;
    int32_t currentFigure;
};

void FigureTopic_ctor(FigureTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                      kavrin::String* file, kavrin::String* figureCount);
FigureTopic* FigureTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                             kavrin::String* file, kavrin::String* figureCount);
int32_t FigureTopic_get_FigureCount(FigureTopic* self);
TopicFigure* FigureTopic_GetFigure(FigureTopic* self, int32_t index);
kavrin::String* FigureTopic_get_KindName(FigureTopic* self);
kavrin::String* FigureTopic_get_KindText(FigureTopic* self);
int32_t FigureTopic_get_IconIndex(FigureTopic* self);
kavrin::String* FigureTopic_get_SharedText(FigureTopic* self);
kavrin::String* FigureTopic_get_ResourceFolder(FigureTopic* self);
kavrin::IEnumerator* FigureTopic_Parse(FigureTopic* self, XmlReaderHandler* onReader, kavrin::ArrayOf<kavrin::Object*>* arguments);
kavrin::IEnumerator* FigureTopic_HandleElement(FigureTopic* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments);
kavrin::IEnumerator* FigureTopic_LoadPicture(FigureTopic* self);
kavrin::IEnumerator* FigureTopic_Open(FigureTopic* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* FigureTopic_BaseOpen(FigureTopic* self, ZolvaEngine::Events::EventCallback* onDone);
void FigureTopic_ShowFigure(FigureTopic* self, int32_t index);
// The index of the figure a search text preselects: the first whose caption, else detail, else a
// label text holds the text (in the topic search's normalised form, the form of its last query);
// -1 when none does.
int32_t FigureTopic_FindFigure(FigureTopic* self, kavrin::String* query);
// The article text of a figure (caption and detail, or the detail alone without a caption).
kavrin::String* FigureTopic_ArticleText(kavrin::String* caption, kavrin::String* detail, kavrin::String* language);

// App.FigureTopic.FigureToggleHandler: a page toggle's listener, showing its figure when it is on.
struct FigureToggleHandler
{
    kavrin::Object header;
    FigureTopic* topic;
    ToggleBase* toggle;
    int32_t index;
};
FigureToggleHandler* FigureToggleHandler_New(FigureTopic* topic, ToggleBase* toggle, int32_t index);
void FigureToggleHandler_Invoke(FigureToggleHandler* self, bool isOn);
}

KAVRIN_DECLARE_CLASS(App_TopicFigure);
KAVRIN_DECLARE_CLASS(App_FigureTopic);
KAVRIN_DECLARE_CLASS(App_FigureToggleHandler);
KAVRIN_DECLARE_CLASS(List_AppFigureLabel);
KAVRIN_DECLARE_CLASS(List_AppTopicFigure);
