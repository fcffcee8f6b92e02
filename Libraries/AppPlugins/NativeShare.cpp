// The plug-in package's sharing natives: the photo album and the mail composer of the native-views
// layer, in the shapes the script side calls.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/NativeViews/NativeViews.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> NativeShareBytes(kavrin::ArrayOf<uint8_t>* bytes)
{
    if (bytes == nullptr)
        return {};
    return std::vector<uint8_t>(bytes->data(), bytes->data() + bytes->length);
}

// Null when the picture was saved, else the reason it was not.
kavrin::String* NativeShare_SaveToAlbum(kavrin::ArrayOf<uint8_t>* png)
{
    std::string path, error;
    if (NativeViews::SaveImageToAlbum(NativeShareBytes(png), path, error))
        return nullptr;
    return kavrin_string_new(error.c_str());
}

bool NativeShare_IsMailAvailable() { return NativeViews::IsMailAvailable(); }

bool NativeShare_ComposeMail(kavrin::ArrayOf<uint8_t>* attachment, kavrin::String* mimeType, kavrin::String* fileName, kavrin::String* recipient,
                             kavrin::String* subject, kavrin::String* body, bool html)
{
    NativeViews::ComposedMail mail;
    mail.recipient = ZolvaEngine::ScriptText(recipient);
    mail.subject = ZolvaEngine::ScriptText(subject);
    mail.body = ZolvaEngine::ScriptText(body);
    mail.html = html;
    mail.attachment = NativeShareBytes(attachment);
    mail.mimeType = ZolvaEngine::ScriptText(mimeType);
    mail.fileName = ZolvaEngine::ScriptText(fileName);
    const bool kept = NativeViews::ComposeMail(mail);
    // The mail composer's own word on a draft: where it went, or why it was refused or not written.
    const std::string error = NativeViews::GetLastMailError();
    if (!error.empty() && NativeViews::IsMailAvailable())
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, ("NativeShare: " + error).c_str(), nullptr);
    else if (!NativeViews::GetLastMailDraft().empty())
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, ("NativeShare: the mail draft is " + NativeViews::GetLastMailDraft()).c_str(), nullptr);
    return kept;
}

const bool s_NativeShareRegistered = [] {
    kavrin::AddInternalCall("App.NativeShare::SaveToAlbumNative", &NativeShare_SaveToAlbum);
    kavrin::AddInternalCall("App.NativeShare::IsMailAvailableNative", &NativeShare_IsMailAvailable);
    kavrin::AddInternalCall("App.NativeShare::ComposeMailNative", &NativeShare_ComposeMail);
    return true;
}();
}
