/*
 * Holds one GUI style in native memory and moves it, member by member, through the transfer
 * backends. A style's traits store its name, then its eight states, then the remaining members in
 * a fixed order; each state stores an image reference and a text colour. TransferReference is
 * where the backends part ways, choosing at compile time how an instance id is stored. The
 * wrapped-slot code reads into a fresh GUIStyle and copies it whole over the managed one, so the
 * initializers here double as defaults for members the data lacks.
 */
#pragma once

// The native style record script GUIStyle objects point to, and its stored layout. The layout is
// one routine for every backend (binary, trees, remap, JSON); object references inside a style
// are instance ids, stored as PPtr fields in binary and as {"instanceID": id} in JSON.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Scripting/Serialization/ScriptValueLayouts.h"

#include <cstdint>

struct GUIStyleState
{
    // 0 means no object, so a state starts without an image.
    int32_t background = 0;                          // instance id of a Texture2D
    ScriptValues::ColorRGBAf textColor = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Script code reaches this record through the pointer that follows the 16-byte header of its
// managed object (see NativeOf). Values pass between the two sides by plain assignment, so a
// member added here must survive being copied.
struct GUIStyle
{
    enum { kStateCount = 8 };

    core::string name;
    // normal, hover, active, focused, on-normal, on-hover, on-active, on-focused
    GUIStyleState states[kStateCount];
    ScriptValues::RectOffset border = {};
    ScriptValues::RectOffset margin = {};
    ScriptValues::RectOffset padding = {};
    ScriptValues::RectOffset overflow = {};
    int32_t font = 0;                                // instance id of a Font
    int32_t alignment = 0;
    bool wordWrap = false;
    // A style whose stored tree or JSON lacks m_RichText therefore reads back as true.
    bool richText = true;
    int32_t textClipping = 0;
    int32_t imagePosition = 0;
    ScriptValues::Vector2f contentOffset = {};
    // Reading a style field assigns a fresh record over the old one, so this goes back to zero.
    ScriptValues::Vector2f clipOffset = {};          // layout-time only, never stored
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    bool stretchWidth = true;
    bool stretchHeight = false;
};

namespace GUIStyleLayoutDetail
{
    // An instance id stored as an object reference of a fixed engine class.
    template<int Kind>
    struct StyleReference
    {
        // A type of its own keeps the id from being stored as a plain integer: it selects the
        // traits below, with their PPtr type name.
        int32_t instanceID;
    };
    typedef StyleReference<0> TextureReference;
    typedef StyleReference<1> FontReference;

    // Entry i names GUIStyle::states[i], so states[4] is stored as m_OnNormal. Raising kStateCount
    // without adding names would leave null pointers at the end.
    inline const char* const kStateNames[GUIStyle::kStateCount] = {"m_Normal", "m_Hover", "m_Active", "m_Focused",
                                                                    "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
}

template<int Kind>
struct SerializeTraits<GUIStyleLayoutDetail::StyleReference<Kind> >
{
    typedef GUIStyleLayoutDetail::StyleReference<Kind> value_type;
    static const char* GetTypeString() { return Kind == 0 ? "PPtr<Texture2D>" : "PPtr<Font>"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return true; }
    static constexpr bool AllowTypeNameConversion() { return true; }
    template<class TransferFunction>
    static void Transfer(value_type& reference, TransferFunction& transfer)
    {
        // The id goes by reference, so a backend that reads or remaps can replace it.
        transfer.TransferPPtrFields(reference.instanceID);
    }
};

namespace GUIStyleLayoutDetail
{
    template<int Kind, class TransferFunction>
    void TransferReference(int32_t& instanceID, const char* name, TransferFunction& transfer)
    {
        // The JSON reader is tested first because it has EndMember too; in the other order it
        // would take the writer's branch.
        if constexpr (requires { transfer.ReadsJSON(); })
        {
            // Absent: unchanged. Present: its "instanceID", or no object when that is missing.
            if (!transfer.BeginMember(name, 0, SerializeTraits<StyleReference<Kind> >::GetTypeString()))
                return;
            int32_t id = 0;
            transfer.Transfer(id, "instanceID");
            instanceID = id;
            transfer.EndMember();
        }
        else if constexpr (requires { transfer.EndMember(); })
        {
            transfer.TransferInstanceIDReference(instanceID, name);
        }
        else
        {
            StyleReference<Kind> reference = {instanceID};
            transfer.Transfer(reference, name);
            // Needed beyond the readers: the remap backend works on the live native style, and a
            // changed id reaches it through this assignment.
            instanceID = reference.instanceID;
        }
    }
}

template<>
struct SerializeTraits<GUIStyleState>
{
    typedef GUIStyleState value_type;
    static const char* GetTypeString() { return "GUIStyleState"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return true; }
    static constexpr bool AllowTypeNameConversion() { return true; }
    template<class TransferFunction>
    static void Transfer(GUIStyleState& state, TransferFunction& transfer)
    {
        GUIStyleLayoutDetail::TransferReference<0>(state.background, "m_Background", transfer);
        // Passed by hand, since this call bypasses TransferOne, which adds the flag for colour
        // fields of scripts.
        transfer.Transfer(state.textColor, "m_TextColor", ScriptValues::kVectorNodeFlag);
    }
};

template<>
struct SerializeTraits<GUIStyle>
{
    typedef GUIStyle value_type;
    static const char* GetTypeString() { return "GUIStyle"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return true; }
    static constexpr bool AllowTypeNameConversion() { return true; }
    template<class TransferFunction>
    static void Transfer(GUIStyle& style, TransferFunction& transfer)
    {
        // Binary data carries no member names, so the sequence of calls is the format: moving,
        // adding or dropping one shifts whatever is stored after it. It differs from the
        // declaration order, where alignment precedes fontSize.
        transfer.Transfer(style.name, "m_Name");
        transfer.Align();
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
            transfer.Transfer(style.states[i], GUIStyleLayoutDetail::kStateNames[i]);
        transfer.Transfer(style.border, "m_Border");
        transfer.Transfer(style.margin, "m_Margin");
        transfer.Transfer(style.padding, "m_Padding");
        transfer.Transfer(style.overflow, "m_Overflow");
        GUIStyleLayoutDetail::TransferReference<1>(style.font, "m_Font", transfer);
        transfer.Transfer(style.fontSize, "m_FontSize");
        transfer.Transfer(style.fontStyle, "m_FontStyle");
        transfer.Transfer(style.alignment, "m_Alignment");
        transfer.Transfer(style.wordWrap, "m_WordWrap");
        transfer.Transfer(style.richText, "m_RichText");
        // The two bools take one byte each, so 2 bytes of padding bring textClipping to a multiple
        // of 4.
        transfer.Align();
        transfer.Transfer(style.textClipping, "m_TextClipping");
        transfer.Transfer(style.imagePosition, "m_ImagePosition");
        transfer.Transfer(style.contentOffset, "m_ContentOffset", ScriptValues::kVectorNodeFlag);
        transfer.Transfer(style.fixedWidth, "m_FixedWidth");
        transfer.Transfer(style.fixedHeight, "m_FixedHeight");
        transfer.Transfer(style.stretchWidth, "m_StretchWidth");
        transfer.Transfer(style.stretchHeight, "m_StretchHeight");
        // The same padding after the last two bools lets whatever follows the style start aligned.
        transfer.Align();
    }
};
