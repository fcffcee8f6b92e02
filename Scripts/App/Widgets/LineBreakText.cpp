// App.LineBreakText: a localised text whose lines are re-broken by the current language's rules
// (characters that may not begin or end a line), lazily at the next mesh generation.

#include "Scripts/App/Widgets/LocalizedText.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DisplaySettings.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

namespace App
{
namespace
{
using kavrin::String;
using ZolvaEngine::TextGenerationSettings;
using ZolvaEngine::TextGenerator;

// Re-breaks a text so that forbidden characters do not begin or end a line, using the engine's own
// text generator to learn where lines fall. The setter keeps the unbroken text in rawText and only
// raises needsBreaking; OnPopulateMesh does the work once the rectangle has a size, and stores the
// result in m_Text. BreakLines gathers the language's rules and the generator, and BreakLinesWith
// does the walk on plain strings. Start subscribes to display changes, which set the raw text
// again, and OnDestroy unsubscribes.
kavrin::Method* LineBreakMember(kavrin::Class* klass, const char* name, int paramCount)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, paramCount);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// Each use expands to its own lambda with its own static, so the method is looked up once per
// place of use. The arguments must therefore mean the same at every pass.
#define LINE_BREAK_MEMBER(Klass, Name, Count)                                                    \
    ([]() -> kavrin::Method* {                                                                   \
        static kavrin::Method* method = LineBreakMember(Klass, Name, Count);                     \
        return method;                                                                           \
    }())

std::unordered_set<char16_t> LineBreakCharsOf(kavrin::HashSet<char16_t>* set)
{
    std::unordered_set<char16_t> chars;
    // A null set gives an empty one, which simply switches that rule off.
    if (set == nullptr)
        return chars;
    kavrin::HashSetEnumerator<char16_t> it = kavrin::hashset_detail::GetEnumerator(set);
    while (kavrin::hashset_detail::EnumeratorMoveNext(&it))
        chars.insert(kavrin::hashset_detail::EnumeratorGetCurrent(&it));
    return chars;
}

// The generator's line starts for a text laid out with the settings.
std::vector<int32_t> LineBreakGeneratorStarts(TextGenerator* generator, const std::u16string& text, TextGenerationSettings settings)
{
    String* s = kavrin_string_new_utf16(text.data(), text.size());
    // The layout is run on exactly the string passed in, so the returned starts are indices into
    // that string and no other.
    kavrin::CallVirtual<bool>(LINE_BREAK_MEMBER(ZolvaEngine_TextGenerator, "Populate", 2), generator, s, settings);
    auto* lines = kavrin::CallVirtual<kavrin::List<ZolvaEngine::UILineInfo>*>(LINE_BREAK_MEMBER(ZolvaEngine_TextGenerator, "get_lines", 0),
                                                                              generator);
    std::vector<int32_t> starts;
    if (lines == nullptr)
        return starts;
    const int32_t count = kavrin::list_detail::GetCount(lines);
    starts.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        starts.push_back(kavrin::list_detail::GetItem(lines, i).startCharIdx);
    return starts;
}

ZolvaEngine::UI::Graphic* LineBreakGraphic(LineBreakText* self) { return &self->base.base.base.base; }
}

// Walks the lines in order, inserting a break wherever a rule is violated and asking lineStarts
// for a new layout after each insertion. For "abc.d" with starts 0 and 3 and '.' barred from
// starting a line, the break goes in at index 2, before 'c', so that 'c' and '.' move down
// together.
std::u16string LineBreakText_BreakLinesWith(std::u16string text, const std::unordered_set<char16_t>& noLineStart,
                                            const std::unordered_set<char16_t>& noLineEnd,
                                            const std::function<std::vector<int32_t>(const std::u16string&)>& lineStarts)
{
    const std::u16string lineBreak(kLineBreakText);
    // Every insertion moves text onto a later line; more insertions than characters can only come
    // from a layout that ignores the breaks, so the walk stops there.
    size_t insertionsLeft = text.size();
    std::vector<int32_t> lines = lineStarts(text);
    size_t i = 0;
    while (i < lines.size())
    {
        const int64_t size = static_cast<int64_t>(text.size());
        int64_t insertAt = -1;
        const int64_t s = lines[i];
        // The first line has no earlier line to borrow a character from, and a start equal to the
        // text's size has no character to test.
        if (i > 0 && s > 0 && s < size && noLineStart.count(text[static_cast<size_t>(s)]) != 0)
        {
            int64_t j = 1;
            // Steps back over a run of barred characters until one that may start a line is found.
            // The bound on j keeps the index above zero; if the whole run is barred, the position
            // becomes 0 and the check below rejects it.
            while (j < s && noLineStart.count(text[static_cast<size_t>(s - j)]) != 0)
                ++j;
            // A break at or before the previous line's start would leave an empty line and the
            // same fault behind it.
            if (s - j > lines[i - 1])
                insertAt = s - j;
        }
        else if (i + 1 < lines.size())
        {
            const int64_t next = lines[i + 1];
            // The last character of this line is the one before the next line's start. The upper
            // bound admits a next start equal to the size, where that character still exists.
            if (next > 0 && next <= size && noLineEnd.count(text[static_cast<size_t>(next - 1)]) != 0)
            {
                int64_t j = 1;
                while (j < next && noLineEnd.count(text[static_cast<size_t>(next - j)]) != 0)
                    ++j;
                // The break must fall after this line's own start, or it would only push the whole
                // line down unchanged.
                if (next - j > s)
                    insertAt = next - j;
            }
        }
        // Either the line needs no break, none can be placed, or the allowance is used up; in each
        // case the walk moves on, which guarantees that it ends.
        if (insertAt < 0 || insertionsLeft == 0)
        {
            ++i;
            continue;
        }
        --insertionsLeft;
        text.insert(static_cast<size_t>(insertAt), lineBreak);
        // The insertion shifts the later indices and may reflow the lines, so the old starts are
        // useless. The index i is not advanced: the same line is checked again in the new layout.
        lines = lineStarts(text);
    }
    return text;
}

// After a mesh has been generated this is the broken text, inserted breaks included; the text as
// it was set remains in rawText.
String* LineBreakText_get_text(LineBreakText* self) { return self->base.base.m_Text; }

void LineBreakText_set_text(LineBreakText* self, String* value)
{
    // Breaking starts from rawText each time, so breaks inserted for an earlier layout or language
    // do not pile up.
    self->rawText = value;
    self->base.base.m_Text = value;
    self->needsBreaking = true;
    // The field is written directly, so the mesh and the layout must both be marked here; the mesh
    // rebuild is what triggers the breaking.
    ZolvaEngine::UI::Graphic_SetVerticesDirty(LineBreakGraphic(self));
    ZolvaEngine::UI::Graphic_SetLayoutDirty(LineBreakGraphic(self));
}

namespace
{
// One delegate per text, so that unsubscribing names the delegate that was added.
DisplaySettingChangedHandler* LineBreakDisplayHandler(LineBreakText* self)
{
    if (self->displayHandler == nullptr)
        self->displayHandler = reinterpret_cast<DisplaySettingChangedHandler*>(kavrin_delegate_new(
            App_DisplaySettingChangedHandler, reinterpret_cast<kavrin::Object*>(self), LINE_BREAK_MEMBER(App_LineBreakText, "ReapplyText", 1)));
    return self->displayHandler;
}
}

void LineBreakText_Start(LineBreakText* self)
{
    LocalizedText_Start(&self->base);
    // A text that uses no styles does not follow display changes, so it never creates a handler.
    if (!LocalizedText_Virtual_get_UsesStyles(&self->base))
        return;
    if (DisplaySettings* settings = DisplaySettings_Current())
        DisplaySettings_add_Changed(settings, LineBreakDisplayHandler(self));
}

void LineBreakText_OnDestroy(LineBreakText* self)
{
    // A null handler means Start never subscribed. Otherwise the settings would keep a delegate to
    // this text after it is destroyed.
    if (self->displayHandler != nullptr)
        if (DisplaySettings* settings = DisplaySettings_Current())
            DisplaySettings_remove_Changed(settings, self->displayHandler);
    LocalizedText_OnDestroy(&self->base);
}

void LineBreakText_Awake(LineBreakText* self)
{
    // A text typed in the scene was never set through the setter: it is the raw text too, so that
    // it is broken at the first mesh and a display change sets it again rather than clearing it.
    if (self->rawText == nullptr && self->base.base.m_Text != nullptr && self->base.base.m_Text->length > 0)
    {
        self->rawText = self->base.base.m_Text;
        self->needsBreaking = true;
    }
    LocalizedText_Awake(&self->base);
}

// The new setting's value is not needed: going through the setter raises needsBreaking again, so
// the raw text is re-broken under the changed settings.
void LineBreakText_ReapplyText(LineBreakText* self, float) { LineBreakText_set_text(self, self->rawText); }

String* LineBreakText_BreakLines(LineBreakText*, String* text, TextGenerator* generator, TextGenerationSettings settings)
{
    LineBreakRules* rules = Localizer_GetLineBreakRules();
    // Without rules, text or generator, the text comes back unbroken as the same object.
    if (rules == nullptr || text == nullptr || generator == nullptr)
        return text;
    const std::unordered_set<char16_t> noStart = LineBreakCharsOf(LineBreakRules_get_NoLineStartChars(rules));
    const std::unordered_set<char16_t> noEnd = LineBreakCharsOf(LineBreakRules_get_NoLineEndChars(rules));
    const std::u16string broken = LineBreakText_BreakLinesWith(
        std::u16string(text->chars, static_cast<size_t>(text->length)), noStart, noEnd,
        [&](const std::u16string& laidOut) { return LineBreakGeneratorStarts(generator, laidOut, settings); });
    return kavrin_string_new_utf16(broken.data(), broken.size());
}

void LineBreakText_OnPopulateMesh(LineBreakText* self, ZolvaEngine::UI::VertexHelper* toFill)
{
    ZolvaEngine::UI::Text* widget = &self->base.base;
    const ZolvaEngine::Rect rect = ZolvaEngine::RectTransform_get_rect(ZolvaEngine::UI::Graphic_get_rectTransform(LineBreakGraphic(self)));
    // With a zero width or height there is nothing to lay out against, so the flag stays raised
    // for a later mesh. Once the text is broken, the flag stays down until the setter runs again.
    if (rect.m_Width != 0.0f && rect.m_Height != 0.0f && self->needsBreaking)
    {
        const TextGenerationSettings settings = ZolvaEngine::UI::Text_GetGenerationSettings(widget, ZolvaEngine::Vector2{rect.m_Width, rect.m_Height});
        // Written to the field and not through the setter, which would overwrite rawText with the
        // broken text, raise the flag again and mark the graphic dirty in the middle of its own
        // rebuild.
        widget->m_Text = LineBreakText_BreakLines(self, self->rawText, ZolvaEngine::UI::Text_get_cachedTextGenerator(widget), settings);
        self->needsBreaking = false;
    }
    // The inherited method draws from m_Text, so it must run after the breaking.
    ZolvaEngine::UI::Text_OnPopulateMesh(widget, toFill);
}
}

using namespace App;

// ReapplyText is found by name with one parameter when the display handler is created; a mismatch
// raises a missing method error there. The three fields are not serialized, which is why Awake
// restores rawText from the scene's text.
KAVRIN_BEGIN_CLASS(App_LineBreakText, LineBreakText, kAppScriptAssembly, "public class App.LineBreakText : App.LocalizedText")
    KAVRIN_FIELD(rawText, "[System.NonSerialized] private")
    KAVRIN_FIELD(needsBreaking, "[System.NonSerialized] private")
    KAVRIN_FIELD(displayHandler, "[System.NonSerialized] private")
    KAVRIN_METHOD(LineBreakText_get_text, "public override get_text()")
    KAVRIN_METHOD(LineBreakText_set_text, "public override set_text(value)")
    KAVRIN_METHOD(LineBreakText_Awake, "protected override Awake()")
    KAVRIN_METHOD(LineBreakText_Start, "protected override Start()")
    KAVRIN_METHOD(LineBreakText_OnDestroy, "protected override OnDestroy()")
    KAVRIN_METHOD(LineBreakText_ReapplyText, "public ReapplyText(value)")
    KAVRIN_METHOD(LineBreakText_OnPopulateMesh, "protected override OnPopulateMesh(toFill)")
    KAVRIN_METHOD(LineBreakText_BreakLines, "public BreakLines(text, generator, settings)")
KAVRIN_END_CLASS()
