#pragma once

// App.NativeShare: the script side of the native-views plug-in's sharing services. A screenshot
// routine (waits for the end of the frame, reads the whole screen into a new RGB texture and
// passes it on), the photo album (PNG bytes in; a saved or a save-failed event out) and the mail
// composer (with or without an attachment; a composer-closed event with its result text). Off the
// device the composer is the native layer's outbox: mail is unavailable unless the shell opts in,
// and a mail kept there closes the composer at once with kNativeShareMailKept.

#include "Scripts/App/Input/GestureDelegates.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Texture.h"

#include "Platform/Kavrin/KavrinCoroutine.h"

namespace App
{
// The composer's result texts.
inline constexpr const char kNativeShareMailSent[] = "Sent";
inline constexpr const char kNativeShareMailKept[] = "Saved";
inline constexpr const char kNativeShareMailCancelled[] = "Cancelled";
inline constexpr const char kNativeShareMailFailed[] = "Failed";
inline constexpr const char kNativeShareNoScreenLine[] = "NativeShare: the screen has no pixels to take a screenshot of.";
// RGB24: the screenshot keeps no alpha.
inline constexpr int32_t kNativeShareTextureFormatRGB24 = 3;

// App.ScreenshotCallback: void (Texture2D picture).
struct ScreenshotCallback
{
    kavrin::corlib::Delegate base;
};

// The plug-in's events. Listeners are plain functions, added and removed by identity.
MulticastEvent<>& NativeShare_ImageSaved();
MulticastEvent<kavrin::String*>& NativeShare_ImageSaveFailed();
MulticastEvent<kavrin::String*>& NativeShare_MailFinished();

// The screenshot routine: run it on a component; a null callback takes the picture and drops it.
// A screen without pixels (no display) is logged and calls nothing back.
kavrin::IEnumerator* NativeShare_CaptureScreenshot(ScreenshotCallback* callback);
// Reads the whole screen into a new texture now (the routine's step after the end of the frame);
// null (logged) when the screen has no pixels.
ZolvaEngine::Texture2D* NativeShare_ReadScreen();

// Saves the PNG bytes into the album, then raises ImageSaved or ImageSaveFailed (the reason).
void NativeShare_SaveToAlbum(kavrin::ArrayOf<uint8_t>* png);

bool NativeShare_IsMailAvailable();
void NativeShare_ShowMailComposer(kavrin::String* recipient, kavrin::String* subject, kavrin::String* body, bool html);
void NativeShare_ShowMailComposerWithAttachment(kavrin::ArrayOf<uint8_t>* attachment, kavrin::String* mimeType, kavrin::String* fileName,
                                                kavrin::String* recipient, kavrin::String* subject, kavrin::String* body, bool html);
// The composer has closed with that result: raises MailFinished.
void NativeShare_OnMailComposerClosed(kavrin::String* result);

// Drops every listener (tests).
void NativeShare_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_NativeShare);
KAVRIN_DECLARE_CLASS(App_ScreenshotCallback);
