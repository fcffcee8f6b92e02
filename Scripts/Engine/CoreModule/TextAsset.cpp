// ZolvaEngine.TextAsset: a text asset's bytes as a script string.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Object.h"

namespace ZolvaEngine
{
struct TextAsset { Object base; };

namespace
{
KAVRIN_EXTERN(TextAsset_get_text_Native, "ZolvaEngine.TextAsset::get_text()", kavrin::String*(TextAsset*));
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_TextAsset, ZolvaEngine::TextAsset, kCoreModuleAssembly,
                   "public class ZolvaEngine.TextAsset : ZolvaEngine.Object")
    KAVRIN_METHOD(TextAsset_get_text_Native, "public get_text()")
KAVRIN_END_CLASS()
