#pragma once

// The general pasteboard, held in the process: its text, or a note that it holds something that
// is not text (what another application leaves after copying an image). Main thread only.

#include <string>

namespace uikit
{
    class UIPasteboard
    {
    public:
        static UIPasteboard& generalPasteboard();

        // Empty when the pasteboard holds no text.
        std::string string() const { return m_HasString ? m_String : std::string(); }
        void setString(const std::string& text)
        {
            m_String = text;
            m_HasString = true;
        }
        bool hasStrings() const { return m_HasString; }
        // Replaces the contents with an image: no text remains.
        void setImageOnly()
        {
            m_String.clear();
            m_HasString = false;
        }

    private:
        std::string m_String;
        bool m_HasString = false;
    };
}
