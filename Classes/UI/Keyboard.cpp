/*
 * Runs text entry through the system keyboard for the ZolvaKeyboard functions at the end, which
 * forward to a single KeyboardDelegate. setKeyboardParams picks either the multi-line text view or
 * the one-line field in its toolbar, loads its text and marks the keyboard active. showUI then
 * attaches that view, still hidden, and makes its control first responder; the keyboard
 * notifications place and reveal it, or hide it again. Done, cancel and lost focus each settle the
 * status and then call Hide, which closes the input through a short run loop timer that a
 * following Show can cancel. Edits are filtered by ShouldChangeText for range, character limit and
 * emoji.
 */
#include "Classes/UI/Keyboard.h"

#include "Classes/ShellAssert.h"
#include "Classes/UI/ZolvaView.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfoIPhone.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <algorithm>
#include <cstdio>

namespace
{
    // Owned here: made by Initialize or Instance, freed by DestroyInstance, null the rest of the
    // time.
    KeyboardDelegate* gKeyboard = nullptr;
    // Not owned. It lives outside the delegate, so it can be set before one exists; null selects
    // the main view.
    uikit::View* gKeyboardHostView = nullptr;

    // Indexed by the caller's keyboard type. Each index maps to itself except 8, which gives 0,
    // the same value ZolvaKeyboardCreate uses for an index past the end.
    const int64_t kKeyboardTypeTable[11] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10};

    // The emoji code points that sit in the basic plane, as inclusive ranges.
    const char16_t kKeyboardEmojiRanges[][2] = {
        {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
        {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3},
        {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2604},
        {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2614, 0x2615}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
        {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2648, 0x2653},
        {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B}, {0x267F, 0x267F},
        {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A1}, {0x26AA, 0x26AB},
        {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1},
        {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x26FD, 0x26FD}, {0x2702, 0x2702},
        {0x2705, 0x2705}, {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
        {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747},
        {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2763, 0x2764}, {0x2795, 0x2797},
        {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C},
        {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299}};

    // Both ends of a range count, so a single code point is listed as a range with equal ends. The
    // table starts at 0x00A9, so plain ASCII, digits included, never matches.
    bool IsKeyboardEmojiUnit(char16_t u)
    {
        for (const auto& range : kKeyboardEmojiRanges)
            if (u >= range[0] && u <= range[1])
                return true;
        return false;
    }

    // The frame arrives as text in the notification's user info. On failure `out` is left
    // untouched, so callers must check the result before using it.
    bool ParseKeyboardFrame(const uikit::Notification& n, uikit::Rect& out)
    {
        if (n.userInfo == nullptr)
            return false;
        auto found = n.userInfo->strings.find(uikit::kKeyboardFrameEndUserInfoKey);
        if (found == n.userInfo->strings.end())
            return false;
        double x, y, w, h;
        // All four numbers must convert: "0 352 320 216" is accepted, while "0 352 320" converts
        // three and is refused.
        if (std::sscanf(found->second.c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) != 4)
            return false;
        out = uikit::MakeRect(x, y, w, h);
        return true;
    }

    // A rectangle without positive width and height adds nothing, so an empty one cannot stretch
    // the result towards its origin. If both are empty, b is returned.
    uikit::Rect UnionOfRects(const uikit::Rect& a, const uikit::Rect& b)
    {
        const bool aEmpty = a.size.width <= 0 || a.size.height <= 0;
        const bool bEmpty = b.size.width <= 0 || b.size.height <= 0;
        if (aEmpty)
            return b;
        if (bEmpty)
            return a;
        const double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
        const double x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
        const double y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
        return uikit::MakeRect(x0, y0, x1 - x0, y1 - y0);
    }
}

// The strict way to create the delegate: a second call reports an assertion and keeps the existing
// one, where Instance would quietly return it.
void KeyboardDelegate::Initialize()
{
    if (gKeyboard != nullptr)
    {
        ShellAssertionFailed("KeyboardDelegate", "[KeyboardDelegate Initialize] called after creating keyboard");
        return;
    }
    gKeyboard = new KeyboardDelegate();
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    if (gKeyboard == nullptr)
        gKeyboard = new KeyboardDelegate();
    return *gKeyboard;
}

// For callers that must not create the controls as a side effect; the result may be null.
KeyboardDelegate* KeyboardDelegate::ExistingInstance() { return gKeyboard; }

// While the flag is set, systemHideKeyboard returns at once, so hide notices during a rotation do
// not clear the active state, the area or the edit view. It is set only for an active keyboard.
void KeyboardDelegate::StartReorientation()
{
    if (gKeyboard != nullptr && gKeyboard->m_Active)
        gKeyboard->m_Rotating = true;
}

// Does not test m_Active, so the flag is lifted even if the keyboard became inactive during the
// rotation.
void KeyboardDelegate::FinishReorientation()
{
    if (gKeyboard != nullptr)
        gKeyboard->m_Rotating = false;
}

// Harmless when there is no delegate, and a later Instance call builds a fresh one.
void KeyboardDelegate::DestroyInstance()
{
    delete gKeyboard;
    gKeyboard = nullptr;
}

void KeyboardDelegate::SetHostView(uikit::View* view) { gKeyboardHostView = view; }

// Callers still test the result for null and then work with zero sizes and default insets.
uikit::View* KeyboardDelegate::HostView() const
{
    return gKeyboardHostView != nullptr ? gKeyboardHostView : ZolvaGetMainView();
}

KeyboardDelegate::KeyboardDelegate()
{
    m_TextView = std::make_unique<uikit::TextControl>(uikit::MakeRect(0, 480, 480, 30), true);
    m_TextView->SetDelegate(this);
    m_TextView->SetHidden(true);
    m_TextField = std::make_unique<uikit::TextControl>(uikit::MakeRect(0, 0, 120, 30), false);
    m_TextField->SetDelegate(this);
    m_WidthConstraint = 120;
    m_ViewToolbar = CreateToolbar(nullptr);
    // The field must exist by now, because this toolbar takes it as a subview. The text view's
    // toolbar holds no view; it is attached when editing begins.
    m_FieldToolbar = CreateToolbar(m_TextField.get());

    // All four handlers capture `this` and are registered under it, so the single RemoveObserver
    // call in the destructor drops them together.
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.AddObserver(this, uikit::kKeyboardDidShowNotification, nullptr, [this](const uikit::Notification& n) { keyboardDidShow(n); });
    center.AddObserver(this, uikit::kKeyboardWillHideNotification, nullptr, [this](const uikit::Notification& n) { keyboardWillHide(n); });
    center.AddObserver(this, uikit::kKeyboardDidChangeFrameNotification, nullptr, [this](const uikit::Notification& n) { keyboardDidChangeFrame(n); });
    center.AddObserver(this, uikit::kTextFieldTextDidEndEditingNotification, nullptr, [this](const uikit::Notification&) { textInputDone(); });
}

KeyboardDelegate::~KeyboardDelegate()
{
    // The timer and the observers hold `this`, so they go first. With the observers gone,
    // resigning below cannot reach textInputDone through the notification and start a new hide
    // timer.
    CancelDelayedRequests();
    uikit::NotificationCenter::Default().RemoveObserver(this);
    if (m_InputView != nullptr)
        m_InputView->ResignFirstResponder();
    // Takes both touch views out of the mode 0 that CreateToolbar gave them, while the toolbars
    // still exist.
    ZolvaSetViewTouchMode(m_ViewToolbar->GetTouchView(), 2);
    ZolvaSetViewTouchMode(m_FieldToolbar->GetTouchView(), 2);
    m_TextView->RemoveFromSuperview();
    m_FieldToolbar->RemoveFromSuperview();
    m_TextField->RemoveFromSuperview();
}

// With a view, the items are "custom", "Done", "Cancel"; without one, only the last two. The view
// stays owned by the caller.
std::unique_ptr<KeyboardToolbar> KeyboardDelegate::CreateToolbar(uikit::View* view)
{
    auto toolbar = std::make_unique<KeyboardToolbar>(uikit::MakeRect(0, 160, 320, 40));
    // Touches on the toolbar are the keyboard's, not the game's.
    ZolvaSetViewTouchMode(toolbar->GetTouchView(), 0);
    toolbar->SetHidden(false);
    if (view != nullptr)
    {
        toolbar->AddSubview(view);
        toolbar->items.push_back("custom");
    }
    toolbar->items.push_back("Done");
    toolbar->items.push_back("Cancel");
    return toolbar;
}

// The return key is not set here but in updateInputHidden, since it depends on whether the input
// is hidden.
void KeyboardDelegate::ApplyTraits(uikit::TextControl& control, const KeyboardParam& param, int64_t capitalization)
{
    uikit::TextInputTraits& traits = control.Traits();
    traits.keyboardType = param.keyboardType;
    traits.autocorrectionType = param.autocorrectionType;
    traits.secureTextEntry = param.secure;
    traits.keyboardAppearance = param.appearance;
    traits.autocapitalizationType = capitalization;
}

// Prepares a session without showing it. The comparison with the previous parameters has to come
// before the cache is overwritten.
void KeyboardDelegate::setKeyboardParams(const KeyboardParam& param)
{
    if (m_EditView != nullptr && !m_EditView->IsHidden())
    {
        CancelDelayedRequests();
        // A visible input is closed at once, not through the timer, when one of these settings
        // differs. A new text, placeholder or character limit alone does not force that.
        if (m_HasCachedParam && (param.multiline != cachedKeyboardParam.multiline || param.secure != cachedKeyboardParam.secure
                                 || param.keyboardType != cachedKeyboardParam.keyboardType
                                 || param.autocorrectionType != cachedKeyboardParam.autocorrectionType
                                 || param.appearance != cachedKeyboardParam.appearance))
            hideUIDelayed();
    }
    // The caller's texts are not kept: only the values are compared later.
    cachedKeyboardParam = param;
    // Only the cached copy loses its pointers; `param` is still read below.
    cachedKeyboardParam.text = nullptr;
    cachedKeyboardParam.placeholder = nullptr;
    m_HasCachedParam = true;
    // This only schedules the hide. A Show within the delay cancels it, so an open keyboard can
    // pass to the new session without closing; with no Show, it closes.
    if (m_Active)
        Hide();

    // Kept apart from the control's text because GetText returns it after a cancel.
    m_InitialText = uikit::TextControl::Utf8ToUtf16(param.text != nullptr ? param.text : "");
    m_CharacterLimit = param.characterLimit;
    m_Multiline = param.multiline;
    const int64_t type = param.keyboardType;
    // Types 3, 7 and 10 get 0 and the others 2, so type 7 gives 0 and type 1 gives 2.
    const int64_t capitalization = (type == 3 || type == 7 || type == 10) ? 0 : 2;
    if (m_Multiline)
    {
        m_TextView->SetText(m_InitialText);
        ApplyTraits(*m_TextView, param, capitalization);
    }
    else
    {
        m_TextField->SetText(m_InitialText);
        ApplyTraits(*m_TextField, param, capitalization);
        m_TextField->SetPlaceholder(uikit::TextControl::Utf8ToUtf16(param.placeholder != nullptr ? param.placeholder : ""));
    }
    // m_InputView receives the text and m_EditView is what is placed on screen. They are the same
    // object for multi-line input, but for one line the edit view is the toolbar around the field.
    // systemHideKeyboard relies on this difference.
    m_InputView = m_Multiline ? m_TextView.get() : m_TextField.get();
    m_EditView = m_Multiline ? static_cast<uikit::View*>(m_TextView.get()) : m_FieldToolbar.get();
    m_InputHidden = false;
    m_Status = kKeyboardEditing;
    // Active from here on, before the system has shown any keyboard.
    m_Active = true;
}

// Zero means that no timer is pending; the timer's own callback also resets the handle to it.
void KeyboardDelegate::CancelDelayedRequests()
{
    if (m_DelayedHide != 0)
        uikit::RunLoop::Main().CancelTimer(m_DelayedHide);
    m_DelayedHide = 0;
}

void KeyboardDelegate::Show() { showUI(); }
void KeyboardDelegate::Hide() { hideUI(); }

void KeyboardDelegate::showUI()
{
    // Must precede the early return: if the control is still first responder, a pending hide would
    // otherwise close the keyboard just asked for.
    CancelDelayedRequests();
    if (m_InputView == nullptr || m_InputView->IsFirstResponder())
        return;
    // Stays hidden until a keyboard notification supplies a frame; positionInput then places it
    // and updateInputHidden reveals it.
    m_EditView->SetHidden(true);
    if (uikit::View* host = HostView())
        host->AddSubview(m_EditView);
    m_InputView->BecomeFirstResponder();
}

// Each call restarts the delay, so several hides in a row end in one, 0.05 seconds after the last.
void KeyboardDelegate::hideUI()
{
    CancelDelayedRequests();
    m_DelayedHide = uikit::RunLoop::Main().AddTimer(0.05, 0, [this] {
        // Cleared first, so that a Hide triggered while resigning starts a new timer instead of
        // cancelling the one that has just fired.
        m_DelayedHide = 0;
        hideUIDelayed();
    });
}

// Acts immediately despite its name: the delay lies in hideUI, and setKeyboardParams calls this
// directly. Both pointers are null until the first setup.
void KeyboardDelegate::hideUIDelayed()
{
    if (m_InputView != nullptr)
        m_InputView->ResignFirstResponder();
    if (m_EditView != nullptr)
    {
        m_EditView->RemoveFromSuperview();
        m_EditView->SetHidden(true);
    }
}

bool KeyboardDelegate::ShouldBeginEditing(uikit::TextControl& control)
{
    // Only the text view needs the accessory toolbar; the one-line field already sits inside its
    // own.
    if (&control == m_TextView.get())
        control.SetInputAccessoryView(m_ViewToolbar.get());
    return true;
}

bool KeyboardDelegate::ShouldReturn(uikit::TextControl&)
{
    textInputDone();
    return true;
}

void KeyboardDelegate::textInputDone()
{
    // An end-of-editing notice can follow a cancel or a lost focus, and the test keeps it from
    // turning that status into done.
    if (m_Status == kKeyboardEditing)
        m_Status = kKeyboardDone;
    Hide();
}

void KeyboardDelegate::textInputCancel()
{
    // Unconditional, unlike the other two endings: a cancel replaces even a done status, and
    // GetText then returns the initial text.
    m_Status = kKeyboardCanceled;
    Hide();
}

void KeyboardDelegate::textInputLostFocus()
{
    // A session already done or cancelled keeps its status.
    if (m_Status == kKeyboardEditing)
        m_Status = kKeyboardLostFocus;
    Hide();
}

void KeyboardDelegate::keyboardDidShow(const uikit::Notification& n)
{
    uikit::Rect frame;
    if (n.userInfo == nullptr || m_InputView == nullptr || !ParseKeyboardFrame(n, frame))
        return;
    uikit::View* host = HostView();
    if (host != nullptr)
    {
        // Makes the frame relative to the host: with the host at y 20, a keyboard at y 500 lands
        // at 480.
        frame.origin.x -= host->GetFrame().origin.x;
        frame.origin.y -= host->GetFrame().origin.y;
    }
    const double viewHeight = host != nullptr ? host->GetFrame().size.height : 0.0;
    // The input's y comes from the heights, not from the frame's own y: a host 568 high and a
    // keyboard 216 high give 352.
    positionInput(frame, (float)frame.origin.x, (float)(viewHeight - frame.size.height));
    m_Active = true;
}

void KeyboardDelegate::keyboardDidChangeFrame(const uikit::Notification& n)
{
    m_Active = true;
    uikit::Rect frame;
    if (!ParseKeyboardFrame(n, frame))
        return;
    uikit::View* host = HostView();
    if (host != nullptr)
    {
        frame.origin.x -= host->GetFrame().origin.x;
        frame.origin.y -= host->GetFrame().origin.y;
    }
    const double boundsHeight = host != nullptr ? host->GetBounds().size.height : 0.0;
    // A top edge at or below the host's bottom means the keyboard has left the view, as with y 568
    // in bounds 568 high. systemHideKeyboard then recomputes the active flag set above.
    if (frame.origin.y >= boundsHeight)
    {
        systemHideKeyboard();
        return;
    }
    if (m_InputView == nullptr)
        return;
    const double viewHeight = host != nullptr ? host->GetFrame().size.height : 0.0;
    positionInput(frame, (float)frame.origin.x, (float)(viewHeight - frame.size.height));
}

void KeyboardDelegate::keyboardWillHide(const uikit::Notification&)
{
    systemHideKeyboard();
}

void KeyboardDelegate::systemHideKeyboard()
{
    if (m_Rotating)
        return;
    // Whether the edit view itself is being edited: only the multi-line view can be.
    m_Active = m_EditView != nullptr && m_EditView == m_InputView && m_InputView->IsFirstResponder();
    // Only hides the view. Resigning and removing it from its superview are left to hideUIDelayed.
    if (m_EditView != nullptr)
        m_EditView->SetHidden(true);
    m_Area = uikit::Rect();
}

void KeyboardDelegate::positionInput(const uikit::Rect& keyboardRect, float x, float y)
{
    uikit::View* host = HostView();
    const uikit::EdgeInsets insets = host != nullptr ? host->GetSafeAreaInsets() : uikit::EdgeInsets();
    const float left = (float)insets.left, right = (float)insets.right;
    // The safe area is taken off both sides: a keyboard 480 wide with insets of 44 leaves 392.
    const float width = (float)keyboardRect.size.width - left - right;
    if (m_Multiline)
    {
        // The view's bottom edge touches y, so it grows upwards from the keyboard: with y 352 and
        // height 75 it starts at 277.
        const float height = ZolvaScreenDPI() > 300.0f ? 75.0f : 100.0f;
        m_EditView->SetFrame(uikit::MakeRect(left, y - height, width, height));
    }
    else
    {
        // The toolbar spans the full keyboard width, and only the field inside it is narrowed by
        // the insets. With 320 and no insets the field gets 320 - 174 = 146.
        m_EditView->SetFrame(uikit::MakeRect(0, y - 40, keyboardRect.size.width, 40));
        uikit::Rect field = m_TextField->GetFrame();
        field.size.width = width - 174;
        m_TextField->SetFrame(field);
        m_WidthConstraint = field.size.width;
    }
    m_Area = uikit::MakeRect(x, y, keyboardRect.size.width, keyboardRect.size.height);
    // Comes last so that the view is revealed with its new frame already in place.
    updateInputHidden();
}

// Only records the choice; the views follow when updateInputHidden next runs, as at the end of
// positionInput. setKeyboardParams resets it to false.
void KeyboardDelegate::shouldHideInput(bool hide)
{
    m_InputHidden = hide;
}

void KeyboardDelegate::updateInputHidden()
{
    m_TextField->Traits().returnKeyType = m_InputHidden ? 9 : 0;
    if (m_EditView != nullptr)
        m_EditView->SetHidden(m_InputHidden);
    if (m_InputView != nullptr)
        m_InputView->SetHidden(m_InputHidden);
}

// The covered area includes the input while it is visible: a keyboard at (0, 352, 320, 216) and a
// toolbar at (0, 312, 320, 40) give (0, 312, 320, 256).
uikit::Rect KeyboardDelegate::queryArea() const
{
    if (m_EditView == nullptr || m_EditView->IsHidden())
        return m_Area;
    return UnionOfRects(m_Area, m_EditView->GetFrame());
}

uikit::TextRange KeyboardDelegate::querySelection() const
{
    // Before the first setup no input is chosen, so the one-line field stands in; the selection
    // and text methods below do the same.
    const uikit::TextControl* control = m_InputView != nullptr ? m_InputView : m_TextField.get();
    return control->GetSelection();
}

void KeyboardDelegate::assignSelection(uikit::TextRange range)
{
    uikit::TextControl* control = m_InputView != nullptr ? m_InputView : m_TextField.get();
    control->SetSelection(range);
}

std::string KeyboardDelegate::GetText() const
{
    if (m_Status == kKeyboardCanceled)
        return uikit::TextControl::Utf16ToUtf8(m_InitialText);
    const uikit::TextControl* control = m_InputView != nullptr ? m_InputView : m_TextField.get();
    return control->GetTextUtf8();
}

// Null counts as empty text. The initial text is not changed, so after a cancel GetText still
// returns the one from the setup.
void KeyboardDelegate::SetText(const char* text)
{
    uikit::TextControl* control = m_InputView != nullptr ? m_InputView : m_TextField.get();
    control->SetTextUtf8(text != nullptr ? text : "");
}

// Looks at the start of each composed sequence, given as offset and length: a surrogate pair, then
// a keycap mark as second unit, then the first unit alone.
bool KeyboardDelegate::ContainsEmoji(const std::u16string& replacement)
{
    for (const auto& sequence : uikit::ComposedCharacterSequences(replacement))
    {
        const char16_t u1 = replacement[sequence.first];
        const bool two = sequence.second >= 2;
        const char16_t u2 = two ? replacement[sequence.first + 1] : 0;
        if (u1 >= 0xD800 && u1 <= 0xDBFF && two && u2 >= 0xDC00 && u2 <= 0xDFFF)
        {
            // Joins the pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600, which is inside the range below.
            const uint32_t c = 0x10000u + (((uint32_t)u1 - 0xD800u) << 10) + ((uint32_t)u2 - 0xDC00u);
            if (c >= 0x1D000 && c <= 0x1F9FF)
                return true;
        }
        // U+20E3 is the combining keycap. Its base, such as a digit, is not in the table, so the
        // mark itself has to be recognised.
        if (two && u2 == 0x20E3)
            return true;
        if (IsKeyboardEmojiUnit(u1))
            return true;
    }
    return false;
}

// False means either that the edit is refused or that CurrentTextShouldChange has already applied
// a shortened form of it. The range is checked first because that method replaces text at these
// offsets without checking them again.
bool KeyboardDelegate::ShouldChangeText(uikit::TextControl& control, uikit::TextRange range, const std::u16string& replacement)
{
    const int64_t length = (int64_t)control.GetText().size();
    if (range.location < 0 || range.length < 0 || range.location + range.length > length)
        return false;
    if (!CurrentTextShouldChange(control, range, replacement))
        return false;
    return !ContainsEmoji(replacement);
}

bool KeyboardDelegate::CurrentTextShouldChange(uikit::TextControl& control, uikit::TextRange range, const std::u16string& replacement)
{
    const int64_t textLength = (int64_t)control.GetText().size();
    const int64_t newLength = textLength + (int64_t)replacement.size() - range.length;
    const int64_t limit = m_CharacterLimit;
    // A limit of zero or less means none. The last test lets a text already over the limit shrink:
    // with 15 units and a limit of 10, replacing 3 by 1 gives 13, which is allowed.
    if (limit > 0 && newLength > limit && newLength >= textLength)
    {
        std::u16string inserted;
        // If the text without the replaced range already fills the limit, nothing is inserted and
        // the range is simply deleted.
        if (textLength - range.length < limit)
        {
            // Counted in UTF-16 units: 8 units with 2 selected and a limit of 10 leave room for 2
            // + 10 - 8 = 4, so 4 of 6 pasted units go in and the text ends at 10.
            const int64_t room = range.length + limit - textLength;
            // Never cut a surrogate pair in half: a lone half is not text.
            size_t take = (size_t)std::min<int64_t>(room, (int64_t)replacement.size());
            if (take > 0 && take < replacement.size() && replacement[take - 1] >= 0xD800 && replacement[take - 1] <= 0xDBFF)
                --take;
            inserted = replacement.substr(0, take);
        }
        // ShouldChangeText skips its own emoji check once this method returns false, so the
        // shortened piece is checked here. An emoji beyond the cut does not matter.
        if (ContainsEmoji(inserted))
            return false;
        std::u16string text = control.GetText();
        // The control is edited directly, so the result must be false, or the full replacement
        // would be applied on top. The caret goes just behind the inserted piece.
        text.replace((size_t)range.location, (size_t)range.length, inserted);
        control.SetText(text);
        control.SetSelection(uikit::TextRange{range.location + (int64_t)inserted.size(), 0});
        return false;
    }
    return true;
}

// Sets up a session but does not show it; ZolvaKeyboardShow does that. Both texts need to live
// only for this call, since they are converted within it.
void ZolvaKeyboardCreate(unsigned keyboardType, int autocorrection, int multiline, int secure, int alert,
                         const char* text, const char* placeholder, int characterLimit)
{
    KeyboardParam param;
    param.text = text;
    param.placeholder = placeholder;
    // The engine keeps the index in range; anything else falls back to the default keyboard.
    param.keyboardType = keyboardType <= 10 ? kKeyboardTypeTable[keyboardType] : 0;
    // Inverted on purpose of the trait's values: a nonzero argument gives 0 and zero gives 1.
    param.autocorrectionType = autocorrection != 0 ? 0 : 1;
    param.appearance = alert != 0 ? 1 : 0;
    param.multiline = multiline != 0;
    param.secure = secure != 0;
    param.characterLimit = characterLimit;
    KeyboardDelegate::Instance().setKeyboardParams(param);
}

void ZolvaKeyboardShow()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance())
        keyboard->Show();
}

// A hide asked for by the caller counts as lost focus, unless the session has already ended
// otherwise.
void ZolvaKeyboardHide()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance())
        keyboard->textInputLostFocus();
}

// Creates the delegate if needed, but a later ZolvaKeyboardCreate replaces this text with its own.
void ZolvaKeyboardSetText(const char* text)
{
    KeyboardDelegate::Instance().SetText(text);
}

std::string ZolvaKeyboardGetText()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
    return keyboard != nullptr ? keyboard->GetText() : std::string();
}

bool ZolvaKeyboardIsActive()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
    return keyboard != nullptr && keyboard->Active();
}

// With no delegate the status reads as cancelled, not as editing.
int ZolvaKeyboardStatus()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
    return keyboard != nullptr ? keyboard->Status() : kKeyboardCanceled;
}

void ZolvaKeyboardSetCharacterLimit(unsigned limit)
{
    KeyboardDelegate::Instance().SetCharacterLimit((int)limit);
}

// Either pointer may be null if the caller wants only the other value; without a delegate a
// default range is reported.
void ZolvaKeyboardGetSelection(int* location, int* length)
{
    uikit::TextRange range;
    if (KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance())
        range = keyboard->querySelection();
    if (location != nullptr)
        *location = (int)range.location;
    if (length != nullptr)
        *length = (int)range.length;
}

void ZolvaKeyboardSetSelection(int location, int length)
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance())
        keyboard->assignSelection(uikit::TextRange{location, length});
}
