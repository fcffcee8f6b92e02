// ZolvaEngine.UI.FontData: a text element's font settings as they are stored. The accessors read
// and write without checks (the text element does its own change handling); only a record read
// from stored data is repaired, so that minSize <= fontSize <= maxSize <= 300 holds after a load.

#include "Scripts/UI/FontData.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Leaves the fields as allocated, all zero. The usual text defaults come from
// FontData_get_defaultFontData, not from here.
void FontData_ctor(FontData*) {}

// May be null: neither a plain new record nor the default one has a font set.
Font* FontData_get_font(FontData* self) { return self->m_Font; }
void FontData_set_font(FontData* self, Font* value) { self->m_Font = value; }
int32_t FontData_get_fontSize(FontData* self) { return self->m_FontSize; }
// A value of 500 or -5 is kept as given and read back unchanged; it is brought into 0 to 300 only
// when the record is next loaded. The limits are not moved along with it either.
void FontData_set_fontSize(FontData* self, int32_t value) { self->m_FontSize = value; }
FontStyle FontData_get_fontStyle(FontData* self) { return self->m_FontStyle; }
void FontData_set_fontStyle(FontData* self, FontStyle value) { self->m_FontStyle = value; }
// Only a stored flag here: the repair after a load adjusts the size limits whether it is on or
// off.
bool FontData_get_bestFit(FontData* self) { return self->m_BestFit; }
void FontData_set_bestFit(FontData* self, bool value) { self->m_BestFit = value; }
int32_t FontData_get_minSize(FontData* self) { return self->m_MinSize; }
// Accepts a minimum above the font size or above m_MaxSize, so callers that need ordered limits
// must see to that themselves.
void FontData_set_minSize(FontData* self, int32_t value) { self->m_MinSize = value; }
int32_t FontData_get_maxSize(FontData* self) { return self->m_MaxSize; }
void FontData_set_maxSize(FontData* self, int32_t value) { self->m_MaxSize = value; }
TextAnchor FontData_get_alignment(FontData* self) { return self->m_Alignment; }
void FontData_set_alignment(FontData* self, TextAnchor value) { self->m_Alignment = value; }
bool FontData_get_alignByGeometry(FontData* self) { return self->m_AlignByGeometry; }
void FontData_set_alignByGeometry(FontData* self, bool value) { self->m_AlignByGeometry = value; }
bool FontData_get_richText(FontData* self) { return self->m_RichText; }
void FontData_set_richText(FontData* self, bool value) { self->m_RichText = value; }
HorizontalWrapMode FontData_get_horizontalOverflow(FontData* self) { return self->m_HorizontalOverflow; }
void FontData_set_horizontalOverflow(FontData* self, HorizontalWrapMode value) { self->m_HorizontalOverflow = value; }
VerticalWrapMode FontData_get_verticalOverflow(FontData* self) { return self->m_VerticalOverflow; }
void FontData_set_verticalOverflow(FontData* self, VerticalWrapMode value) { self->m_VerticalOverflow = value; }
// The repair after a load does not touch this value, so a zero or negative spacing from stored
// data comes back as it was.
float FontData_get_lineSpacing(FontData* self) { return self->m_LineSpacing; }
void FontData_set_lineSpacing(FontData* self, float value) { self->m_LineSpacing = value; }

// Nothing is prepared before writing, so sizes out of range are stored as they stand and corrected
// when read back. The method has to exist because the class is registered as an
// ISerializationCallbackReceiver.
void FontData_OnBeforeSerialize(FontData*) {}
}

// Allocates first, then constructs. All sizes are 0, which already satisfies the order that
// FontData_OnAfterDeserialize enforces.
FontData* FontData_New()
{
    auto* data = reinterpret_cast<FontData*>(kavrin_object_new(ZolvaEngine_UI_FontData));
    FontData_ctor(data);
    return data;
}

// Each call builds a separate record, so a caller may change the result without affecting other
// texts. m_Font is not assigned and stays null; the caller supplies the font.
FontData* FontData_get_defaultFontData()
{
    FontData* data = FontData_New();
    // Has to lie between the m_MinSize and m_MaxSize set below. 14 within 10 to 40 does, so a
    // default record passes through a save and load unchanged.
    data->m_FontSize = 14;
    data->m_LineSpacing = 1.0f;
    data->m_FontStyle = FontStyle::Normal;
    data->m_BestFit = false;
    // The limits are filled in although best fit starts switched off, so turning it on later finds
    // a usable range instead of zeros.
    data->m_MinSize = 10;
    data->m_MaxSize = 40;
    data->m_Alignment = TextAnchor::UpperLeft;
    data->m_HorizontalOverflow = HorizontalWrapMode::Wrap;
    data->m_VerticalOverflow = VerticalWrapMode::Truncate;
    // Must be set explicitly, since a newly allocated record has it false.
    data->m_RichText = true;
    data->m_AlignByGeometry = false;
    return data;
}

// Expects the fields to be filled from stored data already. Stored sizes of 500, with limits 20
// and 100, become 300, 20 and 300; a size of 12 with limits 20 and 8 becomes 12, 12 and 12.
// Running it again changes nothing.
void FontData_OnAfterDeserialize(FontData* self)
{
    // In this order: the size first, then the limits around it (a minimum above the size comes
    // down to it, a maximum below it goes up to it).
    self->m_FontSize = std::clamp(self->m_FontSize, 0, kFontDataMaxStoredSize);
    // Uses the size already clamped above: std::clamp requires its lower bound not to exceed its
    // upper one, and a raw size of -5 would give the bounds 0 and -5.
    self->m_MinSize = std::clamp(self->m_MinSize, 0, self->m_FontSize);
    // Here the clamped size is the lower bound and cannot exceed 300; a raw 500 would turn the
    // bounds round. A stored maximum of 0 rises to the font size.
    self->m_MaxSize = std::clamp(self->m_MaxSize, self->m_FontSize, kFontDataMaxStoredSize);
}
}
}

using namespace ZolvaEngine::UI;

// The field names and the names in the FormerlySerializedAs attributes tie the record to stored
// data, so renaming a field here affects loading as well as code. The callback interface in the
// declaration is what connects FontData_OnAfterDeserialize to the load; the setters never call it.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_FontData, FontData, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.FontData : ZolvaEngine.ISerializationCallbackReceiver")
    KAVRIN_FIELD(m_Font, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"font\")] private")
    KAVRIN_FIELD(m_FontSize, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"fontSize\")] private")
    KAVRIN_FIELD(m_FontStyle, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"fontStyle\")] private")
    KAVRIN_FIELD(m_BestFit, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_MinSize, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_MaxSize, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Alignment, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"alignment\")] private")
    KAVRIN_FIELD(m_AlignByGeometry, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_RichText, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"richText\")] private")
    KAVRIN_FIELD(m_HorizontalOverflow, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_VerticalOverflow, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_LineSpacing, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(FontData_ctor, "public .ctor()")
    KAVRIN_METHOD(FontData_get_defaultFontData, "public static get_defaultFontData()")
    KAVRIN_METHOD(FontData_get_font, "public get_font()")
    KAVRIN_METHOD(FontData_set_font, "public set_font(value)")
    KAVRIN_METHOD(FontData_get_fontSize, "public get_fontSize()")
    KAVRIN_METHOD(FontData_set_fontSize, "public set_fontSize(value)")
    KAVRIN_METHOD(FontData_get_fontStyle, "public get_fontStyle()")
    KAVRIN_METHOD(FontData_set_fontStyle, "public set_fontStyle(value)")
    KAVRIN_METHOD(FontData_get_bestFit, "public get_bestFit()")
    KAVRIN_METHOD(FontData_set_bestFit, "public set_bestFit(value)")
    KAVRIN_METHOD(FontData_get_minSize, "public get_minSize()")
    KAVRIN_METHOD(FontData_set_minSize, "public set_minSize(value)")
    KAVRIN_METHOD(FontData_get_maxSize, "public get_maxSize()")
    KAVRIN_METHOD(FontData_set_maxSize, "public set_maxSize(value)")
    KAVRIN_METHOD(FontData_get_alignment, "public get_alignment()")
    KAVRIN_METHOD(FontData_set_alignment, "public set_alignment(value)")
    KAVRIN_METHOD(FontData_get_alignByGeometry, "public get_alignByGeometry()")
    KAVRIN_METHOD(FontData_set_alignByGeometry, "public set_alignByGeometry(value)")
    KAVRIN_METHOD(FontData_get_richText, "public get_richText()")
    KAVRIN_METHOD(FontData_set_richText, "public set_richText(value)")
    KAVRIN_METHOD(FontData_get_horizontalOverflow, "public get_horizontalOverflow()")
    KAVRIN_METHOD(FontData_set_horizontalOverflow, "public set_horizontalOverflow(value)")
    KAVRIN_METHOD(FontData_get_verticalOverflow, "public get_verticalOverflow()")
    KAVRIN_METHOD(FontData_set_verticalOverflow, "public set_verticalOverflow(value)")
    KAVRIN_METHOD(FontData_get_lineSpacing, "public get_lineSpacing()")
    KAVRIN_METHOD(FontData_set_lineSpacing, "public set_lineSpacing(value)")
    KAVRIN_METHOD(FontData_OnBeforeSerialize, "public virtual OnBeforeSerialize()")
    KAVRIN_METHOD(FontData_OnAfterDeserialize, "public virtual OnAfterDeserialize()")
KAVRIN_END_CLASS()
