// App.ShareUtil: screenshot to the album, mail with or without the screenshot, and the fallbacks.

#include "Scripts/App/SavedItems/ShareUtil.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/DialogBox.h"
#include "Scripts/App/Screens/MessageBanner.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Turns two user actions, keeping a screenshot and sending a mail, into chains of plug-in calls
// and static event handlers. Both subscribe their handlers first and then start a capture routine,
// whose callback receives a texture. The texture becomes PNG bytes for the album or the composer,
// and the plug-in's later event gives the feedback and takes the handlers off again. What a mail
// needs after the capture travels in a request object that is the callback's target, while the
// album path keeps nothing but its subscriptions.
KAVRIN_EXTERN(ShareEncodeToPNG, "ZolvaEngine.ImageConversion::EncodeToPNG(ZolvaEngine.Texture2D)", kavrin::ArrayOf<uint8_t>*(ZolvaEngine::Texture2D*));

// Each use tests its own pointer, so a caller may replace one service and leave the others real.
ShareUtilHooks s_ShareHooks;

kavrin::String* ShareText(const std::string& text) { return kavrin_string_new(text.c_str()); }

// The registry serves here as a live behaviour that can own coroutines. Both tests are needed: the
// pointer may be set while the engine's equality already counts the object as null.
ZolvaEngine::MonoBehaviour* ShareHost()
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr || ZolvaEngine::Object_op_Equality(SingletonBehaviour_AsObject(registry), nullptr))
        return nullptr;
    return &registry->base.base;
}

// Starts the routine on the host; false (logged) without one.
bool ShareStart(kavrin::IEnumerator* routine)
{
    // The hook's answer is passed on as it is, so a hook can also act out a missing host by
    // returning false.
    if (s_ShareHooks.startRoutine != nullptr)
        return s_ShareHooks.startRoutine(routine);
    ZolvaEngine::MonoBehaviour* host = ShareHost();
    if (host == nullptr)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kShareNoHostLine, nullptr);
        return false;
    }
    ZolvaEngine::MonoBehaviour_StartCoroutine(host, routine);
    return true;
}

// Finds the method by its name and one parameter, so the text passed in has to match a name
// registered at the end of this file. A null target makes the delegate of a static method.
ScreenshotCallback* ShareCallback(kavrin::Object* target, kavrin::Class* owner, const char* method)
{
    return reinterpret_cast<ScreenshotCallback*>(
        kavrin_delegate_new(App_ScreenshotCallback, target, kavrin_class_get_method_from_name(owner, method, 1)));
}

// Both handlers go together: one request ends with either event, and the handler left behind would
// answer the next save.
void ShareUnsubscribeAlbum()
{
    NativeShare_ImageSaved().Remove(&ShareUtil_OnImageSaved);
    NativeShare_ImageSaveFailed().Remove(&ShareUtil_OnImageSaveFailed);
}

// The hook receives the keys untranslated; on the real path DialogRequest_Localize translates
// them.
void ShareShowNoMailDialog()
{
    kavrin::String* title = ShareText(kShareNoMailTitleKey);
    kavrin::String* message = ShareText(kShareNoMailMessageKey);
    kavrin::String* button = ShareText(kShareNoMailButtonKey);
    if (s_ShareHooks.showDialog != nullptr)
    {
        s_ShareHooks.showDialog(title, message, button);
        return;
    }
    DialogBox* box = DialogBox_get_Instance();
    if (box == nullptr || ZolvaEngine::Object_op_Equality(SingletonBehaviour_AsObject(box), nullptr))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, kShareNoDialogLine, nullptr);
        return;
    }
    auto* buttons = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(System_String, 1));
    (*buttons)[0] = button;
    DialogRequest* request = DialogRequest_Localize(DialogRequest_New(title, message, buttons, nullptr));
    DialogBox_Show(box, DialogRequest_Clone(request));
}

// The message banner's routine for the text; null (logged) without a banner.
kavrin::IEnumerator* ShareBannerRoutine(kavrin::String* text)
{
    if (s_ShareHooks.bannerRoutine != nullptr)
        return s_ShareHooks.bannerRoutine(text);
    MessageBanner* banner = MessageBanner_get_Instance();
    if (banner == nullptr || ZolvaEngine::Object_op_Equality(SingletonBehaviour_AsObject(banner), nullptr))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, ("ShareUtil: no message banner to show \"" + ZolvaEngine::ScriptText(text) + "\"").c_str(), nullptr);
        return nullptr;
    }
    return MessageBanner_ShowRoutine(banner, text);
}

// A runtime object rather than a plain struct, because the capture's delegate needs an object as
// its target.
ShareUtilMailRequest* ShareNewRequest(kavrin::String* recipient, kavrin::String* subject, kavrin::String* message)
{
    auto* request = reinterpret_cast<ShareUtilMailRequest*>(kavrin_object_new(App_ShareUtil_MailRequest));
    request->recipient = recipient;
    request->subject = subject;
    request->message = message;
    return request;
}
}

void ShareUtil_SaveScreenshot()
{
    // A screenshot that never arrived (no screen) left its handlers: one subscription each.
    ShareUnsubscribeAlbum();
    // Subscribed before the capture starts, so that an event raised as soon as the picture is
    // handed over already finds its handlers.
    NativeShare_ImageSaveFailed().Add(&ShareUtil_OnImageSaveFailed);
    NativeShare_ImageSaved().Add(&ShareUtil_OnImageSaved);
    // Without a running routine no picture reaches the album, so the handlers just added are taken
    // off at once.
    if (!ShareStart(NativeShare_CaptureScreenshot(ShareCallback(nullptr, App_ShareUtil, "SavePngToAlbum"))))
        ShareUnsubscribeAlbum();
}

// Runs as the capture's callback, found by name. The outcome comes back through the album's events
// and not from this call.
void ShareUtil_SavePngToAlbum(ZolvaEngine::Texture2D* texture) { NativeShare_SaveToAlbum(ShareEncodeToPNG(texture)); }

void ShareUtil_OnImageSaved()
{
    kavrin::String* text = Localizer_Translate(ShareText(kShareSavedTextKey));
    // A null routine means there is nothing to run; it must not reach ShareStart. The
    // subscriptions end either way.
    if (kavrin::IEnumerator* routine = ShareBannerRoutine(text))
        ShareStart(routine);
    ShareUnsubscribeAlbum();
}

void ShareUtil_OnImageSaveFailed(kavrin::String* error)
{
    ZolvaEngine::Debug_Log(reinterpret_cast<kavrin::Object*>(ShareText(kShareSaveFailedPrefix + ZolvaEngine::ScriptText(error))));
    ShareUnsubscribeAlbum();
}

// Translates the three texts before joining them, because the joined text is no longer a key; for
// the same reason Mail is told not to translate again. Body and Extra become Body, a blank line,
// Extra and a line feed. An empty extra adds neither the separator nor the end.
void ShareUtil_MailWithExtra(kavrin::String* subject, kavrin::String* message, kavrin::String* extra, kavrin::String* recipient,
                             bool attachScreenshot, bool localize)
{
    if (localize)
    {
        subject = Localizer_Translate(subject);
        message = Localizer_Translate(message);
        extra = Localizer_Translate(extra);
    }
    const std::string extraText = ZolvaEngine::ScriptText(extra);
    if (!extraText.empty())
        message = ShareText(ZolvaEngine::ScriptText(message) + kShareExtraSeparator + extraText + kShareExtraEnd);
    ShareUtil_Mail(subject, recipient, message, attachScreenshot, false);
}

void ShareUtil_Mail(kavrin::String* subject, kavrin::String* recipient, kavrin::String* message, bool attachScreenshot, bool localize)
{
    ShareUtilMailRequest* request = ShareNewRequest(recipient, subject, message);
    if (localize)
    {
        request->subject = Localizer_Translate(request->subject);
        request->message = Localizer_Translate(request->message);
    }
    // Asked before the handler is subscribed, so that this early return leaves no subscription
    // behind.
    if (!NativeShare_IsMailAvailable())
    {
        ShareShowNoMailDialog();
        return;
    }
    // Removing first keeps a single subscription even if an earlier composer has not reported its
    // end; two would count one sent mail twice.
    NativeShare_MailFinished().Remove(&ShareUtil_OnMailFinished);
    NativeShare_MailFinished().Add(&ShareUtil_OnMailFinished);
    if (!attachScreenshot)
    {
        NativeShare_ShowMailComposer(request->recipient, request->subject, request->message, true);
        return;
    }
    // The composer opens later, from OnScreenshot, with the texts held by the request. If the
    // routine does not start, the handler has nothing to wait for and goes again.
    if (!ShareStart(NativeShare_CaptureScreenshot(ShareCallback(&request->header, App_ShareUtil_MailRequest, "OnScreenshot"))))
        NativeShare_MailFinished().Remove(&ShareUtil_OnMailFinished);
}

// Works on the request bound into the delegate, so the texts are those of this mail even when Mail
// was called again in the meantime.
void ShareUtil_MailRequest_OnScreenshot(ShareUtilMailRequest* self, ZolvaEngine::Texture2D* texture)
{
    NativeShare_ShowMailComposerWithAttachment(ShareEncodeToPNG(texture), ShareText(kShareAttachmentMimeType), ShareText(kShareAttachmentFileName),
                                               self->recipient, self->subject, self->message, true);
}

void ShareUtil_OnMailFinished(kavrin::String* result)
{
    const std::string text = ZolvaEngine::ScriptText(result);
    // Other results, such as a cancelled mail, log no event but still end the subscription below.
    if (text == kNativeShareMailSent || text == kNativeShareMailKept)
    {
        if (s_ShareHooks.logEvent != nullptr)
            s_ShareHooks.logEvent(ShareText(kShareMailSentAction));
        else
            AnalyticsEvents_LogEventFixedCategory(ShareText(kShareMailSentAction));
    }
    NativeShare_MailFinished().Remove(&ShareUtil_OnMailFinished);
}

// Replaces the whole set: members left unset in the argument go back to the real services.
void ShareUtil_SetHooks(const ShareUtilHooks& hooks) { s_ShareHooks = hooks; }

void ShareUtil_ResetForTests()
{
    s_ShareHooks = ShareUtilHooks{};
    NativeShare_ResetForTests();
}
}

using namespace App;

// ShareCallback looks methods up by the names in these registrations, so renaming OnScreenshot or
// SavePngToAlbum means changing both places.
KAVRIN_BEGIN_CLASS(App_ShareUtil_MailRequest, ShareUtilMailRequest, kAppScriptAssembly, "private sealed class App.ShareUtil/MailRequest")
    KAVRIN_FIELD(recipient, "public")
    KAVRIN_FIELD(subject, "public")
    KAVRIN_FIELD(message, "public")
    KAVRIN_METHOD(ShareUtil_MailRequest_OnScreenshot, "public OnScreenshot(texture)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ShareUtil, kavrin::Object, kAppScriptAssembly, "public static class App.ShareUtil")
    KAVRIN_METHOD(ShareUtil_SaveScreenshot, "public static SaveScreenshot()")
    KAVRIN_METHOD(ShareUtil_MailWithExtra, "public static MailWithExtra(subject, message, extra, recipient, attachScreenshot, localize)")
    KAVRIN_METHOD(ShareUtil_Mail, "public static Mail(subject, recipient, message, attachScreenshot, localize)")
    KAVRIN_METHOD(ShareUtil_SavePngToAlbum, "public static SavePngToAlbum(texture)")
    KAVRIN_METHOD(ShareUtil_OnImageSaved, "private static OnImageSaved()")
    KAVRIN_METHOD(ShareUtil_OnImageSaveFailed, "private static OnImageSaveFailed(error)")
    KAVRIN_METHOD(ShareUtil_OnMailFinished, "private static OnMailFinished(result)")
KAVRIN_END_CLASS()
