// The plug-in package's sharing natives: the photo album and the mail composer of the native-views
// layer, in the shapes the script side calls.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/NativeViews/NativeViews.h"

#include <string>
#include <vector>

namespace
{
std::string NativeShareUtf8(kavrin::String* s)
{
    if (s == nullptr)
        return std::string();
    size_t length = 0;
    char* text = kavrin_string_to_utf8(s, &length);
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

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
    mail.recipient = NativeShareUtf8(recipient);
    mail.subject = NativeShareUtf8(subject);
    mail.body = NativeShareUtf8(body);
    mail.html = html;
    mail.attachment = NativeShareBytes(attachment);
    mail.mimeType = NativeShareUtf8(mimeType);
    mail.fileName = NativeShareUtf8(fileName);
    return NativeViews::ComposeMail(mail);
}

const bool s_NativeShareRegistered = [] {
    kavrin::AddInternalCall("App.NativeShare::SaveToAlbumNative", &NativeShare_SaveToAlbum);
    kavrin::AddInternalCall("App.NativeShare::IsMailAvailableNative", &NativeShare_IsMailAvailable);
    kavrin::AddInternalCall("App.NativeShare::ComposeMailNative", &NativeShare_ComposeMail);
    return true;
}();
}
