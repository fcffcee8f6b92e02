#pragma once

// App.AnnouncementPopup: a one-time notice that fades in over the current screen and offers a link;
// dismissed, it fades out, records that it was seen and destroys itself. What decides to show it is
// up to the code that places it: the popup only writes the seen flag. App.AnnouncementLink opens
// the same address from elsewhere in the interface. App.OnboardEntry is the three-text record the
// guided tour's topic list is read into.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct AnnouncementPopup
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Component* fader;    // a CanvasGroup over the whole popup
};

struct AnnouncementLink
{
    ZolvaEngine::MonoBehaviour base;
};

struct OnboardEntry
{
    kavrin::Object header;
    kavrin::String* first;
    kavrin::String* second;
    kavrin::String* third;
};

// The preference written as 1 once the popup has been dismissed.
inline constexpr const char kAnnouncementSeenKey[] = "announcement.seen";
inline constexpr const char kAnnouncementNoSwitcherLine[] = "AnnouncementPopup: no screen switcher to fade with; the popup changes at once.";
inline constexpr const char kAnnouncementAddress[] = "https://www.example.org/announcement";

void AnnouncementPopup_Show(AnnouncementPopup* self);
void AnnouncementPopup_Hide(AnnouncementPopup* self);
void AnnouncementPopup_SetAlphaIn(AnnouncementPopup* self, float value);
void AnnouncementPopup_SetAlphaOut(AnnouncementPopup* self, float value);
void AnnouncementPopup_OnHidden(AnnouncementPopup* self);
void AnnouncementPopup_OpenLink(AnnouncementPopup* self);
void AnnouncementLink_OpenLink(AnnouncementLink* self);

void OnboardEntry_ctor(OnboardEntry* self, kavrin::String* first, kavrin::String* second, kavrin::String* third);
OnboardEntry* OnboardEntry_New(kavrin::String* first, kavrin::String* second, kavrin::String* third);
}

KAVRIN_DECLARE_CLASS(App_AnnouncementPopup);
KAVRIN_DECLARE_CLASS(App_AnnouncementLink);
KAVRIN_DECLARE_CLASS(App_OnboardEntry);
