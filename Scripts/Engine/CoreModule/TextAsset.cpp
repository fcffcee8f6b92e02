// ZolvaEngine.TextAsset: a text asset's bytes as a script string, which is also its text form.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Object.h"

namespace ZolvaEngine
{
// Wraps a text asset for scripts without adding fields of its own: both script members end in the
// same native getter, so ToString and get_text read the same text.
struct TextAsset { Object base; };

namespace
{
KAVRIN_EXTERN(TextAsset_get_text_Native, "ZolvaEngine.TextAsset::get_text()", kavrin::String*(TextAsset*));

// Nothing is cached here, so each call goes back to the native getter.
kavrin::String* TextAsset_ToString(TextAsset* self) { return TextAsset_get_text_Native(self); }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_TextAsset, ZolvaEngine::TextAsset, kCoreModuleAssembly,
                   "public class ZolvaEngine.TextAsset : ZolvaEngine.Object")
    KAVRIN_METHOD(TextAsset_get_text_Native, "public get_text()")
    KAVRIN_METHOD(TextAsset_ToString, "public override ToString()")
KAVRIN_END_CLASS()
