// The automatic-layout tree: entries, groups, size constraints and wrapped-text entries, with the
// four passes run on a root group in this order: measure widths (bottom-up), place horizontally
// (top-down), measure heights (bottom-up, once every node knows its width, so wrapped text can
// measure its height) and place vertically (top-down). The passes and style steps are virtual so
// that derived groups (scroll groups) take part with their own rules.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>


namespace ZolvaEngine
{
namespace
{
using kavrin::String;
using EntryList = kavrin::List<GUILayoutEntry*>;

// The sides of an offset are native whole numbers, so a margin written back by a layout pass loses
// any fraction.
KAVRIN_EXTERN(GUILayoutNative_get_left, "ZolvaEngine.RectOffset::get_left()", int32_t(RectOffset*));
KAVRIN_EXTERN(GUILayoutNative_get_right, "ZolvaEngine.RectOffset::get_right()", int32_t(RectOffset*));
KAVRIN_EXTERN(GUILayoutNative_get_top, "ZolvaEngine.RectOffset::get_top()", int32_t(RectOffset*));
KAVRIN_EXTERN(GUILayoutNative_get_bottom, "ZolvaEngine.RectOffset::get_bottom()", int32_t(RectOffset*));
KAVRIN_EXTERN(GUILayoutNative_set_left, "ZolvaEngine.RectOffset::set_left(System.Int32)", void(RectOffset*, int32_t));
KAVRIN_EXTERN(GUILayoutNative_set_right, "ZolvaEngine.RectOffset::set_right(System.Int32)", void(RectOffset*, int32_t));
KAVRIN_EXTERN(GUILayoutNative_set_top, "ZolvaEngine.RectOffset::set_top(System.Int32)", void(RectOffset*, int32_t));
KAVRIN_EXTERN(GUILayoutNative_set_bottom, "ZolvaEngine.RectOffset::set_bottom(System.Int32)", void(RectOffset*, int32_t));
// A fixed size of 0 means the style sets none; both ApplyStyle and the measuring pass test for
// exactly that.
KAVRIN_EXTERN(GUILayoutNative_get_fixedWidth, "ZolvaEngine.GUIStyle::get_fixedWidth()", float(GUIStyle*));
KAVRIN_EXTERN(GUILayoutNative_get_fixedHeight, "ZolvaEngine.GUIStyle::get_fixedHeight()", float(GUIStyle*));
KAVRIN_EXTERN(GUILayoutNative_get_stretchWidth, "ZolvaEngine.GUIStyle::get_stretchWidth()", bool(GUIStyle*));
KAVRIN_EXTERN(GUILayoutNative_get_stretchHeight, "ZolvaEngine.GUIStyle::get_stretchHeight()", bool(GUIStyle*));

// The four sides of an offset, read once.
struct GUILayoutSides
{
    // Kept as floats so that the passes can mix them with sizes without casts.
    float left, right, top, bottom;
    float Horizontal() const { return left + right; }
    float Vertical() const { return top + bottom; }
};
// A missing offset counts as four zero sides, so callers need no null check. Reads all four, for
// the style step, which copies a whole margin.
GUILayoutSides GUILayoutSidesOf(RectOffset* offset)
{
    if (offset == nullptr)
        return GUILayoutSides{0, 0, 0, 0};
    return GUILayoutSides{static_cast<float>(GUILayoutNative_get_left(offset)), static_cast<float>(GUILayoutNative_get_right(offset)),
                          static_cast<float>(GUILayoutNative_get_top(offset)), static_cast<float>(GUILayoutNative_get_bottom(offset))};
}

// The two sides of an offset along one axis (left and right, or top and bottom), the others 0:
// a pass reads only its own axis, and each side is a native call.
GUILayoutSides GUILayoutAxisSidesOf(RectOffset* offset, bool horizontal)
{
    if (offset == nullptr)
        return GUILayoutSides{0, 0, 0, 0};
    if (horizontal)
        return GUILayoutSides{static_cast<float>(GUILayoutNative_get_left(offset)), static_cast<float>(GUILayoutNative_get_right(offset)), 0, 0};
    return GUILayoutSides{0, 0, static_cast<float>(GUILayoutNative_get_top(offset)), static_cast<float>(GUILayoutNative_get_bottom(offset))};
}

// The spare queues and the dump indentation are shared by all entries and groups, which is why
// they sit in the entry class's statics.
GUILayoutEntryStatics* GUILayoutEntryFields() { return kavrin::ClassStatics<GUILayoutEntryStatics>(ZolvaEngine_GUILayoutEntry); }
void GUILayoutEntry_cctor()
{
    GUILayoutEntryFields()->kLayoutPassRect = Rect{0, 0, 1, 1};
    GUILayoutEntryFields()->s_DumpIndent = 0;
    GUILayoutEntryFields()->s_SpareEntries = kavrin_object_new(List_GUILayoutEntry);
    GUILayoutEntryFields()->s_SpareGroups = kavrin_object_new(List_GUILayoutEntry);
    // A head is the index of the next spare to hand out. Zero with an empty list means there are
    // none.
    GUILayoutEntryFields()->s_SpareEntryHead = GUILayoutEntryFields()->s_SpareGroupHead = 0;
}

// Finds the base class's declaration by name and parameter count. Callers keep the result in a
// function-local static, so the lookup runs once per method, and CallVirtual then picks the
// override for the object at hand.
kavrin::Method* GUILayoutEntryVirtual(const char* name, int parameters)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_GUILayoutEntry, name, parameters);
}

// Declared ahead because the dispatcher below calls both by name before their definitions.
void GUILayoutEntry_ApplyStyle(GUILayoutEntry* self, GUIStyle* style);
void GUILayoutGroup_ApplyStyle(GUILayoutGroup* self, GUIStyle* style);

// Plain entries and groups run their own step directly (see GUILayoutEntry_CallMeasureWidth).
void GUILayoutCallApplyStyle(GUILayoutEntry* self, GUIStyle* style)
{
    // Compares the exact class. A class derived from the group must not match here, or its own
    // override would be bypassed.
    kavrin::Class* klass = kavrin_object_get_class(&self->header);
    if (klass == ZolvaEngine_GUILayoutEntry)
        return GUILayoutEntry_ApplyStyle(self, style);
    if (klass == ZolvaEngine_GUILayoutGroup)
        return GUILayoutGroup_ApplyStyle(reinterpret_cast<GUILayoutGroup*>(self), style);
    static kavrin::Method* const method = GUILayoutEntryVirtual("ApplyStyle", 1);
    kavrin::CallVirtual<void>(method, self, style);
}

// Spacers are entries of the utility's spacer style; before it exists there are none. A pass
// looks the style up once per group.
GUIStyle* GUILayoutSpacerStyle() { return GUILayoutUtility_Statics()->s_SpacerStyle; }
// Compares style objects, not names. The null check keeps entries without a style from counting as
// spacers before the spacer style exists.
bool GUILayoutIsSpacer(GUILayoutEntry* entry, GUIStyle* spacer) { return spacer != nullptr && entry->m_Style == spacer; }

// The sides along one axis of the last two offsets a group's loop over its children read:
// siblings mostly share a style or two, and each side is a native call. Nothing writes a margin
// while a group goes through its children (a style-less child group writes its own margin in its
// own measure, before its parent reads it), so within the loop an offset keeps its sides.
struct GUILayoutSidesMemo
{
    // Offsets are told apart by pointer, and the axis is not part of the key, so one memo must
    // serve one axis only.
    RectOffset* offsets[2] = {nullptr, nullptr};
    GUILayoutSides sides[2] = {};
    // The slot to fill next. It flips when a slot is filled, not on a hit, so the slots are
    // replaced in the order they were filled.
    int32_t older = 0;
};
// Looks in both slots before asking the native side. Margins A, B, A, B cost two reads; a third
// offset C then replaces A, the one filled first.
GUILayoutSides GUILayoutMemoSidesOf(GUILayoutSidesMemo& memo, RectOffset* offset, bool horizontal)
{
    if (offset == nullptr)
        return GUILayoutSides{0, 0, 0, 0};
    for (int32_t i = 0; i < 2; ++i)
        if (memo.offsets[i] == offset)
            return memo.sides[i];
    const int32_t slot = memo.older;
    memo.offsets[slot] = offset;
    memo.sides[slot] = GUILayoutAxisSidesOf(offset, horizontal);
    memo.older = 1 - slot;
    return memo.sides[slot];
}

// The lower limit is tested first, so it wins for a value below it even if the limits are crossed.
float GUILayoutClamp(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}
// The fraction is held to 0 to 1, so the result never leaves the span between the two ends: from
// 10 to 30 at 0.25 gives 15, and at 2 gives 30.
float GUILayoutLerp(float from, float to, float t) { return from + (to - from) * GUILayoutClamp(t, 0, 1); }

// The field is typed as a plain object, so this cast is only valid while it holds a
// List_GUILayoutEntry.
EntryList* GUILayoutEntriesOf(GUILayoutGroup* self) { return reinterpret_cast<EntryList*>(self->entries); }

// --- entries ---------------------------------------------------------------------------------

void GUILayoutEntry_ctorStyle(GUILayoutEntry* self, float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style)
{
    self->minWidth = minWidth;
    self->maxWidth = maxWidth;
    self->minHeight = minHeight;
    self->maxHeight = maxHeight;
    // Applying a style reads it, so a missing one is replaced by the none style before that step.
    if (style == nullptr)
        style = GUIStyle_get_noneStyle();
    self->m_Style = style;
    GUILayoutCallApplyStyle(self, style);
}
// The style comes first and the constraints second, so that a constraint can overrule the style: a
// fixed width turns off the stretching the style had just switched on. The style must not be null,
// since no replacement is made here.
void GUILayoutEntry_ctorConstraints(GUILayoutEntry* self, float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                                    GUILayoutConstraintArray* constraints)
{
    self->minWidth = minWidth;
    self->maxWidth = maxWidth;
    self->minHeight = minHeight;
    self->maxHeight = maxHeight;
    self->m_Style = style;
    GUILayoutCallApplyStyle(self, style);
    GUILayoutEntry_CallApplyConstraints(self, constraints);
}

// A plain entry hands out its style's own offset, not a copy. Writing to it would change the
// margin of everything using that style.
RectOffset* GUILayoutEntry_GetMargin(GUILayoutEntry* self) { return GUIStyle_get_margin(self->m_Style); }
// Nothing to measure: a plain entry's limits are complete once it is constructed. Wrapped text and
// groups are the ones that work theirs out in these passes.
void GUILayoutEntry_MeasureWidth(GUILayoutEntry*) {}
void GUILayoutEntry_MeasureHeight(GUILayoutEntry*) {}
// Sets only the x half of the rectangle. The y half follows in the vertical pass, after heights
// have been measured for this width.
void GUILayoutEntry_PlaceHorizontally(GUILayoutEntry* self, float x, float width)
{
    self->rect.m_XMin = x;
    self->rect.m_Width = width;
}
void GUILayoutEntry_PlaceVertically(GUILayoutEntry* self, float y, float height)
{
    self->rect.m_YMin = y;
    self->rect.m_Height = height;
}

// A fixed size beats stretching, so the weight is 1 only when the style stretches and has no fixed
// size on that axis. The limits are not touched here.
void GUILayoutEntry_ApplyStyle(GUILayoutEntry* self, GUIStyle* style)
{
    self->stretchX = GUILayoutNative_get_fixedWidth(style) == 0 && GUILayoutNative_get_stretchWidth(style) ? 1 : 0;
    self->stretchY = GUILayoutNative_get_fixedHeight(style) == 0 && GUILayoutNative_get_stretchHeight(style) ? 1 : 0;
    self->m_Style = style;
}

// A constraint's value: a boxed float for the size kinds, a boxed int for the others; anything
// else is a cast error, as an unboxing cast would be.
float GUILayoutConstraintFloat(GUILayoutConstraint* constraint)
{
    // The type must match exactly. A boxed int given for a width raises a cast error instead of
    // being converted, because reading its bytes as a float would give a wrong number.
    if (constraint->value == nullptr)
        kavrin_raise_null_reference();
    kavrin::Class* klass = kavrin_object_get_class(constraint->value);
    if (klass != System_Single)
        kavrin_raise_invalid_cast(klass, System_Single);
    return *static_cast<float*>(kavrin_object_unbox(constraint->value));
}
// The strict counterpart for whole numbers, used for stretch weights and for a group's spacing.
int32_t GUILayoutConstraintInt(GUILayoutConstraint* constraint)
{
    if (constraint->value == nullptr)
        kavrin_raise_null_reference();
    kavrin::Class* klass = kavrin_object_get_class(constraint->value);
    if (klass != System_Int32)
        kavrin_raise_invalid_cast(klass, System_Int32);
    return *static_cast<int32_t*>(kavrin_object_unbox(constraint->value));
}

// Applies the constraints in array order, so a later one overrules an earlier one on the same
// axis. A null array changes nothing at all. A null element raises, with the ones before it
// already applied.
void GUILayoutEntry_ApplyConstraints(GUILayoutEntry* self, GUILayoutConstraintArray* constraints)
{
    if (constraints == nullptr)
        return;
    for (uint32_t i = 0; i < constraints->length; ++i)
    {
        GUILayoutConstraint* constraint = constraints->data()[i];
        if (constraint == nullptr)
            kavrin_raise_null_reference();
        switch (constraint->kind)
        {
            case kGUILayoutFixedWidth:
                // Both limits become the same value, which leaves the placing pass no room to
                // resize the entry.
                self->minWidth = self->maxWidth = GUILayoutConstraintFloat(constraint);
                self->stretchX = 0;
                break;
            case kGUILayoutFixedHeight:
                self->minHeight = self->maxHeight = GUILayoutConstraintFloat(constraint);
                self->stretchY = 0;
                break;
            case kGUILayoutMinWidth:
                self->minWidth = GUILayoutConstraintFloat(constraint);
                // Keeps the limits ordered by raising the maximum: a minimum of 50 on an entry
                // with limits 0 and 0 gives 50 and 50. Stretching stays as it was.
                if (self->maxWidth < self->minWidth)
                    self->maxWidth = self->minWidth;
                break;
            case kGUILayoutMaxWidth:
                self->maxWidth = GUILayoutConstraintFloat(constraint);
                // Here the newer maximum wins and pulls the minimum down: limits 80 to 120 with a
                // maximum of 60 become 60 to 60.
                if (self->minWidth > self->maxWidth)
                    self->minWidth = self->maxWidth;
                // Stretching entries are sized past their maximum when placed, so a maximum only
                // holds with the weight at 0.
                self->stretchX = 0;
                break;
            case kGUILayoutMinHeight:
                self->minHeight = GUILayoutConstraintFloat(constraint);
                if (self->maxHeight < self->minHeight)
                    self->maxHeight = self->minHeight;
                break;
            case kGUILayoutMaxHeight:
                self->maxHeight = GUILayoutConstraintFloat(constraint);
                if (self->minHeight > self->maxHeight)
                    self->minHeight = self->maxHeight;
                self->stretchY = 0;
                break;
            // Stored as a weight, not just on or off: with spare room to share, a value of 3 earns
            // three times the share of a value of 1.
            case kGUILayoutStretchWidth: self->stretchX = GUILayoutConstraintInt(constraint); break;
            case kGUILayoutStretchHeight: self->stretchY = GUILayoutConstraintInt(constraint); break;
            // Kinds that mean nothing to a single entry are skipped; spacing, for one, is picked
            // up by GUILayoutGroup_ApplyConstraints.
            default: break;
        }
    }
    // Straightens out limits that came crossed from the constructor, such as 40 to 20, which
    // becomes 40 to 40. A maximum of 0 means not set and must stay 0, because measuring fills it
    // in later.
    if (self->maxWidth != 0 && self->maxWidth < self->minWidth)
        self->maxWidth = self->minWidth;
    if (self->maxHeight != 0 && self->maxHeight < self->minHeight)
        self->maxHeight = self->minHeight;
}

// Builds one line with style, class, rectangle and limits. The indentation comes from the shared
// s_DumpIndent, which GUILayoutGroup_ToString raises around its children. A plus sign after a
// range marks an axis that stretches.
String* GUILayoutEntry_ToString(GUILayoutEntry* self)
{
    std::string text(static_cast<size_t>(std::max(0, GUILayoutEntryFields()->s_DumpIndent)), ' ');
    std::string styleName = "(no style)";
    String* name = self->m_Style != nullptr ? GUIStyle_get_name(self->m_Style) : nullptr;
    // Tells an entry without a style apart from one whose style has no name, which prints as
    // nothing.
    if (self->m_Style != nullptr)
        styleName.clear();
    if (name != nullptr)
    {
        size_t length = 0;
        char* utf8 = kavrin_string_to_utf8(name, &length);
        styleName.assign(utf8 != nullptr ? utf8 : "", utf8 != nullptr ? length : 0);
        // The text was copied into styleName just above, so the converted buffer can be released
        // here.
        kavrin_free(utf8);
    }
    // Trims the six decimals std::to_string writes: 12.500000 becomes 12.5, and 100.000000 becomes
    // 100. with the point removed after it. The zeros before the point survive because the point
    // stops the search.
    auto number = [](float value) {
        std::string s = std::to_string(value);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    };
    text += styleName + " " + kavrin_class_get_name(kavrin_object_get_class(&self->header)) + " x: " + number(self->rect.m_XMin) + "-" +
            number(self->rect.m_XMin + self->rect.m_Width) + ", y: " + number(self->rect.m_YMin) + "-" + number(self->rect.m_YMin + self->rect.m_Height) +
            "   -   W: " + number(self->minWidth) + "-" + number(self->maxWidth) + (self->stretchX != 0 ? "+" : "") +
            ", H: " + number(self->minHeight) + "-" + number(self->maxHeight) + (self->stretchY != 0 ? "+" : "");
    return kavrin_string_new(text.c_str());
}

GUIStyle* GUILayoutEntry_get_styleProp(GUILayoutEntry* self) { return self->m_Style; }
// Applies the style again, which recomputes the stretch weights and so discards any that a
// constraint had set. The size limits stay.
void GUILayoutEntry_set_styleProp(GUILayoutEntry* self, GUIStyle* style)
{
    self->m_Style = style;
    GUILayoutCallApplyStyle(self, style);
}

// --- groups ----------------------------------------------------------------------------------

// The group constructor's work on a group that is new or spare: the child list and the margin
// offset of a spare group are kept (emptied and overwritten) when they are of their own kinds.
void GUILayoutGroupInit(GUILayoutGroup* self)
{
    // The fields come first: the entry constructor's ApplyStyle is this class's override, which
    // copies the style's margin into ownMargin.
    if (self->entries != nullptr && kavrin_object_get_class(self->entries) == List_GUILayoutEntry)
        kavrin::list_detail::Clear(GUILayoutEntriesOf(self));
    else
        self->entries = kavrin_object_new(List_GUILayoutEntry);
    // Every field below has to be set again, since a spare group still carries the values of its
    // last use.
    self->vertical = true;
    self->originAtZero = false;
    self->spacing = 0;
    self->belongsToWindow = false;
    self->windowId = -1;
    self->nextEntryIndex = 0;
    // Measuring resets these totals for a group with children. An empty group returns from
    // measuring early and keeps the values set here.
    self->stretchSumX = self->stretchSumY = 100;
    self->heightOptionGiven = self->widthOptionGiven = false;
    self->contentMinWidth = self->contentMaxWidth = self->contentMinHeight = self->contentMaxHeight = 100;
    // An offset of its own with a record: a borrowed one would write into its source style.
    RectOffset* kept = self->ownMargin;
    // Each test rules out an offset that must not be written to: none at all, one of another
    // class, one that belongs to a style, or one without a native record.
    if (kept == nullptr || kavrin_object_get_class(&kept->header) != ZolvaEngine_RectOffset || kept->m_SourceStyle != nullptr || kept->m_Ptr == 0)
    {
        auto* margin = reinterpret_cast<RectOffset*>(kavrin_object_new(ZolvaEngine_RectOffset));
        kavrin::Object* exception = nullptr;
        kavrin_runtime_object_init_exception(&margin->header, &exception);
        // The constructor's exception is raised before the field is assigned, so ownMargin never
        // points to a half-built offset.
        if (exception != nullptr)
            kavrin_raise_exception(exception);
        self->ownMargin = margin;
    }
    self->base.rect = Rect{0, 0, 0, 0};
    // Zero limits mean not set, so measuring takes them from the children. This call comes last
    // because applying the style writes into ownMargin, which has to exist by then.
    GUILayoutEntry_ctorStyle(&self->base, 0, 0, 0, 0, GUIStyle_get_noneStyle());
}

void GUILayoutGroup_ctor(GUILayoutGroup* self) { GUILayoutGroupInit(self); }

// Copies the style's margin instead of pointing to it. Measuring may write the children's outer
// margins into ownMargin, and with a shared offset that would change the style itself.
void GUILayoutGroup_ApplyStyle(GUILayoutGroup* self, GUIStyle* style)
{
    GUILayoutEntry_ApplyStyle(&self->base, style);
    GUILayoutSides margin = GUILayoutSidesOf(GUIStyle_get_margin(style));
    GUILayoutNative_set_left(self->ownMargin, static_cast<int32_t>(margin.left));
    GUILayoutNative_set_right(self->ownMargin, static_cast<int32_t>(margin.right));
    GUILayoutNative_set_top(self->ownMargin, static_cast<int32_t>(margin.top));
    GUILayoutNative_set_bottom(self->ownMargin, static_cast<int32_t>(margin.bottom));
}

void GUILayoutGroup_ApplyConstraints(GUILayoutGroup* self, GUILayoutConstraintArray* constraints)
{
    if (constraints == nullptr)
        return;
    // This call also raises on a null element, which is why the loop below reads each constraint
    // without checking it.
    GUILayoutEntry_ApplyConstraints(&self->base, constraints);
    for (uint32_t i = 0; i < constraints->length; ++i)
    {
        GUILayoutConstraint* constraint = constraints->data()[i];
        switch (constraint->kind)
        {
            // Any limit on the width sets the flag, which the height pass reads: it makes that
            // pass keep the children's margins inside the group. The height options do the same
            // for the width pass.
            case kGUILayoutFixedWidth:
            case kGUILayoutMinWidth:
            case kGUILayoutMaxWidth: self->widthOptionGiven = true; break;
            case kGUILayoutFixedHeight:
            case kGUILayoutMinHeight:
            case kGUILayoutMaxHeight: self->heightOptionGiven = true; break;
            // The spacing has to be a boxed int; a boxed float raises a cast error.
            case kGUILayoutSpacing: self->spacing = static_cast<float>(GUILayoutConstraintInt(constraint)); break;
            default: break;
        }
    }
}

// A parent reads this offset after measuring the group, so it sees margins the group took over
// from its children.
RectOffset* GUILayoutGroup_GetMargin(GUILayoutGroup* self) { return self->ownMargin; }

// One axis of a group's measuring pass, so the width and height passes share their rules. The
// "stacking" axis is the one the children follow each other along.
struct GUILayoutAxis
{
    // Pointers to members let one function body work on either axis. The sets must not mix axes,
    // apart from otherOptionGiven, which deliberately names the flag of the opposite one.
    float GUILayoutEntry::*min;
    float GUILayoutEntry::*max;
    int32_t GUILayoutEntry::*stretch;
    int32_t GUILayoutGroup::*stretchSum;
    float GUILayoutGroup::*contentMin;
    float GUILayoutGroup::*contentMax;
    bool GUILayoutGroup::*otherOptionGiven;
    float GUILayoutSides::*lead;
    float GUILayoutSides::*trail;
    bool horizontal;
};
// The width pass looks at heightOptionGiven and the height pass at widthOptionGiven. Swapping them
// changes which groups keep their children's margins inside.
constexpr GUILayoutAxis kGUILayoutAxisX{&GUILayoutEntry::minWidth, &GUILayoutEntry::maxWidth, &GUILayoutEntry::stretchX,
                                         &GUILayoutGroup::stretchSumX, &GUILayoutGroup::contentMinWidth, &GUILayoutGroup::contentMaxWidth,
                                         &GUILayoutGroup::heightOptionGiven, &GUILayoutSides::left, &GUILayoutSides::right, true};
constexpr GUILayoutAxis kGUILayoutAxisY{&GUILayoutEntry::minHeight, &GUILayoutEntry::maxHeight, &GUILayoutEntry::stretchY,
                                         &GUILayoutGroup::stretchSumY, &GUILayoutGroup::contentMinHeight, &GUILayoutGroup::contentMaxHeight,
                                         &GUILayoutGroup::widthOptionGiven, &GUILayoutSides::top, &GUILayoutSides::bottom, false};

// Measures the children first, then sums them up along the stacking axis or takes the largest
// across it, and finally sets the group's own limits and weight. The content totals are kept on
// the group because GUILayoutGroupPlace shares out space by them. It is meant to run once per
// tree: a second run finds the maximum already set and drops the stretch weight.
void GUILayoutGroupMeasure(GUILayoutGroup* self, const GUILayoutAxis& axis)
{
    GUILayoutEntry& me = self->base;
    EntryList* entries = GUILayoutEntriesOf(self);
    GUIStyle* style = me.m_Style;
    GUILayoutSides pad = GUILayoutAxisSidesOf(GUIStyle_get_padding(style), axis.horizontal);
    // An empty group is exactly its padding on this axis, whatever limits it had before.
    if (entries->_size == 0)
    {
        me.*axis.min = me.*axis.max = axis.horizontal ? pad.Horizontal() : pad.Vertical();
        return;
    }
    // References into the group, so the sums below end up where the placing pass reads them.
    float& contentMin = self->*axis.contentMin;
    float& contentMax = self->*axis.contentMax;
    contentMin = contentMax = 0;
    self->*axis.stretchSum = 0;
    float leadEdge = 0, trailEdge = 0;
    // A vertical group stacks along y, so along x its children sit side by side (and vice versa).
    bool stacking = axis.horizontal ? !self->vertical : self->vertical;
    GUIStyle* const spacer = GUILayoutSpacerStyle();
    GUILayoutSidesMemo memo;
    if (!stacking)
    {
        bool first = true;
        for (int32_t i = 0; i < entries->_size; ++i)
        {
            GUILayoutEntry* child = kavrin::list_detail::GetItem(entries, i);
            // Recursion through the virtual step is what makes the pass bottom-up. It has to come
            // before the margin is read, because a child group may only now work out its margin.
            if (axis.horizontal)
                GUILayoutEntry_CallMeasureWidth(child);
            else
                GUILayoutEntry_CallMeasureHeight(child);
            GUILayoutSides m = GUILayoutMemoSidesOf(memo, GUILayoutEntry_CallGetMargin(child), axis.horizontal);
            if (!GUILayoutIsSpacer(child, spacer))
            {
                // The first real child sets both edges. Starting the minimum from 0 instead would
                // always leave it at 0.
                if (first)
                {
                    leadEdge = m.*axis.lead;
                    trailEdge = m.*axis.trail;
                    first = false;
                }
                else
                {
                    // The smallest margins become the group's shared edge. For margins 4 and 4 on
                    // a width of 100, and 10 and 2 on a width of 90, the edges are 4 and 2.
                    leadEdge = std::min(m.*axis.lead, leadEdge);
                    trailEdge = std::min(m.*axis.trail, trailEdge);
                }
                // Across a horizontal group the children's heights are taken without their margins.
                float across = axis.horizontal ? m.Horizontal() : 0;
                contentMin = std::max(child->*axis.min + across, contentMin);
                contentMax = std::max(child->*axis.max + across, contentMax);
            }
            // Spacers count here too, so a stretching spacer makes its group stretch.
            self->*axis.stretchSum += child->*axis.stretch;
        }
        if (axis.horizontal)
        {
            // Takes the shared edge back out, since it is added again as padding or passed on as
            // the group's margin. With the two children above, the larger of 108 and 102 less 6
            // leaves 102.
            contentMin -= leadEdge + trailEdge;
            contentMax -= leadEdge + trailEdge;
        }
    }
    else
    {
        float lastTrail = 0;
        bool first = true;
        for (int32_t i = 0; i < entries->_size; ++i)
        {
            GUILayoutEntry* child = kavrin::list_detail::GetItem(entries, i);
            if (axis.horizontal)
                GUILayoutEntry_CallMeasureWidth(child);
            else
                GUILayoutEntry_CallMeasureHeight(child);
            GUILayoutSides m = GUILayoutMemoSidesOf(memo, GUILayoutEntry_CallGetMargin(child), axis.horizontal);
            // A spacer adds its bare size, with no margin or spacing. It also leaves lastTrail
            // alone, so the margin of the child before it still counts for the child after it.
            if (GUILayoutIsSpacer(child, spacer))
            {
                contentMin += child->*axis.min;
                contentMax += child->*axis.max;
            }
            else
            {
                // Neighbouring margins overlap and do not add up: a trailing 4 next to a leading
                // 10 gives a gap of 10. The first child has no gap, because its leading margin
                // becomes the group's edge.
                float gap = first ? 0 : std::max(lastTrail, m.*axis.lead);
                first = false;
                contentMin += child->*axis.min + self->spacing + gap;
                contentMax += child->*axis.max + self->spacing + gap;
                lastTrail = m.*axis.trail;
            }
            self->*axis.stretchSum += child->*axis.stretch;
        }
        // Each real child added one spacing, which is one too many. Sizes 40 and 60 with spacing 5
        // and a gap of 10 add up to 120, and this brings them to 115.
        contentMin -= self->spacing;
        contentMax -= self->spacing;
        // The leading edge comes from the first entry even if it is a spacer, while the trailing
        // edge comes from the last child that is not one.
        leadEdge = GUILayoutAxisSidesOf(GUILayoutEntry_CallGetMargin(kavrin::list_detail::GetItem(entries, 0)), axis.horizontal).*axis.lead;
        trailEdge = lastTrail;
    }
    float padLead = 0, padTrail = 0;
    // With a style, or an option on the other axis, the children's edge margins stay inside the
    // group and overlap with its padding: padding 6 and margin 4 need 6, not 10. Otherwise the
    // branches below pass those margins outwards as the group's own, for the parent to space by.
    if (style != GUIStyle_get_noneStyle() || self->*axis.otherOptionGiven)
    {
        padLead = std::max(pad.*axis.lead, leadEdge);
        padTrail = std::max(pad.*axis.trail, trailEdge);
    }
    else if (axis.horizontal)
    {
        // The cast cuts off fractions. Writing here is the reason a group needs a margin offset
        // that no style shares.
        GUILayoutNative_set_left(self->ownMargin, static_cast<int32_t>(leadEdge));
        GUILayoutNative_set_right(self->ownMargin, static_cast<int32_t>(trailEdge));
    }
    else
    {
        GUILayoutNative_set_top(self->ownMargin, static_cast<int32_t>(leadEdge));
        GUILayoutNative_set_bottom(self->ownMargin, static_cast<int32_t>(trailEdge));
    }
    // A minimum set by a constraint can only enlarge the group: 200 against content of 115 stays
    // 200, while 50 gives way to 115.
    me.*axis.min = std::max(me.*axis.min, contentMin + padLead + padTrail);
    // A maximum of 0 means none was set, so the content decides it and the children's weights
    // carry over to the group. A group with a set maximum does not stretch at all.
    if (me.*axis.max == 0)
    {
        bool styleStretches = axis.horizontal ? GUILayoutNative_get_stretchWidth(style) : GUILayoutNative_get_stretchHeight(style);
        me.*axis.stretch += self->*axis.stretchSum + (styleStretches ? 1 : 0);
        me.*axis.max = contentMax + padLead + padTrail;
    }
    else
        me.*axis.stretch = 0;
    // Content may need more than the maximum allows, and then the minimum wins.
    me.*axis.max = std::max(me.*axis.max, me.*axis.min);
    // The style's fixed size comes last and overrules content, constraints and stretching, even
    // when the children need more room.
    float fixed = axis.horizontal ? GUILayoutNative_get_fixedWidth(style) : GUILayoutNative_get_fixedHeight(style);
    if (fixed != 0)
    {
        me.*axis.min = me.*axis.max = fixed;
        me.*axis.stretch = 0;
    }
}

// Picks the pass for the axis and goes through the dispatchers, so a child group places its own
// children in turn.
void GUILayoutGroupPlaceChild(GUILayoutEntry* child, bool horizontal, float position, float size)
{
    if (horizontal)
        GUILayoutEntry_CallPlaceHorizontally(child, position, size);
    else
        GUILayoutEntry_CallPlaceVertically(child, position, size);
}

// Gives the group its share of one axis and divides it among the children. Across the stacking
// axis each child gets nearly the full size; along it, children grow from minimum to maximum
// together and the stretching ones share what is left. It relies on the content totals and margins
// from the measuring pass of the same axis.
void GUILayoutGroupPlace(GUILayoutGroup* self, const GUILayoutAxis& axis, float position, float size)
{
    GUILayoutEntry& me = self->base;
    EntryList* entries = GUILayoutEntriesOf(self);
    if (axis.horizontal)
    {
        // Recorded before anything adjusts the position, so the rectangle keeps the place the
        // parent gave it.
        me.rect.m_XMin = position;
        me.rect.m_Width = size;
    }
    else
    {
        me.rect.m_YMin = position;
        me.rect.m_Height = size;
        if (entries->_size == 0)
            return;
    }
    // The children then count from the group's own corner, while the group's rectangle above keeps
    // its position in the parent.
    if (self->originAtZero)
        position = 0;
    GUIStyle* style = me.m_Style;
    GUILayoutSides pad = GUILayoutAxisSidesOf(GUIStyle_get_padding(style), axis.horizontal);
    bool noneStyle = style == GUIStyle_get_noneStyle();
    bool stacking = axis.horizontal ? !self->vertical : self->vertical;
    GUILayoutSidesMemo memo;
    if (!stacking)
    {
        GUILayoutSides g = GUILayoutAxisSidesOf(self->ownMargin, axis.horizontal);
        for (int32_t i = 0; i < entries->_size; ++i)
        {
            GUILayoutEntry* child = kavrin::list_detail::GetItem(entries, i);
            GUILayoutSides m = GUILayoutMemoSidesOf(memo, GUILayoutEntry_CallGetMargin(child), axis.horizontal);
            float cp, cs;
            if (noneStyle)
            {
                // Undoes the group's margin and applies the child's instead, because a style-less
                // group passed its children's edges outwards. At position 4 and size 102 with own
                // margins 4 and 2, a child with margins 4 and 4 gets position 4 and size 100.
                cp = position - g.*axis.lead + m.*axis.lead;
                cs = size + (g.*axis.lead + g.*axis.trail) - (m.*axis.lead + m.*axis.trail);
            }
            else
            {
                // Padding and margin overlap here by the same rule as in measuring, so the sizes
                // worked out there fit.
                float lead = std::max(m.*axis.lead, pad.*axis.lead);
                float trail = std::max(m.*axis.trail, pad.*axis.trail);
                cp = position + lead;
                cs = size - trail - lead;
            }
            // A stretching child takes the whole size even past its maximum; any other is held
            // within its limits.
            GUILayoutGroupPlaceChild(child, axis.horizontal, cp, child->*axis.stretch != 0 ? cs : GUILayoutClamp(cs, child->*axis.min, child->*axis.max));
        }
        return;
    }
    // Only a group with a style insets its children. Without one, the outer margins already lie
    // outside the group.
    if (!noneStyle)
    {
        float lead = pad.*axis.lead;
        float trail = pad.*axis.trail;
        if (entries->_size != 0)
        {
            lead = std::max(lead, GUILayoutAxisSidesOf(GUILayoutEntry_CallGetMargin(kavrin::list_detail::GetItem(entries, 0)), axis.horizontal).*axis.lead);
            trail = std::max(trail, GUILayoutAxisSidesOf(GUILayoutEntry_CallGetMargin(kavrin::list_detail::GetItem(entries, entries->_size - 1)), axis.horizontal).*axis.trail);
        }
        position += lead;
        size -= trail + lead;
    }
    // Spacing is taken off first, one for each gap between entries, so that only the remaining
    // room is shared out.
    float avail = size - self->spacing * static_cast<float>(entries->_size - 1);
    float contentMin = self->*axis.contentMin;
    float contentMax = self->*axis.contentMax;
    // Tells how far the children can grow from minimum towards maximum, as one shared fraction.
    // Children of 40 to 80 and 60 to 100 in 140 give 0.5, so they get 60 and 80. Equal totals
    // would divide by zero, hence the test. With too little room the fraction is 0 and the
    // children keep their minimum and run over the end.
    float t = contentMin == contentMax ? 0 : GUILayoutClamp((avail - contentMin) / (contentMax - contentMin), 0, 1);
    float extra = 0;
    // Room beyond all maximums goes to the stretch weights. In 220 the same two children, with
    // weight 1 each, get 20 extra and end at 100 and 120. Without any weight the room stays empty
    // after the last child.
    if (avail > contentMax && self->*axis.stretchSum >= 1)
        extra = (avail - contentMax) / static_cast<float>(self->*axis.stretchSum);
    float lastTrail = 0;
    bool first = true;
    GUIStyle* const spacer = GUILayoutSpacerStyle();
    for (int32_t i = 0; i < entries->_size; ++i)
    {
        GUILayoutEntry* child = kavrin::list_detail::GetItem(entries, i);
        float s = GUILayoutLerp(child->*axis.min, child->*axis.max, t) + extra * static_cast<float>(child->*axis.stretch);
        if (!GUILayoutIsSpacer(child, spacer))
        {
            GUILayoutSides m = GUILayoutMemoSidesOf(memo, GUILayoutEntry_CallGetMargin(child), axis.horizontal);
            // The first child's leading margin was dealt with above, by the inset or outside the
            // group, so counting it again would shift the whole row.
            float leadM = first ? 0 : m.*axis.lead;
            first = false;
            // The larger of the two touching margins is the gap, as it was when measuring.
            position += leadM < lastTrail ? lastTrail : leadM;
            lastTrail = m.*axis.trail;
        }
        // Only the values handed out are rounded, while the running position keeps its fraction.
        // Three children of 33.33 therefore start at 0, 33 and 67, and the rounding errors do not
        // add up along the row.
        GUILayoutGroupPlaceChild(child, axis.horizontal, GUILayoutRoundToEven(position), GUILayoutRoundToEven(s));
        position += s + self->spacing;
    }
}

void GUILayoutGroup_AddEntryMethod(GUILayoutGroup* self, GUILayoutEntry* entry) { GUILayoutGroup_AddEntry(self, entry); }

// Prints the group's own line, then each child four spaces deeper, then a closing brace at the
// group's depth. Children go through the virtual ToString, so nested groups print their own
// contents the same way.
String* GUILayoutGroup_ToString(GUILayoutGroup* self)
{
    GUILayoutEntryStatics* statics = GUILayoutEntryFields();
    std::string text;
    {
        String* own = GUILayoutEntry_ToString(&self->base);
        size_t length = 0;
        char* utf8 = kavrin_string_to_utf8(own, &length);
        text.assign(utf8, length);
        kavrin_free(utf8);
    }
    std::string contentHeight = std::to_string(self->contentMinHeight);
    // The minimum content height is cut to whole units at the decimal point: 115.000000 prints as
    // 115.
    text += " [" + contentHeight.substr(0, contentHeight.find('.')) + "] {\n";
    statics->s_DumpIndent += 4;
    EntryList* entries = GUILayoutEntriesOf(self);
    for (int32_t i = 0; i < entries->_size; ++i)
    {
        String* child = GUILayoutEntry_CallToString(kavrin::list_detail::GetItem(entries, i));
        size_t length = 0;
        char* utf8 = kavrin_string_to_utf8(child, &length);
        text.append(utf8, length);
        kavrin_free(utf8);
        text += "\n";
    }
    // Has to undo the increase exactly, because the indentation is shared by every later dump.
    statics->s_DumpIndent -= 4;
    text += std::string(static_cast<size_t>(std::max(0, statics->s_DumpIndent)), ' ') + "}";
    return kavrin_string_new(text.c_str());
}

// Returns null for a type that is not listed, and GUILayoutGroup_NextEntry then prints the number
// instead.
const char* GUILayoutEventTypeName(EventType type)
{
    switch (type)
    {
        case EventType::MouseDown: return "MouseDown";
        case EventType::MouseUp: return "MouseUp";
        case EventType::MouseMove: return "MouseMove";
        case EventType::MouseDrag: return "MouseDrag";
        case EventType::KeyDown: return "KeyDown";
        case EventType::KeyUp: return "KeyUp";
        case EventType::ScrollWheel: return "ScrollWheel";
        case EventType::Repaint: return "Repaint";
        case EventType::Layout: return "Layout";
        case EventType::Ignore: return "Ignore";
        case EventType::Used: return "Used";
        case EventType::ValidateCommand: return "ValidateCommand";
        case EventType::ExecuteCommand: return "ExecuteCommand";
    }
    return nullptr;
}

// --- wrapped text ----------------------------------------------------------------------------

void GUIWrappedTextEntry_ctor(GUIWrappedTextEntry* self, GUIStyle* style, GUIContent* content, GUILayoutConstraintArray* constraints)
{
    // Zero limits mean that each one is to be measured, unless a constraint sets it.
    GUILayoutEntry_ctorStyle(&self->base, 0, 0, 0, 0, style);
    // The entry needs a content of its own because the passes read it only after more controls
    // have been declared. A scratch content passed in would by then hold another control's text.
    auto* copy = reinterpret_cast<GUIContent*>(kavrin_object_new(ZolvaEngine_GUIContent));
    if (content != nullptr)
    {
        copy->m_Text = content->m_Text;
        copy->m_Image = content->m_Image;
        copy->m_Tooltip = content->m_Tooltip;
    }
    self->content = copy;
    GUILayoutEntry_CallApplyConstraints(&self->base, constraints);
    // Taken after the constraints, so a value other than 0 is a height somebody asked for. The
    // entry's own limits cannot tell that later, because measuring overwrites them.
    self->forcedMinHeight = self->base.minHeight;
    self->forcedMaxHeight = self->base.maxHeight;
}

// Fills in only the limits still at 0, and skips the text measurement when a constraint set both.
void GUIWrappedTextEntry_MeasureWidth(GUIWrappedTextEntry* self)
{
    GUILayoutEntry& me = self->base;
    if (me.minWidth != 0 && me.maxWidth != 0)
        return;
    float low = 0, high = 0;
    GUIStyle_WidthRange(me.m_Style, self->content, low, high);
    // Rounded up so that the entry is never narrower than its text: 41.2 becomes 42.
    if (me.minWidth == 0)
        me.minWidth = std::ceil(low);
    if (me.maxWidth == 0)
        me.maxWidth = std::ceil(high);
}

// Works from the width in the rectangle, so the horizontal placing must have run first; before
// that the width is not the final one. A fixed height of 30 sets both forced values, and the text
// is then not measured.
void GUIWrappedTextEntry_MeasureHeight(GUIWrappedTextEntry* self)
{
    GUILayoutEntry& me = self->base;
    if (self->forcedMinHeight != 0 && self->forcedMaxHeight != 0)
        return;
    float h = GUIStyle_HeightForWidth(me.m_Style, self->content, me.rect.m_Width);
    // Starts from the forced values each time, so measuring again after a change of width gives a
    // fresh height.
    me.minHeight = self->forcedMinHeight == 0 ? h : self->forcedMinHeight;
    me.maxHeight = self->forcedMaxHeight == 0 ? h : self->forcedMaxHeight;
}

void GUILayoutConstraint_ctor(GUILayoutConstraint* self, int32_t kind, kavrin::Object* value)
{
    self->kind = kind;
    self->value = value;
}
}

// Rounds to the nearest whole number and sends halves to the even one: 2.5 first gives 3, which is
// odd, and drops to 2, while 3.5 gives 4 and stays. It works in double so that adding 0.5 does not
// itself round a float.
float GUILayoutRoundToEven(float value)
{
    double wide = static_cast<double>(value);
    double nearest = std::floor(wide + 0.5);
    if (nearest - wide == 0.5 && std::fmod(nearest, 2.0) != 0)
        nearest -= 1.0;
    return static_cast<float>(nearest);
}

// The value is not checked against the kind here; a mismatch only raises once the constraint is
// applied to an entry.
GUILayoutConstraint* GUILayoutConstraint_New(int32_t kind, kavrin::Object* value)
{
    auto* constraint = reinterpret_cast<GUILayoutConstraint*>(kavrin_object_new(ZolvaEngine_GUILayoutConstraint));
    GUILayoutConstraint_ctor(constraint, kind, value);
    return constraint;
}
// Always allocates; GUILayoutEntry_Obtain tries a spare node first.
GUILayoutEntry* GUILayoutEntry_New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                                   GUILayoutConstraintArray* constraints)
{
    auto* entry = reinterpret_cast<GUILayoutEntry*>(kavrin_object_new(ZolvaEngine_GUILayoutEntry));
    GUILayoutEntry_ctorConstraints(entry, minWidth, maxWidth, minHeight, maxHeight, style, constraints);
    return entry;
}
GUILayoutGroup* GUILayoutGroup_New()
{
    // A new group has neither a child list nor a margin offset, so the shared initialiser makes
    // both.
    auto* group = reinterpret_cast<GUILayoutGroup*>(kavrin_object_new(ZolvaEngine_GUILayoutGroup));
    GUILayoutGroup_ctor(group);
    return group;
}
// Wrapped text entries are always new, because the spare queues take plain entries and plain
// groups only.
GUIWrappedTextEntry* GUIWrappedTextEntry_New(GUIStyle* style, GUIContent* content, GUILayoutConstraintArray* constraints)
{
    auto* entry = reinterpret_cast<GUIWrappedTextEntry*>(kavrin_object_new(ZolvaEngine_GUIWrappedTextEntry));
    GUIWrappedTextEntry_ctor(entry, style, content, constraints);
    return entry;
}
GUIStyle* GUILayoutEntry_get_style(GUILayoutEntry* self) { return self->m_Style; }
void GUILayoutEntry_set_style(GUILayoutEntry* self, GUIStyle* style) { GUILayoutEntry_set_styleProp(self, style); }

// Spare nodes. A layout event builds its tree anew while the tree it replaces is dropped; handing
// the dropped plain nodes (their child lists and margin offsets with them) to the next tree spares
// the collector nearly all of a layout event's garbage. The spares are queues taken in the order
// they were handed over: roots first, then the nodes below in declaration order, so the same
// declarations give every group the one whose child list already had room for its children. A
// spare node has no style, which no node of a tree lacks (applying a style reads it), so a node
// listed twice is handed over once.
namespace
{
// Entries and groups have separate queues, so a node taken from one can be used as that class
// without a check.
EntryList* GUILayoutSpares(bool groups)
{
    GUILayoutEntryStatics* statics = GUILayoutEntryFields();
    return reinterpret_cast<EntryList*>(groups ? statics->s_SpareGroups : statics->s_SpareEntries);
}
// Returns a reference, because taking a spare moves the head forward.
int32_t& GUILayoutSpareHead(bool groups)
{
    GUILayoutEntryStatics* statics = GUILayoutEntryFields();
    return groups ? statics->s_SpareGroupHead : statics->s_SpareEntryHead;
}

// Takes the oldest spare, or returns null when none is left. Moving an index avoids shifting the
// list on each take.
GUILayoutEntry* GUILayoutTakeSpare(bool groups)
{
    EntryList* spares = GUILayoutSpares(groups);
    int32_t& head = GUILayoutSpareHead(groups);
    if (head >= spares->_size)
        return nullptr;
    GUILayoutEntry* node = kavrin::list_detail::GetItem(spares, head);
    // Empties the slot so that the queue no longer refers to a node that is back in use.
    kavrin::list_detail::SetItem(spares, head, static_cast<GUILayoutEntry*>(nullptr));
    // Once the last spare is gone the list starts over at 0; without this the used slots at its
    // front would pile up.
    if (++head == spares->_size)
    {
        kavrin::list_detail::Clear(spares);
        head = 0;
    }
    return node;
}

// Queues one node and tells whether it did. Null, a node already queued and any class but the two
// plain ones are refused, so wrapped text and scroll groups are left to the collector.
bool GUILayoutSpare(GUILayoutEntry* node)
{
    if (node == nullptr || node->m_Style == nullptr)
        return false;
    kavrin::Class* klass = kavrin_object_get_class(&node->header);
    if (klass != ZolvaEngine_GUILayoutEntry && klass != ZolvaEngine_GUILayoutGroup)
        return false;
    // Clearing the style marks the node as spare, which is what the test at the top looks for when
    // the node turns up again.
    node->m_Style = nullptr;
    kavrin::list_detail::Add(GUILayoutSpares(klass == ZolvaEngine_GUILayoutGroup), node);
    return true;
}

// The children of a spare group, in order, each plain group followed by its own; the group's
// list is emptied after.
int32_t GUILayoutSpareChildren(GUILayoutGroup* group)
{
    // A list of some other class cannot be read as entries, so the group is handed over without
    // its children.
    if (group->entries == nullptr || kavrin_object_get_class(group->entries) != List_GUILayoutEntry)
        return 0;
    EntryList* children = GUILayoutEntriesOf(group);
    int32_t handed = 0;
    for (int32_t i = 0; i < children->_size; ++i)
    {
        GUILayoutEntry* child = kavrin::list_detail::GetItem(children, i);
        // A refused child is passed over with everything below it, so the entries inside a scroll
        // group are not reused.
        if (!GUILayoutSpare(child))
            continue;
        ++handed;
        if (kavrin_object_get_class(&child->header) == ZolvaEngine_GUILayoutGroup)
            handed += GUILayoutSpareChildren(reinterpret_cast<GUILayoutGroup*>(child));
    }
    // Without this, a reused group would keep references to nodes that have since gone to other
    // places.
    kavrin::list_detail::Clear(children);
    return handed;
}
}

// Does the same job as GUILayoutEntry_New, but without an allocation when a spare is at hand.
GUILayoutEntry* GUILayoutEntry_Obtain(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                                      GUILayoutConstraintArray* constraints)
{
    GUILayoutEntry* entry = GUILayoutTakeSpare(false);
    if (entry == nullptr)
        return GUILayoutEntry_New(minWidth, maxWidth, minHeight, maxHeight, style, constraints);
    // The constructor does not touch the rectangle, so the one from the last use is cleared here.
    entry->rect = Rect{0, 0, 0, 0};
    GUILayoutEntry_ctorConstraints(entry, minWidth, maxWidth, minHeight, maxHeight, style, constraints);
    return entry;
}

GUILayoutGroup* GUILayoutGroup_Obtain()
{
    auto* group = reinterpret_cast<GUILayoutGroup*>(GUILayoutTakeSpare(true));
    if (group == nullptr)
        return GUILayoutGroup_New();
    GUILayoutGroupInit(group);
    return group;
}

// Hands over both trees of a finished layout and returns the number of nodes queued. Either root
// may be null. Nothing may use the trees afterwards, since their nodes have lost their styles and
// their lists are emptied.
int32_t GUILayoutRecycleTrees(GUILayoutGroup* root, GUILayoutGroup* areas)
{
    const int32_t entriesBefore = GUILayoutSpares(false)->_size, groupsBefore = GUILayoutSpares(true)->_size;
    // Both roots go in before the children of either, to keep the order in which the next layout
    // asks for groups.
    const bool rootHanded = root != nullptr && GUILayoutSpare(&root->base);
    const bool areasHanded = areas != nullptr && GUILayoutSpare(&areas->base);
    int32_t handed = (rootHanded ? 1 : 0) + (areasHanded ? 1 : 0);
    if (rootHanded)
        handed += GUILayoutSpareChildren(root);
    if (areasHanded)
        handed += GUILayoutSpareChildren(areas);
    // This tree's nodes go before spares left from other trees: the declarations about to run
    // are most likely this tree's again.
    for (const auto& [groups, before] : {std::pair{false, entriesBefore}, std::pair{true, groupsBefore}})
    {
        EntryList* spares = GUILayoutSpares(groups);
        const int32_t head = GUILayoutSpareHead(groups);
        // Nothing to move unless there are both older spares still waiting and new ones behind
        // them. With head 2, 5 nodes before and 8 now, the nodes at 5 to 7 move to 2 to 4 and the
        // older three follow them.
        if (head < before && before < spares->_size)
        {
            GUILayoutEntry** items = kavrin::list_detail::Items(spares);
            std::rotate(items + head, items + before, items + spares->_size);
        }
    }
    return handed;
}

// Slots before the head have been handed out already, so they are not counted.
int32_t GUILayoutSpareEntryCount() { return GUILayoutSpares(false)->_size - GUILayoutSpareHead(false); }
int32_t GUILayoutSpareGroupCount() { return GUILayoutSpares(true)->_size - GUILayoutSpareHead(true); }

// Plain entries and plain groups make up most of a tree and both classes are internal to this
// module, so their own passes are called directly; any other class (wrapped text, scroll groups)
// goes through its virtual override.
inline kavrin::Class* GUILayoutClassOf(GUILayoutEntry* self) { return kavrin_object_get_class(&self->header); }

// Reached from the parent group's measuring loop; a child group measures its own children from
// here before it returns.
void GUILayoutEntry_CallMeasureWidth(GUILayoutEntry* self)
{
    kavrin::Class* klass = GUILayoutClassOf(self);
    if (klass == ZolvaEngine_GUILayoutEntry)
        return GUILayoutEntry_MeasureWidth(self);
    if (klass == ZolvaEngine_GUILayoutGroup)
        return GUILayoutGroup_MeasureWidth(reinterpret_cast<GUILayoutGroup*>(self));
    static kavrin::Method* const method = GUILayoutEntryVirtual("MeasureWidth", 0);
    kavrin::CallVirtual<void>(method, self);
}
// Must not run before the horizontal placing of the same tree, since wrapped text takes its height
// from the width placed there.
void GUILayoutEntry_CallMeasureHeight(GUILayoutEntry* self)
{
    kavrin::Class* klass = GUILayoutClassOf(self);
    if (klass == ZolvaEngine_GUILayoutEntry)
        return GUILayoutEntry_MeasureHeight(self);
    if (klass == ZolvaEngine_GUILayoutGroup)
        return GUILayoutGroup_MeasureHeight(reinterpret_cast<GUILayoutGroup*>(self));
    static kavrin::Method* const method = GUILayoutEntryVirtual("MeasureHeight", 0);
    kavrin::CallVirtual<void>(method, self);
}
// Passes on the position and width the parent chose; a group then shares them out among its own
// children.
void GUILayoutEntry_CallPlaceHorizontally(GUILayoutEntry* self, float x, float width)
{
    kavrin::Class* klass = GUILayoutClassOf(self);
    if (klass == ZolvaEngine_GUILayoutEntry)
        return GUILayoutEntry_PlaceHorizontally(self, x, width);
    if (klass == ZolvaEngine_GUILayoutGroup)
        return GUILayoutGroup_PlaceHorizontally(reinterpret_cast<GUILayoutGroup*>(self), x, width);
    static kavrin::Method* const method = GUILayoutEntryVirtual("PlaceHorizontally", 2);
    kavrin::CallVirtual<void>(method, self, x, width);
}
// The last pass; after it the rectangle of every placed entry is complete.
void GUILayoutEntry_CallPlaceVertically(GUILayoutEntry* self, float y, float height)
{
    kavrin::Class* klass = GUILayoutClassOf(self);
    if (klass == ZolvaEngine_GUILayoutEntry)
        return GUILayoutEntry_PlaceVertically(self, y, height);
    if (klass == ZolvaEngine_GUILayoutGroup)
        return GUILayoutGroup_PlaceVertically(reinterpret_cast<GUILayoutGroup*>(self), y, height);
    static kavrin::Method* const method = GUILayoutEntryVirtual("PlaceVertically", 2);
    kavrin::CallVirtual<void>(method, self, y, height);
}
// A group must come through here rather than call the entry's version directly, or its spacing and
// option flags would not be set.
void GUILayoutEntry_CallApplyConstraints(GUILayoutEntry* self, GUILayoutConstraintArray* constraints)
{
    kavrin::Class* klass = GUILayoutClassOf(self);
    if (klass == ZolvaEngine_GUILayoutEntry)
        return GUILayoutEntry_ApplyConstraints(self, constraints);
    if (klass == ZolvaEngine_GUILayoutGroup)
        return GUILayoutGroup_ApplyConstraints(reinterpret_cast<GUILayoutGroup*>(self), constraints);
    static kavrin::Method* const method = GUILayoutEntryVirtual("ApplyConstraints", 1);
    kavrin::CallVirtual<void>(method, self, constraints);
}
// For a plain entry this is the style's own offset and for a group its private one, so callers
// should only read it.
RectOffset* GUILayoutEntry_CallGetMargin(GUILayoutEntry* self)
{
    kavrin::Class* klass = GUILayoutClassOf(self);
    if (klass == ZolvaEngine_GUILayoutEntry)
        return GUILayoutEntry_GetMargin(self);
    if (klass == ZolvaEngine_GUILayoutGroup)
        return GUILayoutGroup_GetMargin(reinterpret_cast<GUILayoutGroup*>(self));
    static kavrin::Method* const method = GUILayoutEntryVirtual("GetMargin", 0);
    return kavrin::CallVirtual<RectOffset*>(method, self);
}
// Always dispatches virtually, from the base object's method, so every class prints with its own
// ToString.
String* GUILayoutEntry_CallToString(GUILayoutEntry* self)
{
    static kavrin::Method* const method = kavrin_class_get_method_from_name(System_Object, "ToString", 0);
    return kavrin::CallVirtual<String*>(method, self);
}

// The four passes differ only in the axis they hand on, so a change to the shared functions
// affects both directions.
void GUILayoutGroup_MeasureWidth(GUILayoutGroup* self) { GUILayoutGroupMeasure(self, kGUILayoutAxisX); }
void GUILayoutGroup_MeasureHeight(GUILayoutGroup* self) { GUILayoutGroupMeasure(self, kGUILayoutAxisY); }
void GUILayoutGroup_PlaceHorizontally(GUILayoutGroup* self, float x, float width) { GUILayoutGroupPlace(self, kGUILayoutAxisX, x, width); }
void GUILayoutGroup_PlaceVertically(GUILayoutGroup* self, float y, float height) { GUILayoutGroupPlace(self, kGUILayoutAxisY, y, height); }
// Adds at the end. The order of adding is the order in which children are placed and later
// replayed.
void GUILayoutGroup_AddEntry(GUILayoutGroup* self, GUILayoutEntry* entry) { kavrin::list_detail::Add(GUILayoutEntriesOf(self), entry); }
int32_t GUILayoutGroup_EntryCount(GUILayoutGroup* self) { return GUILayoutEntriesOf(self)->_size; }
GUILayoutEntry* GUILayoutGroup_EntryAt(GUILayoutGroup* self, int32_t index) { return kavrin::list_detail::GetItem(GUILayoutEntriesOf(self), index); }

// Hands out the children in the order in which the layout event declared them, so each control
// gets its own entry as long as later events declare the same controls. Running past the end
// raises an argument error with the index, the count and the event.
GUILayoutEntry* GUILayoutGroup_NextEntry(GUILayoutGroup* self)
{
    EntryList* entries = GUILayoutEntriesOf(self);
    // The index moves on only when there is an entry to return, so the error below reports the
    // position that was asked for.
    if (self->nextEntryIndex < entries->_size)
        return kavrin::list_detail::GetItem(entries, self->nextEntryIndex++);
    Event* current = Event_get_current();
    // The raw type is used for the message, and without a current event it prints -1.
    const char* type = current != nullptr ? GUILayoutEventTypeName(Event_get_rawType(current)) : nullptr;
    std::string message = "The layout replay asked for entry " + std::to_string(self->nextEntryIndex) + " of a group that holds " +
                          std::to_string(entries->_size) + " entries, during a " +
                          (type != nullptr ? std::string(type) : std::to_string(current != nullptr ? static_cast<int>(Event_get_rawType(current)) : -1)) +
                          " event: the GUI declared more controls than in its layout event";
    kavrin_raise_argument(message.c_str(), nullptr);
}
// Has to run before the tree is replayed for another event; otherwise the first control would get
// the entry after the last one used.
void GUILayoutGroup_Rewind(GUILayoutGroup* self) { self->nextEntryIndex = 0; }
}

using namespace ZolvaEngine;

KAVRIN_LIST_INSTANCE(List_GUILayoutEntry, GUILayoutEntry*, "ZolvaEngine.GUILayoutEntry", ZolvaEngine::kIMGUIModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUILayoutConstraint, GUILayoutConstraint, kIMGUIModuleAssembly, "internal sealed class ZolvaEngine.GUILayoutConstraint")
    KAVRIN_FIELD(kind, "public")
    KAVRIN_FIELD(value, "public")
    KAVRIN_METHOD(GUILayoutConstraint_ctor, "public .ctor(kind, value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUILayoutEntry, GUILayoutEntry, kIMGUIModuleAssembly, "internal class ZolvaEngine.GUILayoutEntry")
    KAVRIN_FIELD(minWidth, "public")
    KAVRIN_FIELD(maxWidth, "public")
    KAVRIN_FIELD(minHeight, "public")
    KAVRIN_FIELD(maxHeight, "public")
    KAVRIN_FIELD(rect, "public")
    KAVRIN_FIELD(stretchX, "public")
    KAVRIN_FIELD(stretchY, "public")
    KAVRIN_FIELD(m_Style, "private")
    KAVRIN_STATICS(GUILayoutEntryStatics)
    KAVRIN_STATIC_FIELD(kLayoutPassRect, "internal static")
    KAVRIN_STATIC_FIELD(s_DumpIndent, "protected static")
    KAVRIN_STATIC_FIELD(s_SpareEntries, "private static System.Collections.Generic.List`1<ZolvaEngine.GUILayoutEntry>")
    KAVRIN_STATIC_FIELD(s_SpareGroups, "private static System.Collections.Generic.List`1<ZolvaEngine.GUILayoutEntry>")
    KAVRIN_STATIC_FIELD(s_SpareEntryHead, "private static")
    KAVRIN_STATIC_FIELD(s_SpareGroupHead, "private static")
    KAVRIN_METHOD(GUILayoutEntry_cctor, "private static .cctor()")
    KAVRIN_METHOD(GUILayoutEntry_ctorStyle, "public .ctor(_minWidth, _maxWidth, _minHeight, _maxHeight, _style)")
    KAVRIN_METHOD(GUILayoutEntry_ctorConstraints, "public .ctor(_minWidth, _maxWidth, _minHeight, _maxHeight, _style, options)")
    KAVRIN_METHOD(GUILayoutEntry_get_styleProp, "public get_style()")
    KAVRIN_METHOD(GUILayoutEntry_set_styleProp, "public set_style(value)")
    KAVRIN_METHOD(GUILayoutEntry_GetMargin, "public virtual GetMargin()")
    KAVRIN_METHOD(GUILayoutEntry_MeasureWidth, "public virtual MeasureWidth()")
    KAVRIN_METHOD(GUILayoutEntry_MeasureHeight, "public virtual MeasureHeight()")
    KAVRIN_METHOD(GUILayoutEntry_PlaceHorizontally, "public virtual PlaceHorizontally(x, width)")
    KAVRIN_METHOD(GUILayoutEntry_PlaceVertically, "public virtual PlaceVertically(y, height)")
    KAVRIN_METHOD(GUILayoutEntry_ApplyStyle, "protected virtual ApplyStyle(style)")
    KAVRIN_METHOD(GUILayoutEntry_ApplyConstraints, "public virtual ApplyConstraints(options)")
    KAVRIN_METHOD(GUILayoutEntry_ToString, "public override ToString()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUILayoutGroup, GUILayoutGroup, kIMGUIModuleAssembly, "internal class ZolvaEngine.GUILayoutGroup : ZolvaEngine.GUILayoutEntry")
    KAVRIN_FIELD(entries, "public System.Collections.Generic.List`1<ZolvaEngine.GUILayoutEntry>")
    KAVRIN_FIELD(vertical, "public")
    KAVRIN_FIELD(originAtZero, "public")
    KAVRIN_FIELD(spacing, "public")
    KAVRIN_FIELD(belongsToWindow, "public")
    KAVRIN_FIELD(windowId, "public")
    KAVRIN_FIELD(nextEntryIndex, "public")
    KAVRIN_FIELD(stretchSumX, "protected")
    KAVRIN_FIELD(stretchSumY, "protected")
    KAVRIN_FIELD(heightOptionGiven, "public")
    KAVRIN_FIELD(widthOptionGiven, "public")
    KAVRIN_FIELD(contentMinWidth, "protected")
    KAVRIN_FIELD(contentMaxWidth, "protected")
    KAVRIN_FIELD(contentMinHeight, "protected")
    KAVRIN_FIELD(contentMaxHeight, "protected")
    KAVRIN_FIELD(ownMargin, "protected")
    KAVRIN_METHOD(GUILayoutGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(GUILayoutGroup_GetMargin, "public override GetMargin()")
    KAVRIN_METHOD(GUILayoutGroup_ApplyStyle, "protected override ApplyStyle(style)")
    KAVRIN_METHOD(GUILayoutGroup_ApplyConstraints, "public override ApplyConstraints(options)")
    KAVRIN_METHOD(GUILayoutGroup_MeasureWidth, "public override MeasureWidth()")
    KAVRIN_METHOD(GUILayoutGroup_MeasureHeight, "public override MeasureHeight()")
    KAVRIN_METHOD(GUILayoutGroup_PlaceHorizontally, "public override PlaceHorizontally(x, width)")
    KAVRIN_METHOD(GUILayoutGroup_PlaceVertically, "public override PlaceVertically(y, height)")
    KAVRIN_METHOD(GUILayoutGroup_AddEntryMethod, "public AddEntry(e)")
    KAVRIN_METHOD(GUILayoutGroup_NextEntry, "public NextEntry()")
    KAVRIN_METHOD(GUILayoutGroup_Rewind, "public Rewind()")
    KAVRIN_METHOD(GUILayoutGroup_ToString, "public override ToString()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIWrappedTextEntry, GUIWrappedTextEntry, kIMGUIModuleAssembly,
                   "internal sealed class ZolvaEngine.GUIWrappedTextEntry : ZolvaEngine.GUILayoutEntry")
    KAVRIN_FIELD(content, "private")
    KAVRIN_FIELD(forcedMinHeight, "private")
    KAVRIN_FIELD(forcedMaxHeight, "private")
    KAVRIN_METHOD(GUIWrappedTextEntry_ctor, "public .ctor(_style, _content, options)")
    KAVRIN_METHOD(GUIWrappedTextEntry_MeasureWidth, "public override MeasureWidth()")
    KAVRIN_METHOD(GUIWrappedTextEntry_MeasureHeight, "public override MeasureHeight()")
KAVRIN_END_CLASS()
