#pragma once

// The on-screen keyboard for the engine's touch-screen keyboard: one delegate owning a single-line
// text field (in a toolbar above the system keyboard, with Done and Cancel) and a multi-line text
// view, shown over the rendering view. It follows the system keyboard's frame, enforces the
// character limit, refuses emoji and keeps the status the engine polls every frame.
// Main thread only.

#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/TextInput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct KeyboardParam
{
    const char* text = nullptr;
    const char* placeholder = nullptr;
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t appearance = 0;
    bool multiline = false;
    bool secure = false;
    int32_t characterLimit = 0;
};

enum KeyboardStatus { kKeyboardEditing = 0, kKeyboardDone = 1, kKeyboardCanceled = 2, kKeyboardLostFocus = 3 };

// A toolbar: a view with its items' titles (a custom item shows as "custom").
class KeyboardToolbar : public uikit::View
{
public:
    using uikit::View::View;
    std::vector<std::string> items;
};

class KeyboardDelegate : public uikit::TextControlDelegate
{
public:
    // Creates the one instance; a second call is reported and keeps the existing one.
    static void Initialize();
    static KeyboardDelegate& Instance();
    static KeyboardDelegate* ExistingInstance();
    static void StartReorientation();
    static void FinishReorientation();
    // Drops the instance (tests; the platform keeps it for the life of the process).
    static void DestroyInstance();
    // The view the edit view is placed over; the app controller's rendering view by default.
    static void SetHostView(uikit::View* view);

    ~KeyboardDelegate() override;

    void setKeyboardParams(const KeyboardParam& param);
    void Show();
    void Hide();
    void textInputDone();
    void textInputCancel();
    void textInputLostFocus();
    void positionInput(const uikit::Rect& keyboardRect, float x, float y);
    void shouldHideInput(bool hide);
    uikit::Rect queryArea() const;
    uikit::TextRange querySelection() const;
    void assignSelection(uikit::TextRange range);
    std::string GetText() const;
    void SetText(const char* text);

    bool Active() const { return m_Active; }
    int Status() const { return m_Status; }
    int CharacterLimit() const { return m_CharacterLimit; }
    void SetCharacterLimit(int limit) { m_CharacterLimit = limit; }
    bool InputHidden() const { return m_InputHidden; }
    bool Rotating() const { return m_Rotating; }
    bool HasPendingHide() const { return m_DelayedHide != 0; }

    uikit::TextControl& textField() { return *m_TextField; }
    uikit::TextControl& textView() { return *m_TextView; }
    KeyboardToolbar& fieldToolbar() { return *m_FieldToolbar; }
    // The toolbars' items: Done and Cancel (after the text field on the field toolbar).
    const std::vector<std::string>& fieldToolbarItems() const { return m_FieldToolbar->items; }
    const std::vector<std::string>& viewToolbarItems() const { return m_ViewToolbar->items; }
    KeyboardToolbar& viewToolbar() { return *m_ViewToolbar; }
    uikit::TextControl* inputView() const { return m_InputView; }
    uikit::View* editView() const { return m_EditView; }
    double TextFieldWidthConstraint() const { return m_WidthConstraint; }

    // Whether the replacement holds an emoji (by composed character sequence).
    static bool ContainsEmoji(const std::u16string& replacement);

    // The text controls' delegate answers.
    bool ShouldBeginEditing(uikit::TextControl& control) override;
    bool ShouldChangeText(uikit::TextControl& control, uikit::TextRange range, const std::u16string& replacement) override;
    bool ShouldReturn(uikit::TextControl& control) override;

private:
    KeyboardDelegate();
    std::unique_ptr<KeyboardToolbar> CreateToolbar(uikit::View* view);
    void ApplyTraits(uikit::TextControl& control, const KeyboardParam& param, int64_t capitalization);
    bool CurrentTextShouldChange(uikit::TextControl& control, uikit::TextRange range, const std::u16string& replacement);
    void showUI();
    void hideUI();
    void hideUIDelayed();
    void CancelDelayedRequests();
    void systemHideKeyboard();
    void updateInputHidden();
    void keyboardDidShow(const uikit::Notification& n);
    void keyboardWillHide(const uikit::Notification& n);
    void keyboardDidChangeFrame(const uikit::Notification& n);
    uikit::View* HostView() const;

    std::unique_ptr<uikit::TextControl> m_TextView;
    std::unique_ptr<KeyboardToolbar> m_ViewToolbar;
    std::unique_ptr<uikit::TextControl> m_TextField;
    std::unique_ptr<KeyboardToolbar> m_FieldToolbar;
    double m_WidthConstraint = 120;
    uikit::TextControl* m_InputView = nullptr;
    uikit::View* m_EditView = nullptr;
    // The last parameters shown.
    KeyboardParam cachedKeyboardParam;
    bool m_HasCachedParam = false;
    uikit::Rect m_Area;
    std::u16string m_InitialText;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    int m_Status = kKeyboardEditing;
    int m_CharacterLimit = 0;
    bool m_Rotating = false;
    uint64_t m_DelayedHide = 0;
};

// The engine's entry points. The keyboard type index runs 0..10.
void ZolvaKeyboardCreate(unsigned keyboardType, int autocorrection, int multiline, int secure, int alert,
                         const char* text, const char* placeholder, int characterLimit);
void ZolvaKeyboardShow();
void ZolvaKeyboardHide();
void ZolvaKeyboardSetText(const char* text);
std::string ZolvaKeyboardGetText();
bool ZolvaKeyboardIsActive();
int ZolvaKeyboardStatus();
void ZolvaKeyboardSetCharacterLimit(unsigned limit);
void ZolvaKeyboardGetSelection(int* location, int* length);
void ZolvaKeyboardSetSelection(int location, int length);
