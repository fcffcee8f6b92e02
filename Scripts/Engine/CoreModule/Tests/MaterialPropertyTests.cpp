// Materials by property name, lights and layer masks as script code sees them, over stand-in
// natives that keep properties by id: names become ids on every call, integers travel as floats
// and come back truncated toward zero, the main colour and texture use their fixed names, and a
// layer mask keeps every bit.

#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"

#include <climits>
#include <map>
#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::Color;

namespace MaterialPropertyTests
{
using Obj = kavrin::Object;

// SetUp does not clear this map, so a name keeps its id from one test to the next within a
// process. Tests therefore look ids up with IdOf instead of assuming numbers.
std::map<std::string, int32_t> g_Ids;
int g_IdLookups = 0;
std::map<int32_t, float> g_Floats;
std::map<int32_t, Color> g_Colors;
std::map<int32_t, Obj*> g_Textures;
std::vector<std::string> g_LightCalls;

int32_t PropertyToID(kavrin::String* name)
{
    ++g_IdLookups;
    // The first name gets 500, the next new one 501, and so on. For a known name emplace leaves
    // the map alone and returns the existing entry, so the candidate id is dropped.
    auto inserted = g_Ids.emplace(Utf8(name), static_cast<int32_t>(g_Ids.size()) + 500);
    return inserted.first->second;
}
void SetFloat(Obj*, int32_t id, float value) { g_Floats[id] = value; }
// operator[] inserts a zero for an id that was not set, so reading a float or a colour makes
// HasProperty answer true for that id afterwards.
float GetFloat(Obj*, int32_t id) { return g_Floats[id]; }
void SetColor(Obj*, int32_t id, Color& value) { g_Colors[id] = value; }
void GetColor(Obj*, int32_t id, Color& value) { value = g_Colors[id]; }
void SetTexture(Obj*, int32_t id, Obj* texture) { g_Textures[id] = texture; }
Obj* GetTexture(Obj*, int32_t id) { return g_Textures[id]; }
bool HasProperty(Obj*, int32_t id) { return g_Colors.count(id) + g_Floats.count(id) > 0; }
void SetCullingMask(Obj*, int32_t mask) { g_LightCalls.push_back("culling mask " + std::to_string(mask)); }
int32_t NameToLayer(kavrin::String* name) { return Utf8(name) == "Water" ? 4 : -1; }

// at() throws for a name that was not looked up before, so a test that checks the wrong name fails
// instead of quietly reading an empty property.
int32_t IdOf(const char* name) { return g_Ids.at(name); }

class ScriptMaterialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A function-local static runs the registrations once per process, at the first test of
        // the fixture; later tests only reset the recorded state below.
        static const bool registered = [] {
            kavrin::AddInternalCall("ZolvaEngine.Shader::PropertyToID", &PropertyToID);
            kavrin::AddInternalCall("ZolvaEngine.Material::SetFloatImpl", &SetFloat);
            kavrin::AddInternalCall("ZolvaEngine.Material::GetFloatImpl", &GetFloat);
            kavrin::AddInternalCall("ZolvaEngine.Material::SetColorImpl_Injected", &SetColor);
            kavrin::AddInternalCall("ZolvaEngine.Material::GetColorImpl_Injected", &GetColor);
            kavrin::AddInternalCall("ZolvaEngine.Material::SetTextureImpl", &SetTexture);
            kavrin::AddInternalCall("ZolvaEngine.Material::GetTextureImpl", &GetTexture);
            kavrin::AddInternalCall("ZolvaEngine.Material::HasProperty", &HasProperty);
            kavrin::AddInternalCall("ZolvaEngine.Light::set_cullingMask", &SetCullingMask);
            kavrin::AddInternalCall("ZolvaEngine.LayerMask::NameToLayer", &NameToLayer);
            return true;
        }();
        (void)registered;
        g_Floats.clear();
        g_Colors.clear();
        g_Textures.clear();
        g_LightCalls.clear();
        g_IdLookups = 0;
        material = kavrin_object_new(CoreClass("Material"));
        reinterpret_cast<ZolvaEngine::Object*>(material)->m_CachedPtr = 0x5000;
    }

    Obj* material = nullptr;
};

TEST_F(ScriptMaterialTest, IntegersTravelAsFloatsAndComeBackTruncatedTowardZero)
{
    auto setInt = M("Material", "SetInt", {"name", "value"});
    auto getInt = M("Material", "GetInt", {"name"});
    auto setFloat = M("Material", "SetFloat", {"name", "value"});
    kavrin::String* name = kavrin_string_new("_Stencil");
    Invoke<void>(setInt, material, name, int32_t{7});
    EXPECT_EQ(7.0f, g_Floats[IdOf("_Stencil")]);
    EXPECT_EQ(7, Invoke<int32_t>(getInt, material, name));

    struct Case
    {
        float stored;
        int32_t read;
    };
    // Truncation drops the fraction, so -2.9 reads as -2 and not -3. Values outside the int range
    // must clamp to INT_MAX or INT_MIN; a plain C++ cast of 1e10f to int32_t would be undefined.
    const Case cases[] = {{2.9f, 2}, {-2.9f, -2}, {0.5f, 0}, {-0.5f, 0}, {1e10f, INT_MAX}, {-1e10f, INT_MIN}};
    for (const Case& c : cases)
    {
        // Stored through SetFloat because SetInt could not produce a fractional value; both reach
        // the same float by the same name.
        Invoke<void>(setFloat, material, name, c.stored);
        EXPECT_EQ(c.read, Invoke<int32_t>(getInt, material, name)) << c.stored;
    }
}

TEST_F(ScriptMaterialTest, NamesBecomeIdsOnEveryCallAndColoursTravelByAddress)
{
    auto setColor = M("Material", "SetColor", {"name", "value"});
    auto getColor = M("Material", "GetColor", {"name"});
    const Color tint = {0.25f, 0.5f, 0.75f, 1.0f};
    kavrin::String* name = kavrin_string_new("_Tint");
    Invoke<void>(setColor, material, name, tint);
    Invoke<void>(setColor, material, name, tint);
    // The same String object was passed twice and still cost two lookups.
    EXPECT_EQ(2, g_IdLookups) << "no id is cached on the script side";
    EXPECT_EQ(0.75f, g_Colors[IdOf("_Tint")].b);
    const Color read = Invoke<Color>(getColor, material, name);
    EXPECT_EQ(0.5f, read.g);
    EXPECT_EQ(1.0f, read.a);
    EXPECT_TRUE(Invoke<bool>(M("Material", "HasProperty", {"name"}), material, name));
    // The lookup gives "_Unset" a new id, but nothing is stored under it, so the answer is false.
    EXPECT_FALSE(Invoke<bool>(M("Material", "HasProperty", {"name"}), material, kavrin_string_new("_Unset")));
}

TEST_F(ScriptMaterialTest, MainColourAndTextureUseTheirFixedNames)
{
    const Color red = {1.0f, 0.0f, 0.0f, 1.0f};
    Invoke<void>(M("Material", "set_color", {"value"}), material, red);
    EXPECT_EQ(1.0f, g_Colors[IdOf("_Color")].r);
    // Written through the property and read by name here, then the other way round below. Green
    // replaces red so that a 1 in the g channel can only come from the second write.
    EXPECT_EQ(1.0f, Invoke<Color>(M("Material", "GetColor", {"name"}), material, kavrin_string_new("_Color")).r);
    const Color green = {0.0f, 1.0f, 0.0f, 1.0f};
    Invoke<void>(M("Material", "SetColor", {"name", "value"}), material, kavrin_string_new("_Color"), green);
    EXPECT_EQ(1.0f, Invoke<Color>(M("Material", "get_color", {}), material).g);

    Obj* texture = kavrin_object_new(CoreClass("Texture2D"));
    Invoke<void>(M("Material", "set_mainTexture", {"value"}), material, texture);
    // Textures are compared by reference: the very object that was set must reach the native and
    // come back from both getters.
    EXPECT_EQ(texture, g_Textures[IdOf("_MainTex")]);
    EXPECT_EQ(texture, Invoke<Obj*>(M("Material", "GetTexture", {"name"}), material, kavrin_string_new("_MainTex")));
    EXPECT_EQ(texture, Invoke<Obj*>(M("Material", "get_mainTexture", {}), material));
}

TEST_F(ScriptMaterialTest, OnlyTheConstructorFromContentsIsMarkedObsolete)
{
    kavrin::Class* obsolete = kavrin_class_from_name(kavrin_image_loaded("mscorlib.dll"), "System", "ObsoleteAttribute");
    ASSERT_NE(nullptr, obsolete);
    // The three constructors each take one parameter, so only the parameter name tells them apart.
    EXPECT_TRUE(kavrin_method_has_attribute(M("Material", ".ctor", {"contents"}), obsolete));
    EXPECT_FALSE(kavrin_method_has_attribute(M("Material", ".ctor", {"shader"}), obsolete));
    EXPECT_FALSE(kavrin_method_has_attribute(M("Material", ".ctor", {"source"}), obsolete));
}

TEST_F(ScriptMaterialTest, LayerMasksKeepEveryBitAndLightsTakeThem)
{
    kavrin::Class* layerMask = CoreClass("LayerMask");
    kavrin::Method* toInt = nullptr;
    kavrin::Method* fromInt = nullptr;
    void* iterator = nullptr;
    while (kavrin::Method* method = kavrin_class_get_methods(layerMask, &iterator))
    {
        // Both conversions are called op_Implicit and take one argument, so a lookup by name and
        // count could not separate them. The one whose parameter is named "mask" converts to int;
        // the other converts from int.
        if (std::string(kavrin_method_get_name(method)) != "op_Implicit")
            continue;
        (std::string(kavrin_method_get_param_name(method, 0)) == "mask" ? toInt : fromInt) = method;
    }
    ASSERT_NE(nullptr, toInt);
    ASSERT_NE(nullptr, fromInt);
    // The list includes the sign bit alone, every bit except the sign bit, and all bits set. Both
    // directions are checked, so a conversion that masked or widened the value would show.
    for (int32_t bits : {0, 1, 0x10, 0x7FFFFFFF, INT_MIN, -1, -5})
    {
        const ZolvaEngine::LayerMask mask = Invoke<ZolvaEngine::LayerMask>(fromInt, nullptr, bits);
        EXPECT_EQ(bits, mask.m_Mask);
        EXPECT_EQ(bits, Invoke<int32_t>(toInt, nullptr, mask));
    }
    const int32_t water = Invoke<int32_t>(M("LayerMask", "NameToLayer", {"layerName"}), nullptr, kavrin_string_new("Water"));
    EXPECT_EQ(4, water);
    Obj* light = kavrin_object_new(CoreClass("Light"));
    reinterpret_cast<ZolvaEngine::Object*>(light)->m_CachedPtr = 0x6000;
    // Layer 4 gives 1 << 4 = 16, and its complement, every layer but that one, is -17 as a signed
    // int. That is the number the native must receive.
    Invoke<void>(M("Light", "set_cullingMask", {"value"}), light, ~(1 << water));
    EXPECT_EQ((std::vector<std::string>{"culling mask -17"}), g_LightCalls);
}
}
