#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <gtest/gtest.h>

namespace
{
struct SplitCaseGLES
{
    const char* source;
    const char* vertex;
    const char* fragment;
    bool ok;
};
}

TEST(GlslTextGLES, StageSectionsSplitWithTheCommonPartInFront)
{
    const SplitCaseGLES cases[] = {
        // No sections: every stage is empty, nothing to compile.
        {"#version 300 es\nuniform float a;\n", "", "", true},
        {"#version 300 es\n#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid f() {}\n#endif\n",
         "#version 300 es\nvoid main() {}", "#version 300 es\nvoid f() {}", true},
        // Nested conditionals stay inside their section; the common part may follow the sections.
        {"#ifdef VERTEX\n#if A\nx;\n#endif\ny;\n#endif\nz;\n", "z;\n#if A\nx;\n#endif\ny;", "", true},
        // A stage of two characters ("a" and its line end) is not given the common part.
        {"common;\n#ifdef FRAGMENT\na\n#endif\n", "", "a", true},
        // Indented directives count; a longer name does not.
        {"  #ifdef VERTEX\nv;\n  #endif\n#ifdef VERTEXX\nq;\n#endif\n", "#ifdef VERTEXX\nq;\n#endif\nv;", "", true},
        {"#ifdef VERTEX\nv;\n", "", "", false},
    };
    for (const SplitCaseGLES& c : cases)
    {
        SCOPED_TRACE(c.source);
        std::string stages[kGlslStageCount];
        ASSERT_EQ(c.ok, SplitGlslStages(c.source, stages));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.vertex, stages[kGlslStageVertex]);
        EXPECT_EQ(c.fragment, stages[kGlslStageFragment]);
        EXPECT_EQ("", stages[kGlslStageGeometry]);
    }
}

TEST(GlslTextGLES, FragmentPrecisionGoesAfterTheLeadingDirectives)
{
    EXPECT_EQ("#version 300 es\n#extension GL_EXT_x : enable\nprecision highp float;\nprecision highp int;\nvoid main() {}",
              PatchFragmentPrecision("#version 300 es\n#extension GL_EXT_x : enable\nvoid main() {}"));
    EXPECT_EQ("precision highp float;\nprecision highp int;\nvoid main() {}", PatchFragmentPrecision("void main() {}"));
    const std::string declared = "#version 300 es\nprecision mediump float;\nvoid main() {}";
    EXPECT_EQ(declared, PatchFragmentPrecision(declared));
}

TEST(GlslTextGLES, PropertyIdsAreStablePerName)
{
    const int a = GetShaderPropertyIdGLES("_GlslTextA");
    EXPECT_EQ(a, GetShaderPropertyIdGLES("_GlslTextA"));
    EXPECT_NE(a, GetShaderPropertyIdGLES("_GlslTextB"));
}
