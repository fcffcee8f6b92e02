/*
 * Tests how a script field of the engine's style type is listed, written, read and described. Each
 * test builds a StyleHolder object, sets values on the native style behind its field, and runs the
 * command lists over it through helpers that produce or consume bytes and type trees. The expected
 * bytes come from PutStyle, which lays a plain StyleImage out by hand, so writer and reader are
 * held to a fixed format and not just to each other. All of this depends on the style module that
 * the fixture keeps registered, because the style's builtin row exists only during that time.
 */
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestClasses.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestUtilities.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ScriptSerializationTests;
using namespace SerTests;

namespace
{
// Keeps the style module alive for the length of one test. A test may drop m_Module early to see
// the state without it; the reset in TearDown then acts on an empty pointer and does nothing.
class GUIStyleFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingTests::ResetManager();
        m_Module = std::make_unique<ScopedStyleModule>();
    }
    void TearDown() override { m_Module.reset(); }

    // The cast is unchecked, so T must be the struct that mirrors the layout of klass. The
    // constructor helper returns null when allocation raised, and that null passes straight
    // through.
    template<class T>
    T* New(kavrin::Class* klass)
    {
        return reinterpret_cast<T*>(NewScriptObjectWithConstructor(klass));
    }

    std::unique_ptr<ScopedStyleModule> m_Module;
};

std::string RowName(const BuiltinTypeEntry& entry)
{
    return std::string(kavrin_class_get_namespace(entry.klass)) + "." + kavrin_class_get_name(entry.klass);
}

// The expected order of the builtin rows, 32 in all. The style comes last, at index 31, so
// dropping it leaves the indices of the other rows unchanged.
const char* const kRowOrder[] = {
    "System.Int32", "System.Boolean", "System.Single", "System.String", "ZolvaEngine.Vector3", "ZolvaEngine.Vector3Int",
    "ZolvaEngine.Vector2", "ZolvaEngine.Vector2Int", "ZolvaEngine.Quaternion", "ZolvaEngine.Color", "ZolvaEngine.Bounds",
    "ZolvaEngine.BoundsInt", "System.Byte", "System.Int16", "System.Int64", "System.Char", "ZolvaEngine.Vector4",
    "ZolvaEngine.Rect", "ZolvaEngine.RectInt", "ZolvaEngine.Matrix4x4", "ZolvaEngine.Color32", "ZolvaEngine.LayerMask",
    "ZolvaEngine.PropertyName", "ZolvaEngine.AnimationCurve", "ZolvaEngine.Gradient", "ZolvaEngine.RectOffset",
    "System.SByte", "System.UInt16", "System.UInt32", "System.UInt64", "System.Double", "ZolvaEngine.GUIStyle",
};

const uint8_t kCoreBackends[] = {kSerializationBackendBinaryRead, kSerializationBackendBinaryWrite, kSerializationBackendTypeTreeBuild,
                                 kSerializationBackendRemap, kSerializationBackendTypeTreeRead};

TEST_F(GUIStyleFields, StyleRowIsLastAndOnlyWhileTheModuleIsRegistered)
{
    for (uint8_t id : kCoreBackends)
    {
        const SerializationBackend* backend = GetSerializationBackend({id, 0});
        ASSERT_NE(nullptr, backend);
        // The count is asserted before any indexing: a shorter table ends the test here, so
        // builtins[i] is not read out of range.
        ASSERT_EQ(32u, backend->builtins.size()) << "backend " << (int)id;
        for (size_t i = 0; i < 32; ++i)
            EXPECT_EQ(kRowOrder[i], RowName(backend->builtins[i])) << "backend " << (int)id << " row " << i + 1;
        // A style stores object references (its font and the state backgrounds), so its row is
        // flagged; the System.Double row before it is not.
        EXPECT_EQ(1u, backend->builtins[31].holdsReferences);
        EXPECT_EQ(0u, backend->builtins[30].holdsReferences);
        EXPECT_EQ(nullptr, backend->builtins[31].fixedBuffer);
    }
    m_Module.reset();
    for (uint8_t id : kCoreBackends)
    {
        // The backend is looked up again after the module is gone, and its table must have shrunk
        // from 32 rows to 31, ending at System.Double.
        const SerializationBackend* backend = GetSerializationBackend({id, 0});
        ASSERT_EQ(31u, backend->builtins.size()) << "backend " << (int)id;
        EXPECT_EQ("System.Double", RowName(backend->builtins[30]));
    }
}

// One style's stored image, laid out field by field.
struct StyleImage
{
    std::string name;
    int32_t backgrounds[8] = {};
    float colors[8][4] = {};
    int32_t offsets[4][4] = {};
    int32_t font = 0;
    int32_t fontSize = 0, fontStyle = 0, alignment = 0;
    uint8_t wordWrap = 0, richText = 1;
    int32_t clipping = 0, imagePosition = 0;
    float contentOffset[2] = {};
    float fixedWidth = 0, fixedHeight = 0;
    uint8_t stretchWidth = 1, stretchHeight = 0;

    // Together with the member initialisers this gives the image of an untouched style: opaque
    // black text colours, rich text and stretch width on, the rest zero.
    // FreshNativeStyleHasItsDefaults checks the native side of the same defaults, so the two have
    // to change together.
    StyleImage()
    {
        for (auto& c : colors)
            c[3] = 1.0f;
    }
};

// Appends one style in stored order. The order of the statements is the format, so a field moved
// here no longer matches what the backends write.
void PutStyle(std::vector<uint8_t>& out, const StyleImage& s)
{
    Put32(out, (uint32_t)s.name.size());
    out.insert(out.end(), s.name.begin(), s.name.end());
    // Padding is measured from the start of the whole buffer, not of the style, which works
    // because the style begins on a multiple of four. With 4 bytes already in the buffer, a length
    // and "abcde" bring it to 13, and three zeros take it to 16.
    while (out.size() % 4 != 0)
        out.push_back(0);
    // Each state takes 28 bytes: 4 for the file id, 8 for the path id and 16 for the colour.
    // TreeDescribesTheStyle expects the same size for a GUIStyleState node.
    for (int i = 0; i < 8; ++i)
    {
        Put32(out, (uint32_t)s.backgrounds[i]);   // m_FileID: the instance id
        Put64(out, 0);                           // m_PathID
        for (float c : s.colors[i])
            PutFloat(out, c);
    }
    for (const auto& offset : s.offsets)
        for (int32_t v : offset)
            Put32(out, (uint32_t)v);
    Put32(out, (uint32_t)s.font);
    Put64(out, 0);
    Put32(out, (uint32_t)s.fontSize);
    Put32(out, (uint32_t)s.fontStyle);
    Put32(out, (uint32_t)s.alignment);
    out.push_back(s.wordWrap);
    out.push_back(s.richText);
    // Two zero bytes fill the pair of one-byte booleans up to four, so the next integer stays
    // aligned. The stretch flags at the end are padded the same way.
    out.push_back(0);
    out.push_back(0);
    Put32(out, (uint32_t)s.clipping);
    Put32(out, (uint32_t)s.imagePosition);
    PutFloat(out, s.contentOffset[0]);
    PutFloat(out, s.contentOffset[1]);
    PutFloat(out, s.fixedWidth);
    PutFloat(out, s.fixedHeight);
    out.push_back(s.stretchWidth);
    out.push_back(s.stretchHeight);
    out.push_back(0);
    out.push_back(0);
}

TEST_F(GUIStyleFields, BinaryLayoutMatchesHandWrittenBytes)
{
    StyleHolder* h = New<StyleHolder>(SerTests_StyleHolder);
    // The integers on either side of the styles act as guards: a style that takes too many or too
    // few bytes shifts the second one.
    h->before = 7;
    h->after = -1;
    h->style = New<GUIStyleObject>(SerTests_GUIStyle);
    GUIStyle& native = NativeStyle(h->style);
    native.name = "abcde";
    native.states[1].background = 5;
    // The fractions used in these tests are exact in binary floating point, so they can be
    // compared with plain equality after a round trip.
    native.states[7].textColor = {0.5f, 0.25f, 1.0f, 0.0f};
    // The four values differ, so swapped sides would show up in the bytes. The second is the right
    // side, which is checked again after reading.
    native.margin = {1, -2, 3, 4};
    native.overflow.bottom = 9;
    native.font = 11;
    native.fontSize = 14;
    native.fontStyle = 2;
    native.alignment = 4;
    native.wordWrap = true;
    native.richText = false;
    native.textClipping = 1;
    native.imagePosition = 3;
    native.contentOffset = {{1.5f, -2.0f}};
    native.clipOffset = {{77.0f, 77.0f}};   // never stored
    native.fixedWidth = 32.0f;
    native.fixedHeight = 16.0f;
    native.stretchWidth = false;
    native.stretchHeight = true;
    // A null element is written as a default style and stays null.
    h->styles = reinterpret_cast<kavrin::ArrayOf<GUIStyleObject*>*>(kavrin_array_new(SerTests_GUIStyle, 1));

    StyleImage image;
    image.name = "abcde";
    image.backgrounds[1] = 5;
    image.colors[7][0] = 0.5f, image.colors[7][1] = 0.25f, image.colors[7][2] = 1.0f, image.colors[7][3] = 0.0f;
    image.offsets[1][0] = 1, image.offsets[1][1] = -2, image.offsets[1][2] = 3, image.offsets[1][3] = 4;
    image.offsets[3][3] = 9;
    image.font = 11;
    image.fontSize = 14, image.fontStyle = 2, image.alignment = 4;
    image.wordWrap = 1, image.richText = 0;
    image.clipping = 1, image.imagePosition = 3;
    image.contentOffset[0] = 1.5f, image.contentOffset[1] = -2.0f;
    image.fixedWidth = 32.0f, image.fixedHeight = 16.0f;
    image.stretchWidth = 0, image.stretchHeight = 1;

    std::vector<uint8_t> expected;
    Put32(expected, 7);
    PutStyle(expected, image);
    // An array is stored as its element count followed by the elements, here one default style for
    // the null entry.
    Put32(expected, 1);
    PutStyle(expected, StyleImage());
    Put32(expected, (uint32_t)-1);
    // Everything after the name takes 344 bytes. "abcde" adds 4 + 5 + 3 padding, giving 356; an
    // empty name adds only its length, giving 348. The other three terms are the two guards and
    // the array count.
    ASSERT_EQ(4u + 356 + 4 + 348 + 4, expected.size());

    EXPECT_EQ(expected, WriteScriptObject(&h->base.base.header, SerTests_StyleHolder));
    // Writing must not fill the null slot with a new object, although the bytes hold a full style
    // for it.
    EXPECT_EQ(nullptr, (*h->styles)[0]);

    // Read into a holder whose fields are null: the styles are created and filled.
    StyleHolder* r = New<StyleHolder>(SerTests_StyleHolder);
    size_t consumed = 0;
    ASSERT_TRUE(ReadScriptObject(&r->base.base.header, SerTests_StyleHolder, expected, 0, &consumed));
    // Reading must use up exactly the bytes that were written; stopping short would mean that
    // reader and writer disagree on the layout.
    EXPECT_EQ(expected.size(), consumed);
    EXPECT_EQ(7, r->before);
    EXPECT_EQ(-1, r->after);
    ASSERT_NE(nullptr, r->style);
    const GUIStyle& read = NativeStyle(r->style);
    EXPECT_STREQ("abcde", read.name.c_str());
    EXPECT_EQ(5, read.states[1].background);
    EXPECT_EQ(0.25f, read.states[7].textColor.g);
    EXPECT_EQ(1.0f, read.states[0].textColor.a);
    EXPECT_EQ(-2, read.margin.right);
    EXPECT_EQ(9, read.overflow.bottom);
    EXPECT_EQ(11, read.font);
    EXPECT_EQ(14, read.fontSize);
    EXPECT_EQ(2, read.fontStyle);
    EXPECT_EQ(4, read.alignment);
    EXPECT_TRUE(read.wordWrap);
    EXPECT_FALSE(read.richText);
    EXPECT_EQ(1, read.textClipping);
    EXPECT_EQ(3, read.imagePosition);
    EXPECT_EQ(-2.0f, read.contentOffset.v[1]);
    // The 77 set on the source did not travel, so the new style still has its own zero.
    EXPECT_EQ(0.0f, read.clipOffset.v[0]);
    EXPECT_EQ(16.0f, read.fixedHeight);
    EXPECT_FALSE(read.stretchWidth);
    EXPECT_TRUE(read.stretchHeight);
    ASSERT_NE(nullptr, r->styles);
    ASSERT_EQ(1u, kavrin_array_length(r->styles));
    ASSERT_NE(nullptr, (*r->styles)[0]);
    // Rich text is on by default, so this shows that the null element was stored as a real default
    // style and not as zeros.
    EXPECT_TRUE(NativeStyle((*r->styles)[0]).richText);
}

TEST_F(GUIStyleFields, FreshNativeStyleHasItsDefaults)
{
    GUIStyle style;
    EXPECT_TRUE(style.richText);
    EXPECT_FALSE(style.wordWrap);
    EXPECT_TRUE(style.stretchWidth);
    EXPECT_FALSE(style.stretchHeight);
    for (const GUIStyleState& state : style.states)
    {
        EXPECT_EQ(0, state.background);
        EXPECT_EQ(0.0f, state.textColor.r);
        EXPECT_EQ(1.0f, state.textColor.a);
    }
}

TEST_F(GUIStyleFields, TreeDescribesTheStyle)
{
    // The holder's style field is left null, so the tree has to describe the style from its type
    // and not from an instance.
    StyleHolder* h = New<StyleHolder>(SerTests_StyleHolder);
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&h->base.base.header, SerTests_StyleHolder);
    struct NodeCase { const char* path; const char* type; int32_t byteSize; };
    // Each path names nodes from the root down. A size of -1 marks a node whose length varies,
    // such as a string or anything that contains one; a reference is 12 bytes, 4 + 8.
    const NodeCase cases[] = {
        {"style", "GUIStyle", -1},
        {"style/m_Name", "string", -1},
        {"style/m_OnFocused", "GUIStyleState", 28},
        {"style/m_Normal/m_Background", "PPtr<Texture2D>", 12},
        {"style/m_Normal/m_TextColor", "ColorRGBA", 16},
        {"style/m_Overflow", "RectOffset", 16},
        {"style/m_Font", "PPtr<Font>", 12},
        {"style/m_WordWrap", "bool", 1},
        {"style/m_ContentOffset", "Vector2f", 8},
        {"style/m_StretchHeight", "bool", 1},
        {"styles/Array/data", "GUIStyle", -1},
    };
    for (const NodeCase& c : cases)
    {
        TypeTreeIterator node = tree->Root();
        std::string path = c.path;
        // Follows the path one name at a time. For "style/m_Font" the first pass finds the slash
        // at 5 and takes "style", then the second starts at 6, finds no slash, takes "m_Font" and
        // stops. A name without a match leaves node null, which ends the loop and fails the
        // assertion below with the path.
        for (size_t start = 0; !node.IsNull();)
        {
            size_t end = path.find('/', start);
            std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
            TypeTreeIterator child;
            for (TypeTreeIterator it = node.Children(); !it.IsNull(); it = it.Next())
                if (name == it.Name())
                    child = it;
            node = child;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(c.type, node.Type()) << c.path;
        EXPECT_EQ(c.byteSize, node.GetNode()->m_ByteSize) << c.path;
    }
}
TEST_F(GUIStyleFields, ConvertingReaderTakesTheStoredStyle)
{
    StyleHolder* h = New<StyleHolder>(SerTests_StyleHolder);
    h->style = New<GUIStyleObject>(SerTests_GUIStyle);
    GUIStyle& native = NativeStyle(h->style);
    native.name = "x";
    native.states[3].background = 21;
    native.border = {4, 3, 2, 1};
    native.font = 6;
    // This flag and the next are set opposite to their defaults, so a reader that skipped them
    // would be caught.
    native.richText = false;
    native.stretchHeight = true;
    native.contentOffset = {{0.5f, 0.25f}};
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&h->base.base.header, SerTests_StyleHolder);
    std::vector<uint8_t> bytes = WriteScriptObject(&h->base.base.header, SerTests_StyleHolder);

    StyleHolder* r = New<StyleHolder>(SerTests_StyleHolder);
    // Reads with the help of the stored tree instead of relying on the fixed layout alone. The
    // target's style field starts null, so the reader also has to create the style.
    ReadScriptObjectWithTree(&r->base.base.header, SerTests_StyleHolder, *tree, bytes);
    ASSERT_NE(nullptr, r->style);
    const GUIStyle& read = NativeStyle(r->style);
    EXPECT_STREQ("x", read.name.c_str());
    EXPECT_EQ(21, read.states[3].background);
    EXPECT_EQ(1, read.border.bottom);
    EXPECT_EQ(6, read.font);
    EXPECT_FALSE(read.richText);
    EXPECT_TRUE(read.stretchHeight);
    EXPECT_EQ(0.25f, read.contentOffset.v[1]);
}
}
