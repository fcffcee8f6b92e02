// ZolvaEngine.GUIText: the legacy on-screen text, which the application's start-up screen sets
// up through five setters on the native component.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIText);

namespace ZolvaEngine
{
namespace
{
struct GUIText { Behaviour base; };

KAVRIN_EXTERN(GUIText_set_text, "ZolvaEngine.GUIText::set_text(System.String)", void(GUIText*, kavrin::String*));
KAVRIN_EXTERN(GUIText_set_anchor, "ZolvaEngine.GUIText::set_anchor(ZolvaEngine.TextAnchor)", void(GUIText*, TextAnchor));
KAVRIN_EXTERN(GUIText_set_fontSize, "ZolvaEngine.GUIText::set_fontSize(System.Int32)", void(GUIText*, int32_t));
KAVRIN_EXTERN(GUIText_set_fontStyle, "ZolvaEngine.GUIText::set_fontStyle(ZolvaEngine.FontStyle)", void(GUIText*, FontStyle));
KAVRIN_EXTERN(GUIText_set_color_Injected, "ZolvaEngine.GUIText::set_color_Injected(ZolvaEngine.Color&)", void(GUIText*, Color&));

// The colour travels by address; the caller's value is a copy, so it is never written back.
void GUIText_set_color(GUIText* self, Color value) { GUIText_set_color_Injected(self, value); }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIText, GUIText, kTextRenderingModuleAssembly, "public sealed class ZolvaEngine.GUIText : ZolvaEngine.Behaviour")
    KAVRIN_METHOD(GUIText_set_text, "public set_text(value)")
    KAVRIN_METHOD(GUIText_set_anchor, "public set_anchor(value)")
    KAVRIN_METHOD(GUIText_set_fontSize, "public set_fontSize(value)")
    KAVRIN_METHOD(GUIText_set_fontStyle, "public set_fontStyle(value)")
    KAVRIN_METHOD(GUIText_set_color, "public set_color(value)")
    KAVRIN_METHOD(GUIText_set_color_Injected, "private set_color_Injected(ref value)")
KAVRIN_END_CLASS()
