// The image widgets' questions to sprites, atlases, textures, canvases and rectangle transforms,
// asked through the members those classes register, so that their own script logic (a tightly
// packed sprite's empty texture rectangle, an overridden texture size) applies.

#include "Scripts/UI/ImageQueries.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"

// Forwards each question about a sprite, atlas, texture, canvas or rectangle transform to a method
// looked up by name and parameter count. A query keeps the method it found in a function-local
// static, so the lookup is paid on first use, then calls it along one of two paths. Instance
// members go through ImageQueryCall, which checks the receiver and dispatches virtually; static
// members go through ImageQueryCallStatic with an array of argument slots. ImageQuery_SpriteInput
// combines several of these queries into the one record that the mesh generators read.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprites_DataUtility);
KAVRIN_DECLARE_CLASS(ZolvaEngine_U2D_SpriteAtlas);
KAVRIN_DECLARE_CLASS(ZolvaEngine_U2D_SpriteAtlasManager);
KAVRIN_DECLARE_CLASS(ZolvaEngine_U2D_SpriteAtlasManager_AtlasCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);
KAVRIN_DECLARE_CLASS(ZolvaEngine_CanvasRenderer);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Material);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransformUtility);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// The count covers declared parameters only, not the receiver, so a property getter is looked up
// with 0. A wrong name or count compiles and shows up only when the query first runs, as a
// missing-method error.
kavrin::Method* ImageQueryMethod(kavrin::Class* klass, const char* name, int parameters)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, parameters);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// A static member through its typed entry: references travel as themselves, values and
// by-reference variables as their addresses.
template <class R>
R ImageQueryCallStatic(kavrin::Method* method, void** slots)
{
    // A method can be found by name and still have no callable entry, so this is checked
    // separately from the lookup.
    kavrin::CallFn call = kavrin_method_get_call(method);
    if (call == nullptr)
        kavrin_raise_missing_method(kavrin_method_get_name(method));
    if constexpr (std::is_void_v<R>)
        call(nullptr, slots, nullptr);
    else
    {
        // The callee writes its result through this address, so R must have the layout the script
        // method returns; nothing here verifies that. A void method gets a null result address
        // instead.
        R result{};
        call(nullptr, slots, &result);
        return result;
    }
}

// An instance member; a missing receiver raises as script code would.
template <class R, class Self, class... A>
R ImageQueryCall(kavrin::Method* method, Self* self, A... args)
{
    // Only a null pointer is stopped here. A caller that must also exclude a reference whose
    // engine object is gone asks ImageQuery_Alive first.
    if (self == nullptr)
        kavrin_raise_null_reference();
    // Dispatch goes by the receiver's own class, so an override is reached even though the method
    // was looked up on the base class.
    return kavrin::CallVirtual<R>(method, self, args...);
}

// Declares a variable named method, so it fits once per scope; ImageQuery_SpriteInput needs three
// methods and spells its statics out.
#define IMAGE_QUERY_METHOD(Klass, Name, Count)                                             \
    static kavrin::Method* const method = ImageQueryMethod(Klass, Name, Count)

Vector4 ImageQuerySpriteData(kavrin::Method* method, Sprite* sprite)
{
    // The sprite is a reference, so its pointer is the slot value itself, not the address of the
    // variable.
    void* slots[] = {sprite, nullptr};
    return ImageQueryCallStatic<Vector4>(method, slots);
}
}

// Taking an untyped pointer lets types that are only forward-declared be passed without a
// conversion to Object. The compiler therefore can't check the argument: it must be null or point
// to an engine object.
bool ImageQuery_Alive(const void* object) { return Object_op_Implicit(reinterpret_cast<Object*>(const_cast<void*>(object))); }

Rect ImageQuery_SpriteRect(Sprite* sprite)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Sprite, "get_rect", 0);
    return ImageQueryCall<Rect>(method, sprite);
}

Vector4 ImageQuery_SpriteBorder(Sprite* sprite)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Sprite, "get_border", 0);
    return ImageQueryCall<Vector4>(method, sprite);
}

Rect ImageQuery_SpriteTextureRect(Sprite* sprite)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Sprite, "get_textureRect", 0);
    return ImageQueryCall<Rect>(method, sprite);
}

float ImageQuery_SpritePixelsPerUnit(Sprite* sprite)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Sprite, "get_pixelsPerUnit", 0);
    return ImageQueryCall<float>(method, sprite);
}

bool ImageQuery_SpritePacked(Sprite* sprite)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Sprite, "get_packed", 0);
    return ImageQueryCall<bool>(method, sprite);
}

Texture2D* ImageQuery_SpriteTexture(Sprite* sprite)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Sprite, "get_texture", 0);
    return ImageQueryCall<Texture2D*>(method, sprite);
}

Texture2D* ImageQuery_SpriteAlphaTexture(Sprite* sprite)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Sprite, "get_associatedAlphaSplitTexture", 0);
    return ImageQueryCall<Texture2D*>(method, sprite);
}

Vector2 ImageQuery_SpriteMinSize(Sprite* sprite)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Sprites_DataUtility, "GetMinSize", 1);
    void* slots[] = {sprite, nullptr};
    return ImageQueryCallStatic<Vector2>(method, slots);
}

ImageMesh::SpriteInput ImageQuery_SpriteInput(Sprite* sprite)
{
    // Value-initialised, so a null or destroyed sprite yields exists false and zero in the other
    // fields rather than raising.
    ImageMesh::SpriteInput in{};
    if (!ImageQuery_Alive(sprite))
        return in;
    static kavrin::Method* const outer = ImageQueryMethod(ZolvaEngine_Sprites_DataUtility, "GetOuterUV", 1);
    static kavrin::Method* const inner = ImageQueryMethod(ZolvaEngine_Sprites_DataUtility, "GetInnerUV", 1);
    static kavrin::Method* const padding = ImageQueryMethod(ZolvaEngine_Sprites_DataUtility, "GetPadding", 1);
    in.exists = true;
    in.outerUV = ImageQuerySpriteData(outer, sprite);
    in.innerUV = ImageQuerySpriteData(inner, sprite);
    in.padding = ImageQuerySpriteData(padding, sprite);
    in.border = ImageQuery_SpriteBorder(sprite);
    const Rect rect = ImageQuery_SpriteRect(sprite);
    // Only the extent is kept: a rect at (10, 20) measuring 64 by 32 gives size (64, 32).
    in.size = Vector2{rect.m_Width, rect.m_Height};
    in.packed = ImageQuery_SpritePacked(sprite);
    Texture2D* texture = ImageQuery_SpriteTexture(sprite);
    in.hasTexture = ImageQuery_Alive(texture);
    // The wrap mode query raises on a null texture, hence the guard. Zero is also the fallback, so
    // hasTexture must be read to tell it from a reported mode of 0.
    in.wrapMode = in.hasTexture ? ImageQuery_TextureWrapMode(&texture->base) : 0;
    return in;
}

bool ImageQuery_AtlasCanBindTo(SpriteAtlas* atlas, Sprite* sprite)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_U2D_SpriteAtlas, "CanBindTo", 1);
    return ImageQueryCall<bool>(method, atlas, sprite);
}

void ImageQuery_AddAtlasRegistered(kavrin::Object* handler)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_U2D_SpriteAtlasManager, "add_onAtlasRegistered", 1);
    void* slots[] = {handler, nullptr};
    ImageQueryCallStatic<void>(method, slots);
}

kavrin::Object* ImageQuery_NewAtlasCallback(kavrin::Method* method)
{
    // The target is null because the delegate calls a static method, which has no receiver.
    return kavrin_delegate_new(ZolvaEngine_U2D_SpriteAtlasManager_AtlasCallback, nullptr, method);
}

int32_t ImageQuery_TextureWidth(Texture* texture)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Texture, "get_width", 0);
    return ImageQueryCall<int32_t>(method, texture);
}

int32_t ImageQuery_TextureHeight(Texture* texture)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Texture, "get_height", 0);
    return ImageQueryCall<int32_t>(method, texture);
}

int32_t ImageQuery_TextureWrapMode(Texture* texture)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Texture, "get_wrapMode", 0);
    return ImageQueryCall<int32_t>(method, texture);
}

Vector2 ImageQuery_TextureTexelSize(Texture* texture)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Texture, "get_texelSize", 0);
    return ImageQueryCall<Vector2>(method, texture);
}

Color ImageQuery_GetPixelBilinear(Texture2D* texture, float u, float v)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Texture2D, "GetPixelBilinear", 2);
    return ImageQueryCall<Color>(method, texture, u, v);
}

Texture* ImageQuery_MaterialMainTexture(Material* material)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Material, "get_mainTexture", 0);
    return ImageQueryCall<Texture*>(method, material);
}

void ImageQuery_SetAlphaTexture(CanvasRenderer* renderer, Texture* texture)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_CanvasRenderer, "SetAlphaTexture", 1);
    // The null check covers the renderer alone; the texture is handed on as it is, null included.
    ImageQueryCall<void>(method, renderer, texture);
}

float ImageQuery_CanvasReferencePixelsPerUnit(Canvas* canvas)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Canvas, "get_referencePixelsPerUnit", 0);
    return ImageQueryCall<float>(method, canvas);
}

Material* ImageQuery_ETC1SupportedCanvasMaterial()
{
    IMAGE_QUERY_METHOD(ZolvaEngine_Canvas, "GetETC1SupportedCanvasMaterial", 0);
    // There are no arguments, but a C++ array can't be empty, so it holds a single null.
    void* slots[] = {nullptr};
    return ImageQueryCallStatic<Material*>(method, slots);
}

bool ImageQuery_ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint)
{
    IMAGE_QUERY_METHOD(ZolvaEngine_RectTransformUtility, "ScreenPointToLocalPointInRectangle", 4);
    // Slots follow the script method's parameter order. The rectangle and camera are references
    // and go in directly, while the point is a value and goes by address. The address of
    // localPoint is the caller's own variable, so the callee's output lands there without a copy
    // back.
    void* slots[] = {rect, &screenPoint, cam, &localPoint, nullptr};
    return ImageQueryCallStatic<bool>(method, slots);
}
#undef IMAGE_QUERY_METHOD
}
}
