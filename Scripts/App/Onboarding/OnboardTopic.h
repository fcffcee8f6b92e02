#pragma once

// A guided tour topic's document, read with the XML serializer (App.OnboardTopic: slides of
// bullets); simple fields are XML attributes, lists wrapper elements with one element per item.
// The topic index's records are App.TopicList and App.TopicIndex (TopicList.h).

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Onboarding/TopicList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct OnboardBullet
{
    kavrin::Object header;
    kavrin::String* subtitle;
    kavrin::String* icon;
    kavrin::String* text;
    kavrin::String* onlyInEnglish;
};

struct OnboardSlide
{
    kavrin::Object header;
    kavrin::String* id;
    kavrin::String* title;
    kavrin::String* continue_callback;
    kavrin::List<OnboardBullet*>* bullets;
};

struct OnboardTopic
{
    kavrin::Object header;
    kavrin::String* id;
    kavrin::List<OnboardSlide*>* slides;
};

// A bullet whose onlyInEnglish is this text shows only while the language is English; the
// constructor's value is another text, so an absent attribute shows the bullet everywhere.
inline constexpr const char kOnboardEnglishOnlyMarker[] = "yes";
inline constexpr const char kOnboardOnlyInEnglishDefault[] = "no";

void OnboardBullet_ctor(OnboardBullet* self);
void OnboardSlide_ctor(OnboardSlide* self);
void OnboardTopic_ctor(OnboardTopic* self);

// The text resource at `path` read as an instance of `klass`; null, with an error in the log, when
// the resource is missing or is no such document.
kavrin::Object* OnboardTopic_ReadDocument(kavrin::String* path, kavrin::Class* klass);
}

KAVRIN_DECLARE_CLASS(App_OnboardBullet);
KAVRIN_DECLARE_CLASS(App_OnboardSlide);
KAVRIN_DECLARE_CLASS(App_OnboardTopic);
KAVRIN_DECLARE_CLASS(List_AppOnboardSlide);
KAVRIN_DECLARE_CLASS(List_AppOnboardBullet);
