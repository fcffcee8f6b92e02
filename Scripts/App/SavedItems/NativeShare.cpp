// App.NativeShare: screenshot, photo album and mail composer of the native-views plug-in.

#include "Scripts/App/SavedItems/NativeShare.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Bridges script calls to the native layer for screenshots, the photo album and mail, and reports
// outcomes through three process-wide events. Album saving turns the native call's return value
// into a saved or a failed event before returning. Mail ends in the finished event, raised either
// here, when the native layer keeps the mail, or by whoever calls the composer-closed method. The
// screenshot routine raises no event: it waits for the end of the frame, reads the pixels and
// hands the new texture to its callback.
KAVRIN_EXTERN(NativeShareSaveNative, "App.NativeShare::SaveToAlbumNative(System.Byte[])", kavrin::String*(kavrin::ArrayOf<uint8_t>*));
KAVRIN_EXTERN(NativeShareMailAvailableNative, "App.NativeShare::IsMailAvailableNative()", bool());
KAVRIN_EXTERN(NativeShareComposeNative,
              "App.NativeShare::ComposeMailNative(System.Byte[],System.String,System.String,System.String,System.String,System.String,System.Boolean)",
              bool(kavrin::ArrayOf<uint8_t>*, kavrin::String*, kavrin::String*, kavrin::String*, kavrin::String*, kavrin::String*, bool));
KAVRIN_EXTERN(NativeShareScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(NativeShareScreenHeight, "ZolvaEngine.Screen::get_height()", int32_t());

struct NativeShareEvents
{
    MulticastEvent<> imageSaved;
    // Carries the text that the native save call returned as its error.
    MulticastEvent<kavrin::String*> imageSaveFailed;
    MulticastEvent<kavrin::String*> mailFinished;
};

NativeShareEvents& NativeShareState()
{
    // Built on first use, so a listener can be added at any point of start-up without depending on
    // static initialisation order.
    static NativeShareEvents events;
    return events;
}

kavrin::Method* NativeShareTextureMethod(const char* name, int parameters)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, name, parameters);
}

// Without a composer of its own the outbox keeps the mail: the composer closes at once.
void NativeShareCompose(kavrin::ArrayOf<uint8_t>* attachment, kavrin::String* mimeType, kavrin::String* fileName, kavrin::String* recipient,
                        kavrin::String* subject, kavrin::String* body, bool html)
{
    // True means the mail was kept, so the finished event fires inside this call, before the
    // caller gets control back; a listener has to be added before the composer is shown. On false
    // nothing is raised here.
    if (NativeShareComposeNative(attachment, mimeType, fileName, recipient, subject, body, html))
        NativeShare_OnMailComposerClosed(kavrin_string_new(kNativeShareMailKept));
}
}

MulticastEvent<>& NativeShare_ImageSaved() { return NativeShareState().imageSaved; }
MulticastEvent<kavrin::String*>& NativeShare_ImageSaveFailed() { return NativeShareState().imageSaveFailed; }
MulticastEvent<kavrin::String*>& NativeShare_MailFinished() { return NativeShareState().mailFinished; }

ZolvaEngine::Texture2D* NativeShare_ReadScreen()
{
    // The three lookups run once, on the first call, and match by name and parameter count, so the
    // counts must agree with the arguments passed below.
    static kavrin::Method* ctor = NativeShareTextureMethod(".ctor", 4);
    static kavrin::Method* readPixels = NativeShareTextureMethod("ReadPixels", 4);
    static kavrin::Method* apply = NativeShareTextureMethod("Apply", 2);
    const int32_t width = NativeShareScreenWidth();
    const int32_t height = NativeShareScreenHeight();
    // Tested before the texture is created, so a screen of 0 by 0 leaves no object behind.
    if (width <= 0 || height <= 0)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kNativeShareNoScreenLine, nullptr);
        return nullptr;
    }
    auto* texture = reinterpret_cast<ZolvaEngine::Texture2D*>(kavrin_object_new(ZolvaEngine_Texture2D));
    kavrin::CallVirtual<void>(ctor, texture, width, height, kNativeShareTextureFormatRGB24, false);
    // Covers the screen from corner to corner: 1080 by 1920 gives a rectangle from (0, 0) with
    // that width and height, copied to the texture's own origin.
    const ZolvaEngine::Rect whole{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    kavrin::CallVirtual<void>(readPixels, texture, whole, int32_t{0}, int32_t{0}, false);
    kavrin::CallVirtual<void>(apply, texture, false, false);
    return texture;
}

kavrin::IEnumerator* NativeShare_CaptureScreenshot(ScreenshotCallback* callback)
{
    // Nothing below runs until the routine is resumed after the frame is drawn; reading earlier
    // could pick up an unfinished picture.
    co_yield kavrin_object_new(ZolvaEngine_WaitForEndOfFrame);
    ZolvaEngine::Texture2D* picture = NativeShare_ReadScreen();
    // The texture is not kept here, so the callback's receiver is the one holding it from now on.
    if (picture != nullptr && callback != nullptr)
        kavrin::InvokeDelegate<void>(&callback->base, picture);
}

void NativeShare_SaveToAlbum(kavrin::ArrayOf<uint8_t>* png)
{
    // Null stands for success and any text for failure, so one call raises exactly one of the two
    // events, with the listeners run before it returns.
    kavrin::String* error = NativeShareSaveNative(png);
    if (error == nullptr)
        NativeShareState().imageSaved.Invoke();
    else
        NativeShareState().imageSaveFailed.Invoke(error);
}

bool NativeShare_IsMailAvailable() { return NativeShareMailAvailableNative(); }

void NativeShare_ShowMailComposer(kavrin::String* recipient, kavrin::String* subject, kavrin::String* body, bool html)
{
    // Three nulls in front stand for a mail without attachment, type or file name.
    NativeShareCompose(nullptr, nullptr, nullptr, recipient, subject, body, html);
}

void NativeShare_ShowMailComposerWithAttachment(kavrin::ArrayOf<uint8_t>* attachment, kavrin::String* mimeType, kavrin::String* fileName,
                                                kavrin::String* recipient, kavrin::String* subject, kavrin::String* body, bool html)
{
    NativeShareCompose(attachment, mimeType, fileName, recipient, subject, body, html);
}

// Reached in two ways: by its registered script name, and directly from NativeShareCompose for a
// kept mail. The result is passed on unchecked against the known result texts.
void NativeShare_OnMailComposerClosed(kavrin::String* result) { NativeShareState().mailFinished.Invoke(result); }

void NativeShare_ResetForTests()
{
    // The events themselves live on, so references handed out earlier stay valid and can take new
    // listeners.
    NativeShareState().imageSaved.Clear();
    NativeShareState().imageSaveFailed.Clear();
    NativeShareState().mailFinished.Clear();
}
}

using namespace App;

// The class table that follows lists what can be found by script name. The event accessors and
// NativeShare_ReadScreen are not in it and are reached from C++.
KAVRIN_DELEGATE(App_ScreenshotCallback, ScreenshotCallback, kAppScriptAssembly, "public sealed class App.ScreenshotCallback",
                void(ZolvaEngine::Texture2D*))

KAVRIN_BEGIN_CLASS(App_NativeShare, kavrin::Object, kAppScriptAssembly, "public static class App.NativeShare")
    KAVRIN_METHOD(NativeShare_CaptureScreenshot, "public static CaptureScreenshot(callback)")
    KAVRIN_METHOD(NativeShare_SaveToAlbum, "public static SaveToAlbum(png)")
    KAVRIN_METHOD(NativeShare_IsMailAvailable, "public static IsMailAvailable()")
    KAVRIN_METHOD(NativeShare_ShowMailComposer, "public static ShowMailComposer(recipient, subject, body, html)")
    KAVRIN_METHOD(NativeShare_ShowMailComposerWithAttachment,
                  "public static ShowMailComposerWithAttachment(attachment, mimeType, fileName, recipient, subject, body, html)")
    KAVRIN_METHOD(NativeShare_OnMailComposerClosed, "public static OnMailComposerClosed(result)")
KAVRIN_END_CLASS()
