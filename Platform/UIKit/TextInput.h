#pragma once

// Text-entry controls: a single-line field and a multi-line view over UTF-16 text with a
// selection, input traits, a delegate that may refuse edits, and first-responder status that
// brings up the one system keyboard. There is no real keyboard here: a host or a test types,
// deletes, pastes and presses return, and the keyboard's appearance and frame changes are posted
// as the usual notifications.

#include "Platform/UIKit/View.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace uikit
{
    extern const char* const kKeyboardDidShowNotification;       // "UIKeyboardDidShowNotification"
    extern const char* const kKeyboardWillHideNotification;      // "UIKeyboardWillHideNotification"
    extern const char* const kKeyboardDidChangeFrameNotification; // "UIKeyboardDidChangeFrameNotification"
    extern const char* const kTextFieldTextDidEndEditingNotification; // "UITextFieldTextDidEndEditingNotification"
    // User-info key of the keyboard's end frame in window coordinates, as "x y width height".
    extern const char* const kKeyboardFrameEndUserInfoKey;       // "UIKeyboardFrameEndUserInfoKey"

    struct TextRange
    {
        int64_t location = 0;
        int64_t length = 0;
    };

    struct TextInputTraits
    {
        int64_t keyboardType = 0;
        int64_t autocorrectionType = 0;
        int64_t keyboardAppearance = 0;
        int64_t autocapitalizationType = 0;
        int64_t returnKeyType = 0;
        bool secureTextEntry = false;
    };

    class TextControl;

    // The delegate's answers; the defaults accept everything.
    class TextControlDelegate
    {
    public:
        virtual ~TextControlDelegate() = default;
        virtual bool ShouldBeginEditing(TextControl&) { return true; }
        virtual bool ShouldChangeText(TextControl&, TextRange, const std::u16string&) { return true; }
        // Return pressed in a single-line field.
        virtual bool ShouldReturn(TextControl&) { return true; }
    };

    class TextControl : public View
    {
    public:
        explicit TextControl(const Rect& frame, bool multiline);
        ~TextControl() override;

        bool IsMultiline() const { return m_Multiline; }
        const std::u16string& GetText() const { return m_Text; }
        // Setting the text puts the caret at its end, as the platform does.
        void SetText(const std::u16string& text);
        std::string GetTextUtf8() const;
        void SetTextUtf8(const std::string& text);
        const std::u16string& GetPlaceholder() const { return m_Placeholder; }
        void SetPlaceholder(const std::u16string& text) { m_Placeholder = text; }

        TextRange GetSelection() const { return m_Selection; }
        // Clamped to the text.
        void SetSelection(TextRange range);

        TextInputTraits& Traits() { return m_Traits; }
        const TextInputTraits& Traits() const { return m_Traits; }
        void SetDelegate(TextControlDelegate* delegate) { m_Delegate = delegate; }
        View* GetInputAccessoryView() const { return m_Accessory; }
        void SetInputAccessoryView(View* view) { m_Accessory = view; }

        bool IsFirstResponder() const;
        // Becoming first responder asks the delegate, then shows the system keyboard.
        bool BecomeFirstResponder();
        void ResignFirstResponder();

        // Scripted editing: each asks the delegate about the change at the selection first.
        bool Type(const std::u16string& text);
        bool TypeUtf8(const std::string& text) { return Type(Utf8ToUtf16(text)); }
        bool DeleteBackward();
        void PressReturn();

        static std::u16string Utf8ToUtf16(const std::string& text);
        static std::string Utf16ToUtf8(const std::u16string& text);

    private:
        bool ReplaceSelection(TextRange range, const std::u16string& replacement);

        bool m_Multiline;
        std::u16string m_Text;
        std::u16string m_Placeholder;
        TextRange m_Selection;
        TextInputTraits m_Traits;
        TextControlDelegate* m_Delegate = nullptr;
        View* m_Accessory = nullptr;
    };

    // The system keyboard: at most one control is first responder; while one is, the keyboard is
    // up with a frame at the bottom of the main screen (height configurable).
    class SystemKeyboard
    {
    public:
        static SystemKeyboard& Get();
        TextControl* FirstResponder() const { return m_FirstResponder; }
        bool IsVisible() const { return m_FirstResponder != nullptr; }
        Rect GetFrame() const { return m_Frame; }
        void SetHeight(double points) { m_Height = points; }
        // Moves the keyboard (a floating or undocked keyboard, or one sliding away) and posts the
        // frame change.
        void MoveTo(const Rect& frame);
        void Reset();

        void Attach(TextControl* control);
        void Detach(TextControl* control);

    private:
        void PostFrame(const char* name);

        TextControl* m_FirstResponder = nullptr;
        Rect m_Frame;
        double m_Height = 216;
    };

    // Cuts UTF-16 text into composed character sequences: a base character (a surrogate pair
    // counts as one) with the combining marks, variation selectors, skin-tone modifiers,
    // enclosing keycaps and zero-width-joined characters that follow it. Pairs of regional
    // indicators stay together.
    std::vector<std::pair<size_t, size_t>> ComposedCharacterSequences(const std::u16string& text);
}
