// ZolvaEngine.ImageConversion ("ZolvaEngine.ImageConversionModule.dll"): PNG encoding of a
// texture and decoding of image file bytes into one, each a call of its engine binding.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Texture.h"

#include <cstdint>

namespace ZolvaEngine
{
// Binds two engine calls by their signature texts and registers them as a static script class; the
// one function with a body is the two-argument load, which forwards to the three-argument call.
inline constexpr const char kImageConversionModuleAssembly[] = "ZolvaEngine.ImageConversionModule.dll";

namespace
{
KAVRIN_EXTERN(ImageConversion_EncodeToPNG_Native, "ZolvaEngine.ImageConversion::EncodeToPNG(ZolvaEngine.Texture2D)", kavrin::ArrayOf<uint8_t>*(Texture2D*));
// The engine's bool comes back to the script unchanged, through either load overload. The last
// argument is the script's markNonReadable.
KAVRIN_EXTERN(ImageConversion_LoadImage_Native, "ZolvaEngine.ImageConversion::LoadImage(ZolvaEngine.Texture2D,System.Byte[],System.Boolean)",
              bool(Texture2D*, kavrin::ArrayOf<uint8_t>*, bool));

// The texture stays readable.
bool ImageConversion_LoadImageReadable(Texture2D* texture, kavrin::ArrayOf<uint8_t>* data) { return ImageConversion_LoadImage_Native(texture, data, false); }
}
}

using namespace ZolvaEngine;

// Two entries carry the script name LoadImage and differ only in their parameter lists, so those
// texts must stay distinct. The class registers no fields, and plain kavrin::Object serves as its
// layout.
KAVRIN_BEGIN_CLASS(ZolvaEngine_ImageConversion, kavrin::Object, kImageConversionModuleAssembly, "public static class ZolvaEngine.ImageConversion")
    KAVRIN_METHOD(ImageConversion_EncodeToPNG_Native, "public static EncodeToPNG(tex)")
    KAVRIN_METHOD(ImageConversion_LoadImage_Native, "public static LoadImage(tex, data, markNonReadable)")
    KAVRIN_METHOD(ImageConversion_LoadImageReadable, "public static LoadImage(tex, data)")
KAVRIN_END_CLASS()
