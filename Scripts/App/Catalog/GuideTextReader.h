#pragma once

// App.GuideTextReader: a guide text resource of three nested levels (entries, their steps, the
// steps' segments) read into a list of App.TextChunk records and kept in a table under the
// caller's key; each load logs a plain-text dump of what it read. The static AddIdsToResource is
// an authoring aid: it writes a copy of a guide text with an id inserted into each entry.
//
// The segments are App.OnboardEntry records (three texts); the class is looked up by name, and
// without it in the build steps keep no segments (logged once).

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinHashtable.h"
#include "Platform/Kavrin/KavrinList.h"

namespace App
{
// The guide text "N" is the text resource kGuideTextPathPrefix + N.
inline constexpr const char kGuideTextPathPrefix[] = "Guide/";
inline constexpr const char kGuideEntryNameAttribute[] = "title";
inline constexpr const char kGuideStepElement[] = "step";
inline constexpr const char kGuideSegmentElement[] = "segment";
inline constexpr const char kGuideFlagAttribute[] = "mode";
inline constexpr const char kGuideFlagValue[] = "tap";
// The three texts of a segment, in the record's order.
inline constexpr const char* kGuideSegmentAttributes[3] = {"style", "text", "target"};
// The dump: key + header, then the segments' second texts.
inline constexpr const char kGuideDumpHeader[] = ": guide text\n";
inline constexpr const char kGuideDumpLineBreak[] = "\n";
inline constexpr const char kGuideDumpFrameOpen[] = "[";
inline constexpr const char kGuideDumpFrameClose[] = "] ";
inline constexpr const char kGuideDumpContinueStyle[] = "+";
inline constexpr const char kGuideDumpJoinContinue[] = " ";
inline constexpr const char kGuideDumpJoinLower[] = ", ";
inline constexpr const char kGuideDumpJoinOther[] = " | ";
// The authoring rewrite: the text is cut before each entry; each entry gets the id taken from its
// first attribute's value (from position 8 of the piece up to the end marker).
inline constexpr const char kGuideIdSeparator[] = "<entry";
inline constexpr const char kGuideIdOpening[] = "<entry id=\"";
inline constexpr const char kGuideIdClosing[] = "\"";
inline constexpr const char kGuideIdEndMarker[] = "\"";
inline constexpr int32_t kGuideIdStart = 8;
// Written to the persistent data folder + this folder + name + extension; names are letters,
// digits, "_" and "-" only.
inline constexpr const char kGuideAuthoringFolder[] = "/GuideAuthoring/";
inline constexpr const char kGuideAuthoringExtension[] = ".xml";

struct TextStep
{
    kavrin::Object header;
    bool flag;
    kavrin::List<kavrin::Object*>* segments;    // App.OnboardEntry records; null without segments
};

struct TextChunk
{
    kavrin::Object header;
    kavrin::String* name;
    kavrin::List<TextStep*>* steps;
};

struct GuideTextReader
{
    kavrin::Object header;
    kavrin::corlib::Hashtable* cache;
};

void TextChunk_ctor(TextChunk* self, kavrin::String* name);
void GuideTextReader_ctor(GuideTextReader* self);
// Reads the guide text `name` and stores its list under `key`: a key already there raises the
// table's duplicate-key error after the dump is logged, and the first list stays.
void GuideTextReader_Load(GuideTextReader* self, kavrin::String* name, kavrin::String* key);
// The list stored under `key`, or null.
kavrin::List<TextChunk*>* GuideTextReader_GetLoaded(GuideTextReader* self, kavrin::String* key);
void GuideTextReader_AddIdsToResource(kavrin::String* name);

// The record class of segments (unset: App.OnboardEntry): a class with a constructor of three
// strings and its second text in a field named "second".
void GuideTextReader_SetSegmentClass(kavrin::Class* klass);
}

KAVRIN_DECLARE_CLASS(App_TextStep);
KAVRIN_DECLARE_CLASS(App_TextChunk);
KAVRIN_DECLARE_CLASS(App_GuideTextReader);
