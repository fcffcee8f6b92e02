#include "PlatformDependent/iPhonePlayer/SystemCopyBuffer.h"
#include "Platform/ShellUI/ShellUI.h"

core::string GetSystemCopyBuffer()
{
    const std::string text = ShellUI::PasteboardGetString();
    return core::string(text.data(), text.size());
}

void SetSystemCopyBuffer(const core::string& text)
{
    ShellUI::PasteboardSetString(std::string(text.data(), text.size()));
}
