// ZolvaEngine.TextEditor: the editing state record of a text control. Only the record is part of
// this build; a new one starts on the none style with an empty content and no remembered column.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace
{
void TextEditor_ctor(TextEditor* self)
{
    self->style = GUIStyle_get_noneStyle();
    auto* content = reinterpret_cast<GUIContent*>(kavrin_object_new(ZolvaEngine_GUIContent));
    kavrin::Object* exception = nullptr;
    kavrin_runtime_object_init_exception(&content->header, &exception);
    if (exception != nullptr)
        kavrin_raise_exception(exception);
    self->content = content;
    self->rememberedColumn = -1;
}
}

TextEditor* TextEditor_New()
{
    auto* editor = reinterpret_cast<TextEditor*>(kavrin_object_new(ZolvaEngine_TextEditor));
    TextEditor_ctor(editor);
    return editor;
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_TextEditor, TextEditor, kIMGUIModuleAssembly, "public class ZolvaEngine.TextEditor")
    KAVRIN_FIELD(controlID, "public")
    KAVRIN_FIELD(style, "public")
    KAVRIN_FIELD(content, "private")
    KAVRIN_FIELD(multiline, "public")
    KAVRIN_FIELD(hasHorizontalCursorPos, "public")
    KAVRIN_FIELD(isPasswordField, "public")
    KAVRIN_FIELD(revealCursor, "internal")
    KAVRIN_FIELD(scrollOffset, "public")
    KAVRIN_FIELD(graphicalCursorPos, "public")
    KAVRIN_FIELD(graphicalSelectCursorPos, "public")
    KAVRIN_FIELD(cursorIndex, "private")
    KAVRIN_FIELD(selectIndex, "private")
    KAVRIN_FIELD(doubleClickIndex, "private")
    KAVRIN_FIELD(rememberedColumn, "private")
    KAVRIN_METHOD(TextEditor_ctor, "public .ctor()")
KAVRIN_END_CLASS()
