// ZolvaEngine.TextGenerator: lays a string out with a set of settings through the native text
// generator and hands out the vertices, characters and lines it made. Generation is the costly
// step, so the generator keeps the last string and settings (as passed in, before validation) and
// generates again only when either changes; the three lists are fetched from the native lazily,
// at most once per generation, into lists reused across generations.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

KAVRIN_DECLARE_CLASS(ZolvaEngine_TextGenerationError);
KAVRIN_DECLARE_CLASS(List_UIVertex);
KAVRIN_DECLARE_CLASS(List_UICharInfo);
KAVRIN_DECLARE_CLASS(List_UILineInfo);

namespace ZolvaEngine
{
namespace
{
using kavrin::String;

KAVRIN_EXTERN(TextGenerator_Internal_Create, "ZolvaEngine.TextGenerator::Internal_Create()", intptr_t());
KAVRIN_EXTERN(TextGenerator_Internal_Destroy, "ZolvaEngine.TextGenerator::Internal_Destroy(System.IntPtr)", void(intptr_t));
KAVRIN_EXTERN(TextGenerator_get_characterCount, "ZolvaEngine.TextGenerator::get_characterCount()", int32_t(TextGenerator*));
KAVRIN_EXTERN(TextGenerator_get_lineCount, "ZolvaEngine.TextGenerator::get_lineCount()", int32_t(TextGenerator*));
KAVRIN_EXTERN(TextGenerator_get_rectExtents_Injected, "ZolvaEngine.TextGenerator::get_rectExtents_Injected(ZolvaEngine.Rect&)",
              void(TextGenerator*, Rect&));
KAVRIN_EXTERN(TextGenerator_GetVerticesInternal, "ZolvaEngine.TextGenerator::GetVerticesInternal(System.Object)",
              void(TextGenerator*, kavrin::Object*));
KAVRIN_EXTERN(TextGenerator_GetCharactersInternal, "ZolvaEngine.TextGenerator::GetCharactersInternal(System.Object)",
              void(TextGenerator*, kavrin::Object*));
KAVRIN_EXTERN(TextGenerator_GetLinesInternal, "ZolvaEngine.TextGenerator::GetLinesInternal(System.Object)", void(TextGenerator*, kavrin::Object*));
KAVRIN_EXTERN(TextGenerator_GetLinesArray, "ZolvaEngine.TextGenerator::GetLinesArray()", kavrin::ArrayOf<UILineInfo>*(TextGenerator*));
KAVRIN_EXTERN(TextGenerator_Populate_Internal_Injected,
              "ZolvaEngine.TextGenerator::Populate_Internal_Injected(System.String,ZolvaEngine.Font,ZolvaEngine.Color&,System.Int32,"
              "System.Single,System.Single,ZolvaEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,"
              "System.Int32,System.Boolean,ZolvaEngine.TextAnchor,System.Single,System.Single,System.Single,System.Single,System.Boolean,"
              "System.Boolean,System.UInt32&)",
              bool(TextGenerator*, String*, Font*, Color&, int32_t, float, float, FontStyle, bool, bool, int32_t, int32_t, int32_t, int32_t,
                   bool, TextAnchor, float, float, float, float, bool, bool, uint32_t&));

constexpr int32_t kDefaultCapacity = 50;

// The texts of the validation warnings (the font's name is the argument) and of the generation
// errors (the font is the argument).
constexpr char kSizeStyleWarning[] = "Font size and style overrides are only supported for dynamic fonts. Font '{0}' is not dynamic.";
constexpr char kBestFitWarning[] = "Best fit is only supported for dynamic fonts. Font '{0}' is not dynamic.";
constexpr char kCustomSizeError[] = "Font '{0}' is not dynamic, which is required to override its size";
constexpr char kCustomStyleError[] = "Font '{0}' is not dynamic, which is required to override its style";

bool Has(TextGenerationError flags, TextGenerationError flag) { return (static_cast<int32_t>(flags) & static_cast<int32_t>(flag)) != 0; }
Object* AsObject(Font* font) { return reinterpret_cast<Object*>(font); }

void LogFormatted(LogType type, Object* context, const char* format, kavrin::Object* argument)
{
    auto* args = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 1));
    kavrin_array_set_ref(args, 0, argument);
    Logger_LogFormat(Debug_get_logger(), type, context, kavrin_string_new(format), args);
}

template <class T>
kavrin::List<T>* NewList(kavrin::Class* listClass, int32_t capacity)
{
    auto* list = reinterpret_cast<kavrin::List<T>*>(kavrin_object_new(listClass));
    kavrin::list_detail::CtorCapacity(list, capacity);
    return list;
}

void TextGenerator_ctorCapacity(TextGenerator* self, int32_t initialCapacity)
{
    // Four vertices per character; one more character for the end of the text.
    self->m_Ptr = TextGenerator_Internal_Create();
    self->m_Verts = NewList<UIVertex>(List_UIVertex, (initialCapacity + 1) * 4);
    self->m_Characters = NewList<UICharInfo>(List_UICharInfo, initialCapacity + 1);
    self->m_Lines = NewList<UILineInfo>(List_UILineInfo, 20);
}
void TextGenerator_ctor(TextGenerator* self) { TextGenerator_ctorCapacity(self, kDefaultCapacity); }

void TextGenerator_Dispose(TextGenerator* self)
{
    if (self->m_Ptr != 0)
    {
        TextGenerator_Internal_Destroy(self->m_Ptr);
        self->m_Ptr = 0;
    }
}
// The base finalizer has nothing to run, so a raising Dispose simply leaves.
void TextGenerator_Finalize(TextGenerator* self) { TextGenerator_Dispose(self); }

int32_t TextGenerator_get_displayedCharacterCount(TextGenerator* self) { return TextGenerator_get_characterCount(self) - 1; }

// A font that is not dynamic has one size and style and no best fit: overrides are dropped with a
// warning each (none without a font, whose generation fails anyway).
TextGenerationSettings TextGenerator_ValidatedSettings(TextGenerator*, TextGenerationSettings settings)
{
    const bool hasFont = Object_op_Implicit(AsObject(settings.font));
    if (hasFont && Font_get_dynamic(settings.font))
        return settings;
    if (settings.fontSize != 0 || settings.fontStyle != FontStyle::Normal)
    {
        if (hasFont)
            LogFormatted(LogType::Warning, AsObject(settings.font), kSizeStyleWarning,
                         reinterpret_cast<kavrin::Object*>(Object_get_name(AsObject(settings.font))));
        settings.fontSize = 0;
        settings.fontStyle = FontStyle::Normal;
    }
    if (settings.resizeTextForBestFit)
    {
        if (hasFont)
            LogFormatted(LogType::Warning, AsObject(settings.font), kBestFitWarning,
                         reinterpret_cast<kavrin::Object*>(Object_get_name(AsObject(settings.font))));
        settings.resizeTextForBestFit = false;
    }
    return settings;
}

void TextGenerator_Invalidate(TextGenerator* self) { self->m_HasGenerated = false; }

void TextGenerator_GetCharacters(TextGenerator* self, kavrin::List<UICharInfo>* characters)
{
    TextGenerator_GetCharactersInternal(self, &characters->header);
}
void TextGenerator_GetLines(TextGenerator* self, kavrin::List<UILineInfo>* lines) { TextGenerator_GetLinesInternal(self, &lines->header); }
void TextGenerator_GetVertices(TextGenerator* self, kavrin::List<UIVertex>* vertices)
{
    TextGenerator_GetVerticesInternal(self, &vertices->header);
}

// The form that answers the error flags: without a font nothing reaches the native.
bool TextGenerator_Populate_Internal(TextGenerator* self, String* str, Font* font, Color color, int32_t fontSize, float scaleFactor,
                                     float lineSpacing, FontStyle style, bool richText, bool resizeTextForBestFit, int32_t resizeTextMinSize,
                                     int32_t resizeTextMaxSize, VerticalWrapMode verticalOverFlow, HorizontalWrapMode horizontalOverflow,
                                     bool updateBounds, TextAnchor anchor, Vector2 extents, Vector2 pivot, bool generateOutOfBounds,
                                     bool alignByGeometry, TextGenerationError& error)
{
    if (!Object_op_Implicit(AsObject(font)))
    {
        error = TextGenerationError::NoFont;
        return false;
    }
    uint32_t flags = 0;
    const bool result = TextGenerator_Populate_Internal_Injected(
        self, str, font, color, fontSize, scaleFactor, lineSpacing, style, richText, resizeTextForBestFit, resizeTextMinSize, resizeTextMaxSize,
        static_cast<int32_t>(verticalOverFlow), static_cast<int32_t>(horizontalOverflow), updateBounds, anchor, extents.x, extents.y, pivot.x,
        pivot.y, generateOutOfBounds, alignByGeometry, flags);
    error = static_cast<TextGenerationError>(flags);
    return result;
}

TextGenerationError TextGenerator_PopulateAlways(TextGenerator* self, String* str, TextGenerationSettings settings)
{
    self->m_LastString = str;
    self->m_HasGenerated = true;
    self->m_CachedVerts = false;
    self->m_CachedCharacters = false;
    self->m_CachedLines = false;
    self->m_LastSettings = settings;
    const TextGenerationSettings v = TextGenerator_ValidatedSettings(self, settings);
    TextGenerationError error = TextGenerationError::None;
    TextGenerator_Populate_Internal(self, str, v.font, v.color, v.fontSize, v.scaleFactor, v.lineSpacing, v.fontStyle, v.richText,
                                    v.resizeTextForBestFit, v.resizeTextMinSize, v.resizeTextMaxSize, v.verticalOverflow, v.horizontalOverflow,
                                    v.updateBounds, v.textAnchor, v.generationExtents, v.pivot, v.generateOutOfBounds, v.alignByGeometry, error);
    self->m_LastValid = error;
    return error;
}

TextGenerationError TextGenerator_PopulateWithError(TextGenerator* self, String* str, TextGenerationSettings settings)
{
    if (self->m_HasGenerated && kavrin_string_equal(str, self->m_LastString) && TextGenerationSettings_Equals(&settings, self->m_LastSettings))
        return self->m_LastValid;
    self->m_LastValid = TextGenerator_PopulateAlways(self, str, settings);
    return self->m_LastValid;
}

bool TextGenerator_Populate(TextGenerator* self, String* str, TextGenerationSettings settings)
{
    return TextGenerator_PopulateWithError(self, str, settings) == TextGenerationError::None;
}

// Flag 4 (no font) is not reported: the caller asked for text without a font on purpose.
bool TextGenerator_PopulateWithErrors(TextGenerator* self, String* str, TextGenerationSettings settings, GameObject* context)
{
    const TextGenerationError error = TextGenerator_PopulateWithError(self, str, settings);
    if (error == TextGenerationError::None)
        return true;
    if (Has(error, TextGenerationError::CustomSizeOnNonDynamicFont))
        LogFormatted(LogType::Error, reinterpret_cast<Object*>(context), kCustomSizeError, reinterpret_cast<kavrin::Object*>(settings.font));
    if (Has(error, TextGenerationError::CustomStyleOnNonDynamicFont))
        LogFormatted(LogType::Error, reinterpret_cast<Object*>(context), kCustomStyleError, reinterpret_cast<kavrin::Object*>(settings.font));
    return false;
}

Rect TextGenerator_get_rectExtents(TextGenerator* self)
{
    Rect rect{};
    TextGenerator_get_rectExtents_Injected(self, rect);
    return rect;
}

// Each paragraph on one line: the width the text needs.
float TextGenerator_GetPreferredWidth(TextGenerator* self, String* str, TextGenerationSettings settings)
{
    settings.horizontalOverflow = HorizontalWrapMode::Overflow;
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    settings.updateBounds = true;
    TextGenerator_PopulateWithError(self, str, settings);
    return TextGenerator_get_rectExtents(self).m_Width;
}

// Still wrapped at the rectangle's width (the caller's horizontal mode), unbounded in height.
float TextGenerator_GetPreferredHeight(TextGenerator* self, String* str, TextGenerationSettings settings)
{
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    settings.updateBounds = true;
    TextGenerator_PopulateWithError(self, str, settings);
    return TextGenerator_get_rectExtents(self).m_Height;
}

kavrin::List<UIVertex>* TextGenerator_get_verts(TextGenerator* self)
{
    if (!self->m_CachedVerts)
    {
        TextGenerator_GetVertices(self, self->m_Verts);
        self->m_CachedVerts = true;
    }
    return self->m_Verts;
}
kavrin::List<UICharInfo>* TextGenerator_get_characters(TextGenerator* self)
{
    if (!self->m_CachedCharacters)
    {
        TextGenerator_GetCharacters(self, self->m_Characters);
        self->m_CachedCharacters = true;
    }
    return self->m_Characters;
}
kavrin::List<UILineInfo>* TextGenerator_get_lines(TextGenerator* self)
{
    if (!self->m_CachedLines)
    {
        TextGenerator_GetLines(self, self->m_Lines);
        self->m_CachedLines = true;
    }
    return self->m_Lines;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_TextGenerationError, TextGenerationError, kTextRenderingModuleAssembly,
                   "internal enum ZolvaEngine.TextGenerationError : int")
    KAVRIN_ENUM_VALUE(None, 0)
    KAVRIN_ENUM_VALUE(CustomSizeOnNonDynamicFont, 1)
    KAVRIN_ENUM_VALUE(CustomStyleOnNonDynamicFont, 2)
    KAVRIN_ENUM_VALUE(NoFont, 4)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_TextGenerator, TextGenerator, kTextRenderingModuleAssembly,
                   "public sealed class ZolvaEngine.TextGenerator : System.IDisposable")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_FIELD(m_LastString, "private")
    KAVRIN_FIELD(m_LastSettings, "private")
    KAVRIN_FIELD(m_HasGenerated, "private")
    KAVRIN_FIELD(m_LastValid, "private")
    KAVRIN_FIELD(m_Verts, "private readonly")
    KAVRIN_FIELD(m_Characters, "private readonly")
    KAVRIN_FIELD(m_Lines, "private readonly")
    KAVRIN_FIELD(m_CachedVerts, "private")
    KAVRIN_FIELD(m_CachedCharacters, "private")
    KAVRIN_FIELD(m_CachedLines, "private")
    KAVRIN_METHOD(TextGenerator_ctor, "public .ctor()")
    KAVRIN_METHOD(TextGenerator_ctorCapacity, "public .ctor(initialCapacity)")
    KAVRIN_METHOD(TextGenerator_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(TextGenerator_Dispose, "public virtual Dispose()")
    KAVRIN_METHOD(TextGenerator_get_displayedCharacterCount, "public get_displayedCharacterCount()")
    KAVRIN_METHOD(TextGenerator_ValidatedSettings, "internal ValidatedSettings(settings)")
    KAVRIN_METHOD(TextGenerator_Invalidate, "public Invalidate()")
    KAVRIN_METHOD(TextGenerator_GetCharacters, "public GetCharacters(characters)")
    KAVRIN_METHOD(TextGenerator_GetLines, "public GetLines(lines)")
    KAVRIN_METHOD(TextGenerator_GetVertices, "public GetVertices(vertices)")
    KAVRIN_METHOD(TextGenerator_GetPreferredWidth, "public GetPreferredWidth(str, settings)")
    KAVRIN_METHOD(TextGenerator_GetPreferredHeight, "public GetPreferredHeight(str, settings)")
    KAVRIN_METHOD(TextGenerator_PopulateWithErrors, "public PopulateWithErrors(str, settings, context)")
    KAVRIN_METHOD(TextGenerator_Populate, "public Populate(str, settings)")
    KAVRIN_METHOD(TextGenerator_PopulateWithError, "private PopulateWithError(str, settings)")
    KAVRIN_METHOD(TextGenerator_PopulateAlways, "private PopulateAlways(str, settings)")
    KAVRIN_METHOD(TextGenerator_get_verts, "public get_verts()")
    KAVRIN_METHOD(TextGenerator_get_characters, "public get_characters()")
    KAVRIN_METHOD(TextGenerator_get_lines, "public get_lines()")
    KAVRIN_METHOD(TextGenerator_get_rectExtents, "public get_rectExtents()")
    KAVRIN_METHOD(TextGenerator_get_rectExtents_Injected, "private get_rectExtents_Injected(out ret)")
    KAVRIN_METHOD(TextGenerator_get_characterCount, "public get_characterCount()")
    KAVRIN_METHOD(TextGenerator_get_lineCount, "public get_lineCount()")
    KAVRIN_METHOD(TextGenerator_Internal_Create, "private static Internal_Create()")
    KAVRIN_METHOD(TextGenerator_Internal_Destroy, "private static Internal_Destroy(ptr)")
    KAVRIN_METHOD(TextGenerator_GetVerticesInternal, "private GetVerticesInternal(vertices)")
    KAVRIN_METHOD(TextGenerator_GetCharactersInternal, "private GetCharactersInternal(characters)")
    KAVRIN_METHOD(TextGenerator_GetLinesInternal, "private GetLinesInternal(lines)")
    KAVRIN_METHOD(TextGenerator_GetLinesArray, "public GetLinesArray()")
    KAVRIN_METHOD(TextGenerator_Populate_Internal,
                  "internal Populate_Internal(str, font, color, fontSize, scaleFactor, lineSpacing, style, richText, resizeTextForBestFit, "
                  "resizeTextMinSize, resizeTextMaxSize, verticalOverFlow, horizontalOverflow, updateBounds, anchor, extents, pivot, "
                  "generateOutOfBounds, alignByGeometry, out error)")
    KAVRIN_METHOD(TextGenerator_Populate_Internal_Injected,
                  "private Populate_Internal_Injected(str, font, ref color, fontSize, scaleFactor, lineSpacing, style, richText, "
                  "resizeTextForBestFit, resizeTextMinSize, resizeTextMaxSize, verticalOverFlow, horizontalOverflow, updateBounds, anchor, "
                  "extentsX, extentsY, pivotX, pivotY, generateOutOfBounds, alignByGeometry, out error)")
KAVRIN_END_CLASS()
