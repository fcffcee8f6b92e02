#pragma once

// App.ShareUtil: keeps or sends what is on the screen. SaveScreenshot puts a screenshot into the
// photo album and shows a banner when it is there (or logs why not); Mail opens the mail composer
// with a subject, a message and a recipient, optionally with the screenshot attached as a PNG, and
// shows a dialog instead when the device cannot send mail. The device services are the
// native-views plug-in's (App.NativeShare); screenshots run on the model registry.

#include "Scripts/App/SavedItems/NativeShare.h"

namespace App
{
inline constexpr const char kShareSavedTextKey[] = "share.screenshot.saved";
inline constexpr const char kShareSaveFailedPrefix[] = "ShareUtil: the screenshot was not saved: ";
inline constexpr const char kShareExtraSeparator[] = "\n\n";
inline constexpr const char kShareExtraEnd[] = "\n";
inline constexpr const char kShareNoMailTitleKey[] = "share.mail.unavailable.title";
inline constexpr const char kShareNoMailMessageKey[] = "share.mail.unavailable.message";
inline constexpr const char kShareNoMailButtonKey[] = "share.mail.unavailable.ok";
inline constexpr const char kShareAttachmentMimeType[] = "image/png";
inline constexpr const char kShareAttachmentFileName[] = "screenshot.png";
inline constexpr const char kShareMailSentAction[] = "MailSent";
inline constexpr const char kShareNoHostLine[] = "ShareUtil: there is no model registry to take the screenshot on.";
inline constexpr const char kShareNoDialogLine[] = "ShareUtil: mail is unavailable and there is no dialog box to say so.";

// App.ShareUtil/MailRequest: one mail request, kept until its screenshot arrives.
struct ShareUtilMailRequest
{
    kavrin::Object header;
    kavrin::String* recipient;
    kavrin::String* subject;
    kavrin::String* message;
};

void ShareUtil_SaveScreenshot();
void ShareUtil_MailWithExtra(kavrin::String* subject, kavrin::String* message, kavrin::String* extra, kavrin::String* recipient,
                             bool attachScreenshot, bool localize);
void ShareUtil_Mail(kavrin::String* subject, kavrin::String* recipient, kavrin::String* message, bool attachScreenshot, bool localize);
void ShareUtil_SavePngToAlbum(ZolvaEngine::Texture2D* texture);

// The album's and the composer's event handlers.
void ShareUtil_OnImageSaved();
void ShareUtil_OnImageSaveFailed(kavrin::String* error);
void ShareUtil_OnMailFinished(kavrin::String* result);
void ShareUtil_MailRequest_OnScreenshot(ShareUtilMailRequest* self, ZolvaEngine::Texture2D* texture);

// The feedback of other screens, replaceable for tests: the banner routine for a text (unset: the
// message banner's ShowRoutine) and the no-mail dialog (unset: a translated one-button request,
// cloned, on the dialog box). The screenshot and banner routines run on the model registry (unset
// startRoutine). A missing banner, dialog box or host is logged.
struct ShareUtilHooks
{
    kavrin::IEnumerator* (*bannerRoutine)(kavrin::String* text) = nullptr;
    void (*showDialog)(kavrin::String* titleKey, kavrin::String* messageKey, kavrin::String* buttonKey) = nullptr;
    bool (*startRoutine)(kavrin::IEnumerator* routine) = nullptr;
    // The sent-mail analytics event (unset: AnalyticsEvents.LogEventFixedCategory).
    void (*logEvent)(kavrin::String* action) = nullptr;
};
void ShareUtil_SetHooks(const ShareUtilHooks& hooks);
void ShareUtil_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_ShareUtil);
KAVRIN_DECLARE_CLASS(App_ShareUtil_MailRequest);
