#pragma once

// The names the UI shaders give their stencil and colour-mask properties, the alpha-clip switch
// and its keyword. The content builder writes the shaders with them and the stencil material cache
// sets them, so both read this one table.

namespace ZolvaEngine
{
namespace UI
{
inline constexpr const char kStencilRefProperty[] = "_StencilRef";
inline constexpr const char kStencilOpProperty[] = "_StencilOp";
inline constexpr const char kStencilCompProperty[] = "_StencilComp";
inline constexpr const char kStencilReadMaskProperty[] = "_StencilReadMask";
inline constexpr const char kStencilWriteMaskProperty[] = "_StencilWriteMask";
inline constexpr const char kColorMaskProperty[] = "_ColorMask";
inline constexpr const char kUseAlphaClipProperty[] = "_UseAlphaClip";
inline constexpr const char kAlphaClipKeyword[] = "ZOLVA_UI_ALPHACLIP";
}
}
