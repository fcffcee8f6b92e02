/*
 * Lays out a string with a font into vertices, per-character cursor data and line records, and
 * hands these to scripts. A script-held native pointer stands for one TextGenerator; Populate
 * fills its three arrays, and the later getters copy them into managed lists or an array. With
 * best fit on, Populate repeats the whole layout at different sizes as a binary search before it
 * keeps a result. The getters do no layout themselves, so what they return reflects the last
 * Populate call. The bindings at the end tie managed method names to the free functions.
 */
#include "Modules/TextRendering/TextGenerator.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/Containers/UTF16String.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace TextRendering
{
TextGenerator::TextGenerator() : m_Vertices(kMemDynamicArray), m_Characters(kMemDynamicArray), m_Lines(kMemDynamicArray) {}

// Returns false only when the font is null. Text that is cut or does not fit still yields true and
// a usable result, with the details in error as flags. The anchor, sizes and limits are worked out
// once, and then the loop lays the text out one or more times.
bool TextGenerator::Populate(const uint16_t* text, int32_t length, Font* font, const Settings& settings, uint32_t& error)
{
    error = 0;
    // Cleared before the font check, so a failed call leaves the object marked invalid even though
    // the arrays still hold the previous result. TextGenerator_GetVerticesInternal relies on this
    // flag to report zero vertices in that case.
    m_Valid = false;
    if (font == nullptr)
    {
        error = kTextErrorNoFont;
        return false;
    }
    if (text == nullptr)
        length = 0;

    const int anchor = settings.anchor;
    int alignment = kTextAlignLeft;
    // Only the column of the 3 by 3 anchor grid matters here: anchor 5 is in column 5 % 3 = 2 and
    // aligns right. A value outside 0 to 8 stays left-aligned. The unreduced anchor is used again
    // for the offset further down.
    if (anchor == 1 || anchor == 4 || anchor == 7)
        alignment = kTextAlignCenter;
    else if (anchor == 2 || anchor == 5 || anchor == 8)
        alignment = kTextAlignRight;

    const float scale = settings.scaleFactor;
    // The box is scaled to the same units as the font size, with a small slack on top. The slack
    // also remains in the stored extents when these are not replaced by measured ones.
    const float requestedWidth = settings.extents.x * scale + 0.0001f;
    const float requestedHeight = settings.extents.y * scale + 0.0001f;
    const bool noHeightLimit = settings.verticalOverflow == 1;
    const bool noWidthLimit = settings.horizontalOverflow == 1;
    const float extentsWidth = noWidthLimit ? FLT_MAX : requestedWidth;
    const float extentsHeight = noHeightLimit ? FLT_MAX : requestedHeight;
    // With neither side limited there is no box to fit into, so the search is skipped and the text
    // is laid out once at the requested size.
    const bool bestFit = settings.resizeTextForBestFit && !(noHeightLimit && noWidthLimit);

    int32_t fontSize = settings.fontSize;
    // Zero means the font's own size, which is only taken from a dynamic font. For other fonts the
    // size stays 0, and the size ratio below must cope with that.
    if (fontSize == 0)
        fontSize = font->IsDynamic() ? font->GetFontSize() : 0;
    // Fractions are dropped after scaling, so size 15 at scale 1.5 is 22.5 and becomes 22. The cap
    // applies to the scaled size, not to the one the caller passed.
    int32_t size = std::min(ClampedFloorToInt(static_cast<float>(fontSize) * scale), kMaxFontGlyphSize);
    int32_t minSize = std::min(ClampedFloorToInt(static_cast<float>(settings.resizeTextMinSize) * scale), kMaxFontGlyphSize);
    // Taking the larger of the two settings keeps a reversed range usable: a minimum of 40 with a
    // maximum of 20 makes both bounds 40 before scaling, so no search runs and the text gets that
    // one size.
    int32_t maxSize = std::min(ClampedFloorToInt(static_cast<float>(std::max(settings.resizeTextMinSize, settings.resizeTextMaxSize)) * scale),
                               kMaxFontGlyphSize);
    // The search starts from the requested size, moved into the range if needed. The lower bound
    // goes through std::min because std::clamp is undefined when its low bound exceeds its high
    // one.
    if (bestFit)
        size = std::clamp(size, std::min(minSize, maxSize), maxSize);

    // The vertex array covers at most the characters one generation can hold (plus one, so that
    // the cut is detected and reported): a 10 MB string costs 1.2 MB of vertices, not 760 MB.
    const int32_t characters = std::min(length, kMaxTextCharacters + 1);
    // Kept apart from s, which changes during the search, because the ratio for tagged sizes is
    // always taken against this first size.
    const int32_t startSize = size;
    int32_t s = size;
    bool ok = false;
    uint32_t flags = 0;
    for (;;)
    {
        // Four vertices per character plus four spare. The array is sized and refilled on every
        // pass, because the previous pass wrote into it and the last one trims it.
        m_Vertices.resize_uninitialized(static_cast<size_t>(characters) * 4 + 4);
        std::fill(m_Vertices.begin(), m_Vertices.end(), UIVertex::Default());
        TextMeshGeneratorSettings generatorSettings;
        generatorSettings.font = font;
        // The layout runs at the size being tried; tagged sizes follow it by the size ratio.
        generatorSettings.fontSize = s;
        // A start at 20 with 30 being tried gives 1.5. A start size of 0 would divide by zero, so
        // the ratio is then 1.
        generatorSettings.sizeRatio = startSize != 0 ? static_cast<float>(s) / static_cast<float>(startSize) : 1.0f;
        generatorSettings.scaleFactor = scale;
        generatorSettings.text = text;
        generatorSettings.textLength = length;
        generatorSettings.alignment = alignment;
        generatorSettings.extentsWidth = extentsWidth;
        generatorSettings.extentsHeight = extentsHeight;
        generatorSettings.richText = settings.richText;
        generatorSettings.pixelCorrect = true;
        generatorSettings.fontStyle = settings.fontStyle;
        generatorSettings.tabSize = 4;
        generatorSettings.lineSpacing = settings.lineSpacing;
        generatorSettings.pixelScale = 1.0f;
        generatorSettings.generateOutOfBounds = settings.generateOutOfBounds;
        generatorSettings.alignByGeometry = settings.alignByGeometry;
        generatorSettings.color = settings.color;
        generatorSettings.buildIndices = false;
        // The generator writes straight into m_Vertices, so the array must not be resized while
        // the generator still has work to do.
        TextMeshGenerator generator(generatorSettings, m_Vertices.data(), static_cast<int32_t>(m_Vertices.size()));
        generator.Prepare();
        ok = generator.Generate();
        // Overwritten on every pass, so flags raised by a rejected size do not reach the caller;
        // only those of the final layout do.
        flags = generator.GetErrorFlags();

        // With a range of 10 to 40 and a start at 20, a fit tries 30; if that fails, 25; if that
        // fits, 27; if that fits, 28; if that fails, both bounds are 27. One more pass then lays
        // the text out at 27, since the arrays hold the failed try.
        if (bestFit && minSize < maxSize)
        {
            if (ok)
                minSize = s;
            else
                maxSize = s - 1;
            // Rounding up guarantees progress. With bounds 27 and 28 it tries 28, and either
            // outcome closes the range; rounding down would try 27, fit, and repeat forever. If
            // even the minimum 10 fails, the maximum becomes 9 and (10 + 9 + 1) / 2 is 10 again,
            // so the result never drops below the minimum.
            s = (minSize + maxSize + 1) / 2;
            continue;
        }

        m_FontSizeUsed = s;
        const Rectf rect = generator.GetTextRect();
        // The measured size replaces the requested one only on a side that has no limit, and only
        // when updateBounds is set.
        m_ExtentsWidth = (settings.updateBounds && noWidthLimit) ? rect.width : requestedWidth;
        m_ExtentsHeight = (settings.updateBounds && noHeightLimit) ? rect.height : requestedHeight;
        // Extents that are not finite (NaN or infinite sizes or scale factors) would make every
        // vertex NaN through the offset; such a side anchors as if it were 0.
        const Vector2f anchorExtents(std::isfinite(m_ExtentsWidth) ? m_ExtentsWidth : 0.0f, std::isfinite(m_ExtentsHeight) ? m_ExtentsHeight : 0.0f);
        // One offset serves vertices, cursors and line tops alike. They must all get the same
        // shift and flip, or carets and line positions would no longer match the glyphs.
        const Vector2f offset = GetTextAnchorOffset(anchorExtents, rect, anchor, settings.pivot, true);

        const int32_t written = generator.GetVertexCountWritten();
        for (int32_t k = 0; k < written; ++k)
        {
            Vector3f& p = m_Vertices[k].position;
            // The shift comes first and then the sign change on y: a y of 12 with an offset of -2
            // ends up at -10.
            p = Vector3f(p.x + offset.x, -(p.y + offset.y), p.z);
        }
        const dynamic_array<Vector2f>& cursors = generator.GetCursorPositions();
        const dynamic_array<float>& advances = generator.GetAdvances();
        // The cursors, advances and lines are references into the generator, which is destroyed
        // when this pass ends, so they are copied here. The advances are read with the cursor
        // index and must be at least as many.
        m_Characters.resize_uninitialized(cursors.size());
        for (size_t k = 0; k < cursors.size(); ++k)
            m_Characters[k] = UICharInfo{Vector2f(cursors[k].x + offset.x, -(cursors[k].y + offset.y)), advances[k]};
        const dynamic_array<UILineInfo>& lines = generator.GetLines();
        m_Lines.resize_uninitialized(lines.size());
        for (size_t k = 0; k < lines.size(); ++k)
        {
            m_Lines[k] = lines[k];
            m_Lines[k].topY = -(lines[k].topY + offset.y);
        }
        m_VertexCount = written;
        // Trims the default-filled tail, so that the array size and m_VertexCount agree.
        m_Vertices.resize_uninitialized(written);
        break;
    }
    (void)ok;
    error = flags;
    m_Valid = true;
    return true;
}
}

namespace
{
using TextRendering::TextGenerator;

TextGenerator& TextGeneratorSelf(ScriptingObjectPtr self) { return ScriptingPointerSelf<TextGenerator>(self); }

// Resolves the wrapper through its instance ID. A null wrapper, or an ID that finds no object,
// gives null, which Populate reports as kTextErrorNoFont.
TextRendering::Font* TextFontArgument(ScriptingObjectPtr object)
{
    Object* native = object != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(object)) : nullptr;
    return native != nullptr ? dynamic_zolva_cast<TextRendering::Font>(native) : nullptr;
}

// Ownership passes to the caller as a plain integer; the object lives until that value is given to
// TextGenerator_Internal_Destroy, which must happen only once.
intptr_t TextGenerator_Internal_Create() { return reinterpret_cast<intptr_t>(new TextGenerator()); }

void TextGenerator_Internal_Destroy(intptr_t pointer)
{
    if (pointer != 0)
        delete reinterpret_cast<TextGenerator*>(pointer);
}

void TextGenerator_get_rectExtents_Injected(ScriptingObjectPtr self, Rectf& ret) { ret = TextGeneratorSelf(self).GetRectExtents(); }
int32_t TextGenerator_get_characterCount(ScriptingObjectPtr self) { return TextGeneratorSelf(self).GetCharacterCount(); }
int32_t TextGenerator_get_lineCount(ScriptingObjectPtr self) { return TextGeneratorSelf(self).GetLineCount(); }

bool TextGenerator_Populate_Internal_Injected(ScriptingObjectPtr self, ScriptingStringPtr str, ScriptingObjectPtr font, ColorRGBAf& color,
                                              int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style, bool richText,
                                              bool resizeTextForBestFit, int32_t resizeTextMinSize, int32_t resizeTextMaxSize,
                                              int32_t verticalOverFlow, int32_t horizontalOverflow, bool updateBounds, int32_t anchor,
                                              float extentsX, float extentsY, float pivotX, float pivotY, bool generateOutOfBounds,
                                              bool alignByGeometry, uint32_t& error)
{
    TextGenerator& generator = TextGeneratorSelf(self);
    TextGenerator::Settings settings;
    settings.color = color.ToColorRGBA();
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = style;
    settings.richText = richText;
    settings.resizeTextForBestFit = resizeTextForBestFit;
    settings.resizeTextMinSize = resizeTextMinSize;
    settings.resizeTextMaxSize = resizeTextMaxSize;
    settings.verticalOverflow = verticalOverFlow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds;
    settings.anchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.generateOutOfBounds = generateOutOfBounds;
    settings.alignByGeometry = alignByGeometry;
    // This local owns the characters for the length of the Populate call, which takes only a
    // pointer and a length. A null string is laid out as empty text and is not an error.
    const UTF16String text = str != nullptr ? UTF16String(str) : UTF16String();
    return generator.Populate(text.GetText(), text.GetLength(), TextFontArgument(font), settings, error);
}

// The list rule: a new backing array when the list is shorter than the count, the elements
// copied, the size set and the version bumped.
template <class T>
void TextFillList(ScriptingObjectPtr listObject, const dynamic_array<T>& items, int32_t count)
{
    // T must match the managed element byte for byte, since the elements are copied raw. The
    // caller must also keep count within the size of items.
    auto* list = reinterpret_cast<kavrin::List<T>*>(listObject);
    // The old elements are not carried over, as all of them are replaced. A list of capacity 8
    // that receives 5 items keeps its array and only changes its size.
    if (kavrin::list_detail::Capacity(list) < count)
        list->_items = kavrin_array_new(kavrin::list_detail::ElementClass(&list->header), static_cast<uintptr_t>(count));
    if (count > 0)
        std::memcpy(kavrin::list_detail::Items(list), items.data(), static_cast<size_t>(count) * sizeof(T));
    list->_size = count;
    // Managed enumerators compare this number, so one that is still running notices that the list
    // changed under it.
    ++list->_version;
}

void TextGenerator_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr vertices)
{
    TextGenerator& generator = TextGeneratorSelf(self);
    // TextFillList dereferences the list without a check, so null has to be stopped here.
    if (vertices == nullptr)
        RaiseArgumentException("The vertices list cannot be null");
    TextFillList(vertices, generator.GetVertices(), generator.IsValid() ? generator.GetVertexCount() : 0);
}

void TextGenerator_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr characters)
{
    TextGenerator& generator = TextGeneratorSelf(self);
    if (characters == nullptr)
        RaiseArgumentException("The characters list cannot be null");
    TextFillList(characters, generator.GetCharacters(), generator.GetCharacterCount());
}

void TextGenerator_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr lines)
{
    TextGenerator& generator = TextGeneratorSelf(self);
    if (lines == nullptr)
        RaiseArgumentException("The lines list cannot be null");
    TextFillList(lines, generator.GetLines(), generator.GetLineCount());
}

// Gives the script its own copy, which later Populate calls do not touch. With no lines the result
// is an empty array, not null.
ScriptingArrayPtr TextGenerator_GetLinesArray(ScriptingObjectPtr self)
{
    TextGenerator& generator = TextGeneratorSelf(self);
    ScriptingClassPtr lineClass = GetScriptingClassByPath("ZolvaEngine.TextRenderingModule.dll", "ZolvaEngine", "UILineInfo");
    if (lineClass == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    const int32_t count = generator.GetLineCount();
    // The element size is that of the native struct, so the managed UILineInfo must have the same
    // layout for the block copy to be right.
    ScriptingArrayPtr array = ScriptingArrayNew(lineClass, sizeof(UILineInfo), static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(UILineInfo)), generator.GetLines().data(), count * sizeof(UILineInfo));
    return array;
}

// The name strings are not checked against the functions by the compiler, so a rename or a changed
// parameter list has to be made on the managed side as well.
ScriptingBindingNative s_TextGeneratorCreate("ZolvaEngine.TextGenerator::Internal_Create", &TextGenerator_Internal_Create);
ScriptingBindingNative s_TextGeneratorDestroy("ZolvaEngine.TextGenerator::Internal_Destroy", &TextGenerator_Internal_Destroy);
ScriptingBindingNative s_TextGeneratorRectExtents("ZolvaEngine.TextGenerator::get_rectExtents_Injected", &TextGenerator_get_rectExtents_Injected);
ScriptingBindingNative s_TextGeneratorCharacterCount("ZolvaEngine.TextGenerator::get_characterCount", &TextGenerator_get_characterCount);
ScriptingBindingNative s_TextGeneratorLineCount("ZolvaEngine.TextGenerator::get_lineCount", &TextGenerator_get_lineCount);
ScriptingBindingNative s_TextGeneratorPopulate("ZolvaEngine.TextGenerator::Populate_Internal_Injected", &TextGenerator_Populate_Internal_Injected);
ScriptingBindingNative s_TextGeneratorVertices("ZolvaEngine.TextGenerator::GetVerticesInternal", &TextGenerator_GetVerticesInternal);
ScriptingBindingNative s_TextGeneratorCharacters("ZolvaEngine.TextGenerator::GetCharactersInternal", &TextGenerator_GetCharactersInternal);
ScriptingBindingNative s_TextGeneratorLines("ZolvaEngine.TextGenerator::GetLinesInternal", &TextGenerator_GetLinesInternal);
ScriptingBindingNative s_TextGeneratorLinesArray("ZolvaEngine.TextGenerator::GetLinesArray", &TextGenerator_GetLinesArray);
}
