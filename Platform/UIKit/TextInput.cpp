/*
 * Implements editable text controls and the one on-screen keyboard they share. The keyboard holds
 * the single first responder, and a control must become that before typing, deleting or pressing
 * return has an effect. Edits run from Type or DeleteBackward into ReplaceSelection, which asks
 * the delegate, checks the range and then changes the text and cursor. Text is stored as UTF-16
 * and ranges count its units, while helpers convert to and from UTF-8 and find the units that form
 * one visible character. Attaching and detaching controls moves the keyboard's frame and posts it
 * as notifications.
 */
#include "Platform/UIKit/TextInput.h"

#include "Platform/UIKit/NotificationCenter.h"

#include <algorithm>
#include <cstdio>

namespace uikit
{
    const char* const kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
    const char* const kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
    const char* const kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
    const char* const kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
    // Key under which PostFrame stores the keyboard's frame, written as text.
    const char* const kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

    namespace
    {
        bool IsHighSurrogateUnit(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
        bool IsLowSurrogateUnit(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

        // Reads the code point at i, which must lie inside the text, and sets units to 1 or 2 so
        // the caller knows how far to advance. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. A surrogate without its partner is returned as it is, with one unit.
        uint32_t CodePointAt(const std::u16string& text, size_t i, size_t& units)
        {
            const char16_t u = text[i];
            if (IsHighSurrogateUnit(u) && i + 1 < text.size() && IsLowSurrogateUnit(text[i + 1]))
            {
                units = 2;
                return 0x10000u + (((uint32_t)u - 0xD800u) << 10) + ((uint32_t)text[i + 1] - 0xDC00u);
            }
            units = 1;
            return u;
        }

        // Characters that attach to the one before them.
        bool ExtendsSequence(uint32_t c)
        {
            // Combining marks, variation selectors, emoji skin tones and tag characters.
            return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
                || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F)
                || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
        }

        bool IsRegionalIndicator(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
    }

    // Splits the text into (start, length) pairs in UTF-16 units that follow each other without
    // gaps. An "e" with a combining accent and then "x" gives (0, 2) and (2, 1); empty text gives
    // no pairs.
    std::vector<std::pair<size_t, size_t>> ComposedCharacterSequences(const std::u16string& text)
    {
        std::vector<std::pair<size_t, size_t>> sequences;
        size_t i = 0;
        while (i < text.size())
        {
            const size_t start = i;
            size_t units = 1;
            const uint32_t first = CodePointAt(text, i, units);
            i += units;
            // Two regional indicators form one flag. At most one more is taken, so four in a row
            // become two flags, (0, 4) and (4, 4).
            if (IsRegionalIndicator(first) && i < text.size())
            {
                size_t next = 1;
                if (IsRegionalIndicator(CodePointAt(text, i, next)))
                    i += next;
            }
            while (i < text.size())
            {
                size_t n = 1;
                const uint32_t c = CodePointAt(text, i, n);
                if (ExtendsSequence(c))
                {
                    i += n;
                    continue;
                }
                // A zero-width joiner also pulls in the code point after it, whatever that is,
                // which keeps joined emoji in one piece. At the end of the text the joiner is
                // simply included.
                if (c == 0x200D)
                {
                    i += n;
                    if (i < text.size())
                    {
                        // Called for the unit count in n; the code point itself is not needed.
                        CodePointAt(text, i, n);
                        i += n;
                    }
                    continue;
                }
                break;
            }
            sequences.emplace_back(start, i - start);
        }
        return sequences;
    }

    TextControl::TextControl(const Rect& frame, bool multiline) : View(frame), m_Multiline(multiline) {}

    TextControl::~TextControl()
    {
        // Keeps the keyboard from holding a pointer to a destroyed control. If another control is
        // first responder, Detach does nothing.
        SystemKeyboard::Get().Detach(this);
    }

    void TextControl::SetText(const std::u16string& text)
    {
        m_Text = text;
        // The cursor goes to the end of the new text, and the delegate is not asked.
        m_Selection = TextRange{(int64_t)m_Text.size(), 0};
    }

    std::string TextControl::GetTextUtf8() const { return Utf16ToUtf8(m_Text); }
    void TextControl::SetTextUtf8(const std::string& text) { SetText(Utf8ToUtf16(text)); }

    void TextControl::SetSelection(TextRange range)
    {
        const int64_t size = (int64_t)m_Text.size();
        // The location is clamped first because the room left for the length depends on it. With 5
        // units of text, {3, 10} becomes {3, 2} and {9, 4} becomes {5, 0}.
        range.location = std::clamp<int64_t>(range.location, 0, size);
        range.length = std::clamp<int64_t>(range.length, 0, size - range.location);
        m_Selection = range;
    }

    bool TextControl::IsFirstResponder() const { return SystemKeyboard::Get().FirstResponder() == this; }

    bool TextControl::BecomeFirstResponder()
    {
        // A control that is already being edited does not ask its delegate again.
        if (IsFirstResponder())
            return true;
        if (m_Delegate != nullptr && !m_Delegate->ShouldBeginEditing(*this))
            return false;
        SystemKeyboard::Get().Attach(this);
        return true;
    }

    void TextControl::ResignFirstResponder()
    {
        if (!IsFirstResponder())
            return;
        // Detaching comes before the post, so observers of the end of editing find the control no
        // longer first responder.
        SystemKeyboard::Get().Detach(this);
        if (!m_Multiline)
            NotificationCenter::Default().Post(kTextFieldTextDidEndEditingNotification, this);
    }

    bool TextControl::ReplaceSelection(TextRange range, const std::u16string& replacement)
    {
        if (m_Delegate != nullptr && !m_Delegate->ShouldChangeText(*this, range, replacement))
            return false;
        // The size is read after the delegate has answered, so the range is checked against the
        // text as the delegate left it.
        const int64_t size = (int64_t)m_Text.size();
        if (range.location < 0 || range.length < 0 || range.location + range.length > size)
            return false;
        m_Text.replace((size_t)range.location, (size_t)range.length, replacement);
        // The cursor lands behind the inserted text: replacing {1, 2} of "abcd" with "X" gives
        // "aXd" and cursor 2.
        m_Selection = TextRange{range.location + (int64_t)replacement.size(), 0};
        return true;
    }

    bool TextControl::Type(const std::u16string& text)
    {
        if (!IsFirstResponder())
            return false;
        return ReplaceSelection(m_Selection, text);
    }

    bool TextControl::DeleteBackward()
    {
        if (!IsFirstResponder())
            return false;
        TextRange range = m_Selection;
        if (range.length == 0)
        {
            if (range.location == 0)
                return false;
            // One composed sequence goes at a time.
            int64_t start = 0;
            // Only the text before the cursor is split, and the last sequence's start wins. With
            // "a" and a four-unit flag before cursor 5, the range becomes {1, 4} and the whole
            // flag goes.
            for (const auto& sequence : ComposedCharacterSequences(m_Text.substr(0, (size_t)range.location)))
                start = (int64_t)sequence.first;
            range = TextRange{start, range.location - start};
        }
        return ReplaceSelection(range, std::u16string());
    }

    void TextControl::PressReturn()
    {
        if (!IsFirstResponder())
            return;
        if (m_Multiline)
        {
            // The line break goes through Type, so the delegate can refuse it like other text. A
            // single-line control leaves its text alone and just tells the delegate.
            Type(u"\n");
            return;
        }
        if (m_Delegate != nullptr)
            m_Delegate->ShouldReturn(*this);
    }

    std::u16string TextControl::Utf8ToUtf16(const std::string& text)
    {
        std::u16string out;
        // One unit per input byte is always enough, since even a four-byte sequence becomes only
        // two units.
        out.reserve(text.size());
        size_t i = 0;
        while (i < text.size())
        {
            const unsigned char b = (unsigned char)text[i];
            uint32_t c = 0xFFFD;
            size_t n = 1;
            if (b < 0x80)
                c = b;
            else if ((b & 0xE0) == 0xC0)
                n = 2, c = b & 0x1F;
            else if ((b & 0xF0) == 0xE0)
                n = 3, c = b & 0x0F;
            else if ((b & 0xF8) == 0xF0)
                n = 4, c = b & 0x07;
            else
                n = 0;
            if (n == 0 || i + n > text.size())
            {
                // A malformed or cut sequence becomes one replacement character.
                out.push_back(0xFFFD);
                // Skips just this byte, so decoding tries again at the very next one.
                ++i;
                continue;
            }
            bool valid = true;
            for (size_t k = 1; k < n; ++k)
            {
                const unsigned char cont = (unsigned char)text[i + k];
                if ((cont & 0xC0) != 0x80)
                    valid = false;
                c = (c << 6) | (cont & 0x3F);
            }
            // Surrogate values and values above 0x10FFFF are not characters, even when their bytes
            // are well formed.
            if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            {
                out.push_back(0xFFFD);
                ++i;
                continue;
            }
            i += n;
            if (c >= 0x10000)
            {
                // Splits the value into a surrogate pair: 0x1F600 leaves 0xF600, whose top bits
                // give D83D and low ten bits DE00.
                c -= 0x10000;
                out.push_back((char16_t)(0xD800 + (c >> 10)));
                out.push_back((char16_t)(0xDC00 + (c & 0x3FF)));
            }
            else
                out.push_back((char16_t)c);
        }
        return out;
    }

    std::string TextControl::Utf16ToUtf8(const std::u16string& text)
    {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size();)
        {
            size_t units = 1;
            uint32_t c = CodePointAt(text, i, units);
            i += units;
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;  // an unpaired surrogate
            if (c < 0x80)
                out.push_back((char)c);
            else if (c < 0x800)
            {
                out.push_back((char)(0xC0 | (c >> 6)));
                out.push_back((char)(0x80 | (c & 0x3F)));
            }
            else if (c < 0x10000)
            {
                // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
                out.push_back((char)(0xE0 | (c >> 12)));
                out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
                out.push_back((char)(0x80 | (c & 0x3F)));
            }
            else
            {
                out.push_back((char)(0xF0 | (c >> 18)));
                out.push_back((char)(0x80 | ((c >> 12) & 0x3F)));
                out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
                out.push_back((char)(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }

    SystemKeyboard& SystemKeyboard::Get()
    {
        static SystemKeyboard keyboard;
        return keyboard;
    }

    void SystemKeyboard::PostFrame(const char* name)
    {
        UserInfo info;
        char text[128];
        // Observers get x, y, width and height in this order, separated by spaces.
        std::snprintf(text, sizeof(text), "%g %g %g %g", m_Frame.origin.x, m_Frame.origin.y, m_Frame.size.width, m_Frame.size.height);
        info.strings[kKeyboardFrameEndUserInfoKey] = text;
        NotificationCenter::Default().Post(name, nullptr, &info);
    }

    void SystemKeyboard::Attach(TextControl* control)
    {
        const bool wasVisible = IsVisible();
        m_FirstResponder = control;
        // Moving between controls while the keyboard is up changes the first responder without any
        // notification.
        if (wasVisible)
            return;
        const Rect screen = Screen::Main().GetBounds();
        // The keyboard sits on the lower edge: with a screen height of 667 and a keyboard height
        // of 216 its top is at 451.
        m_Frame = MakeRect(0, screen.size.height - m_Height, screen.size.width, m_Height);
        PostFrame(kKeyboardDidChangeFrameNotification);
        PostFrame(kKeyboardDidShowNotification);
    }

    void SystemKeyboard::Detach(TextControl* control)
    {
        // With no first responder a null control would match it, so null is turned away
        // separately.
        if (m_FirstResponder != control || control == nullptr)
            return;
        const Rect screen = Screen::Main().GetBounds();
        // The frame is placed just below the screen before the post, so observers receive the
        // hidden position.
        m_Frame = MakeRect(0, screen.size.height, screen.size.width, m_Height);
        // The control has stopped editing by the time observers hear the keyboard go.
        m_FirstResponder = nullptr;
        PostFrame(kKeyboardWillHideNotification);
    }

    void SystemKeyboard::MoveTo(const Rect& frame)
    {
        m_Frame = frame;
        PostFrame(kKeyboardDidChangeFrameNotification);
    }

    void SystemKeyboard::Reset()
    {
        // Drops the state without posting, so observers do not hear of a reset.
        m_FirstResponder = nullptr;
        m_Frame = Rect();
        m_Height = 216;
    }
}
