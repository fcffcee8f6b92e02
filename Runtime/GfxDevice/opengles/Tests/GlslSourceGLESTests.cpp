// The program text conventions and the per-device stage edits: sections, the common part, the
// instancing define, leading directives and the default fragment precision.

#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

namespace
{
struct SplitCaseGLES
{
    const char* what;
    const char* source;
    const char* vertex;
    const char* fragment;
};
}

// Text outside the stage sections is the common part. It goes in front of each stage that has a
// section, while a stage without one stays empty.
TEST(GlslSourceGLES, StageSectionsSplitWithTheCommonPartInFront)
{
    // The common part, cut at its end, and the section are joined by a newline. The section keeps
    // the newline after its #ifdef, which explains the blank line in the results. With no common
    // part the front is trimmed as well, so the joined sections start directly with a;.
    const SplitCaseGLES cases[] = {
        {"no sections: every stage empty", "#version 300 es\nuniform float a;\n", "", ""},
        {"two stages", "#version 300 es\n#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid f() {}\n#endif\n",
         "#version 300 es\n\nvoid main() {}", "#version 300 es\n\nvoid f() {}"},
        {"nested conditionals stay inside; the common part may follow", "#ifdef VERTEX\n#if A\nx;\n#else\nw;\n#endif\ny;\n#endif\nz;\n",
         "z;\n\n#if A\nx;\n#else\nw;\n#endif\ny;", ""},
        {"a stage of two characters gets no common part", "common;\n#ifdef FRAGMENT a#endif\n", "", "a"},
        {"a longer name is no section; a space after the name is", "#ifdef VERTEXFOO\nq;\n#endif\n#ifdef VERTEX v;\n#endif\n",
         "#ifdef VERTEXFOO\nq;\n#endif\n v;", ""},
        {"several sections of one stage are joined", "#ifdef VERTEX\na;\n#endif\n#ifdef VERTEX\nb;\n#endif\n", "a;\n\nb;", ""},
        {"an unterminated section stays in the common part", "#ifdef FRAGMENT\nf;\n#endif\n#ifdef VERTEX\nv;\n",
         "", "#ifdef VERTEX\nv;\n\nf;"},
    };
    for (const SplitCaseGLES& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new array per case, so no stage text carries over from the case before.
        std::string stages[kGlslStageCount];
        SplitGlslStages(c.source, stages);
        EXPECT_EQ(c.vertex, stages[kGlslStageVertex]);
        EXPECT_EQ(c.fragment, stages[kGlslStageFragment]);
        EXPECT_EQ("", stages[kGlslStageGeometry]);
    }
}

TEST(GlslSourceGLES, FragmentPrecisionGoesAfterTheLeadingDirectivesOnESLevelsOnly)
{
    // The three caps differ from one another in a single field each time, so a changed result can
    // be traced to that field: level 2 counts as ES, level 5 does not.
    GraphicsCapsGLES es;
    es.level = 2;
    es.hasHighpFragment = true;
    GraphicsCapsGLES esMedium = es;
    esMedium.hasHighpFragment = false;
    GraphicsCapsGLES desktop = es;
    desktop.level = 5;
    struct Case
    {
        const char* what;
        const GraphicsCapsGLES* caps;
        const char* text;
        const char* expected;
    };
    // The line goes before the first real code. A comment that spans lines inside a #define
    // belongs to the directive, so inserting at the inner line break would cut it apart. The
    // search for a stated precision does not skip comments, so even a commented one suppresses the
    // insertion.
    const Case cases[] = {
        {"after version, extension and comment lines", &es, "#version 300 es\n#extension GL_EXT_x : enable\n// note\nvoid main() {}",
         "#version 300 es\n#extension GL_EXT_x : enable\n// note\nprecision highp float;\nvoid main() {}"},
        {"mediump without highp fragments", &esMedium, "void main() {}", "precision mediump float;\nvoid main() {}"},
        {"a block comment and one inside a directive", &es, "/* a */\n#define X /* b\n c */ 1\nvoid main() {}",
         "/* a */\n#define X /* b\n c */ 1\nprecision highp float;\nvoid main() {}"},
        {"a stated precision, even in a comment", &es, "// precision mediump float\nvoid main() {}", "// precision mediump float\nvoid main() {}"},
        {"not an ES level", &desktop, "#version 330\nvoid main() {}", "#version 330\nvoid main() {}"},
        {"all directives", &es, "#version 300 es\n", "#version 300 es\nprecision highp float;\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, PatchFragmentStage(*c.caps, c.text));
    }
}

TEST(GlslSourceGLES, InstancingDefineGoesBeforeTheFirstMarkerAndClipTokensAreRead)
{
    // The marker appears twice, and only the first may get the define in front of it.
    const std::string text = "a\n#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE\nb\n#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE\n";
    const size_t marker = text.find(kGlslInstancingMarker);
    EXPECT_EQ("a\n#define ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE 12\n#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE\nb\n#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE\n",
              InsertInstancingDefine(text, marker, 12));
    EXPECT_EQ(0u, ReadClipDistanceMask("gl_Position = p;"));
    // The numbers after the token are mask values that are combined, not bit positions: 5 | 8
    // gives 13. A token inside a comment counts as well.
    EXPECT_EQ(5u | 8u, ReadClipDistanceMask("// HLSLcc_ClipDistances_5\nfloat HLSLcc_ClipDistances_8;"));
}
