// GLSL program creation: the texture-unit limit, vertex input binding by name, stage flags and
// the programs the device makes current.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "Runtime/Testing/LogCapture.h"

using namespace glestest;

// The limit is inclusive: 32 samplers on 32 units pass and 34 do not. Going over it is not a GL
// failure, so the program links and keeps its id and parameters, and only its supported flag is
// cleared. The device then has to refuse it both when it is created through the interface and when
// it is set.
TEST(GlslGpuProgramGLES, AProgramWithMoreSamplersThanTextureUnitsIsUnsupported)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    const int limit = d->GetCaps().maxTextureUnits;
    // The sampler counts below are fixed numbers chosen around 32, so another limit must stop the
    // test here.
    ASSERT_EQ(32, limit) << "llvmpipe's combined units, clamped";
    {
        // The inner scope ends this capture and deletes the first program before the second
        // program is built, so each search reads the log of one program.
        LogCapture log;
        std::unique_ptr<GlslGpuProgramGLES> atLimit(d->CreateGpuProgram(ManySamplersProgram(32), "Test/ThirtyTwo"));
        EXPECT_TRUE(atLimit->IsSupported());
        EXPECT_EQ(32u, atLimit->GetParameters().GetTextureParams().size());
        EXPECT_EQ(std::string::npos, log.ConsoleText().find("exceeds the number of texture image units"));
    }
    LogCapture log;
    std::unique_ptr<GlslGpuProgramGLES> over(d->CreateGpuProgram(ManySamplersProgram(34), "Test/ThirtyFour"));
    EXPECT_NE(0u, over->GetProgram()) << "it linked: only the device's limit refuses it";
    EXPECT_EQ(34u, over->GetParameters().GetTextureParams().size());
    EXPECT_FALSE(over->IsSupported());
    EXPECT_NE(std::string::npos,
              log.ConsoleText().find("Warning: Shader 'Test/ThirtyFour' exceeds the number of texture image units, marking as unsupported.\n"));
    // The interface gives no program for it, and it never becomes current.
    GpuProgramCreationRecord info;
    // Held in a local so the pointer and the size passed to GfxBytes come from one string that
    // lives through the call.
    const std::string text = ManySamplersProgram(34);
    // The same text that gave an object flagged unsupported through the device's own overload
    // gives null here. The overload is what lets a test look inside a refused program.
    EXPECT_EQ(nullptr, static_cast<GfxDevice&>(*d).CreateGpuProgram(kProgramTypeGLES3, GfxBytes(text.data(), text.size()), info));
    d->SetShaders(over.get());
    EXPECT_EQ(nullptr, d->GetCurrentProgram());
    EXPECT_FALSE(d->IsShaderActive(kGpuProgramStageFragment));
}

// The text declares in_POSITION0 before _glesVertex, yet _glesVertex gets location 0 and
// in_POSITION0 location 1. Locations therefore follow the name table and not the order of
// declaration.
TEST(GlslGpuProgramGLES, VertexInputsBindByNameInTableOrderUpToTheLimit)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // A legacy and a cross-compiled name of one channel both bind, in table order.
    const std::string text = "#version 300 es\n#ifdef VERTEX\n"
                             "in highp vec4 in_POSITION0;\nin highp vec4 _glesVertex;\nin highp vec2 in_TEXCOORD1;\n"
                             "void main() { gl_Position = in_POSITION0 + _glesVertex + in_TEXCOORD1.xyxy; }\n#endif\n"
                             "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    GpuProgramCreationRecord info;
    std::string name = "Test/Inputs";
    info.name = &name;
    // Built directly, not through the device, so the test keeps the creation record and can read
    // the mask written into it.
    std::unique_ptr<GlslGpuProgramGLES> p(new GlslGpuProgramGLES(d->GetApi(), text, info));
    ASSERT_TRUE(p->IsSupported());
    const GLESEntryPoints& gl = d->GetApi().gl;
    EXPECT_EQ(0, gl.glGetAttribLocation(p->GetProgram(), "_glesVertex"));
    EXPECT_EQ(1, gl.glGetAttribLocation(p->GetProgram(), "in_POSITION0"));
    EXPECT_EQ(2, gl.glGetAttribLocation(p->GetProgram(), "in_TEXCOORD1"));
    // The mask holds channels, not locations. Both position names share bit 0 and in_TEXCOORD1
    // sets bit 5, so three bound inputs give 1 + 32 = 33.
    EXPECT_EQ((1 << 0) | (1 << 5), info.vertexInputMask);
    EXPECT_EQ(info.vertexInputMask, p->vertexInputMask);
    EXPECT_TRUE(p->HasStage(kGlslStageVertex));
    EXPECT_TRUE(p->HasStage(kGlslStageFragment));
    EXPECT_FALSE(p->HasStage(kGlslStageGeometry));

    // With the limit lowered to two, the third name fails with the message and the program still
    // links with the inputs bound so far.
    d->GetWritableCaps().maxVertexAttribs = 2;
    // Only the device's own cap is lowered; the GL context keeps its real limit. _glesVertex and
    // in_POSITION0 use up the two places and in_TEXCOORD1 is the one reported. The linker can
    // still choose a location for it, which is why the program stays supported.
    LogCapture log;
    std::unique_ptr<GlslGpuProgramGLES> limited(d->CreateGpuProgram(text, "Test/Limited"));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Shader uses too many vertex attributes for this platform (max is 2)")));
    EXPECT_TRUE(limited->IsSupported());
}

// Stages are found by their section markers, such as VERTEX and FRAGMENT. With none in the text
// there is nothing to compile or bind, but the link is still tried once, and its failure is what
// marks the program unsupported.
TEST(GlslGpuProgramGLES, ATextWithoutSectionsCompilesNothingAndFailsToLink)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // Made after the device, so the counts cover the creation of this one program.
    CallCounterGLES counter(d->GetApi().gl);
    LogCapture log;
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram("#version 300 es\nvoid main() {}\n", "Test/NoSections"));
    EXPECT_FALSE(p->IsSupported());
    EXPECT_EQ(0u, counter.Count("glCompileShader"));
    EXPECT_EQ(0u, counter.Count("glBindAttribLocation"));
    EXPECT_EQ(1u, counter.Count("glLinkProgram"));
    EXPECT_EQ(0, p->GetVariantCount()) << "the failed variant is deleted";
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Note: Creation of internal variant of shader 'Test/NoSections' failed.\n"));
    // An empty text is no program at all and keeps the base's supported state.
    std::unique_ptr<GlslGpuProgramGLES> empty(d->CreateGpuProgram("", "Test/Empty"));
    EXPECT_EQ(0, empty->GetVariantCount());
    EXPECT_EQ(kGpuProgramStageLinked, empty->stage);
}

// The device holds a plain pointer to the current program, so each way of replacing or destroying
// a program has to keep that pointer and the active stage flags in step.
TEST(GlslGpuProgramGLES, TheCurrentProgramFollowsSettingAndDestruction)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    const std::string text = TexturedProgramText();
    GpuProgramCreationRecord infoA, infoB;
    // a and b are built from the same text but are separate objects, so the destruction checks
    // below depend on identity and not on content. They are raw pointers because DestroyGpuProgram
    // ends them.
    GpuProgram* a = device.CreateGpuProgram(kProgramTypeGLES3, GfxBytes(text.data(), text.size()), infoA);
    GpuProgram* b = device.CreateGpuProgram(kProgramTypeGLES3, GfxBytes(text.data(), text.size()), infoB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    d->SetShaders(a, infoA.outputParameters, nullptr, 0);
    EXPECT_TRUE(d->IsShaderActive(kGpuProgramStageVertex));
    EXPECT_TRUE(d->IsShaderActive(kGpuProgramStageFragment));
    EXPECT_FALSE(d->IsShaderActive(kGpuProgramStageGeometry));
    const uint32_t counter = d->GetProgramApplyCounter();
    // a is already current here and the counter still moves, so it counts calls to SetShaders and
    // not changes of program.
    d->SetShaders(a, infoA.outputParameters, nullptr, 0);
    EXPECT_EQ(counter + 1, d->GetProgramApplyCounter()) << "every set advances the apply counter";

    // Another kind of program clears the current one.
    GpuProgramDummy other;
    // The dummy is a valid program object but not a GLSL one. The device ends up with no current
    // program, and a left over from the earlier set must not stay active.
    d->SetShaders(&other, nullptr, nullptr, 0);
    EXPECT_EQ(nullptr, d->GetCurrentProgram());
    for (int stage = kGpuProgramStageVertex; stage <= kGpuProgramStageGeometry; ++stage)
        EXPECT_FALSE(d->IsShaderActive(stage));

    // Destroying another program leaves the current one; destroying the current one clears it.
    d->SetShaders(a, infoA.outputParameters, nullptr, 0);
    device.DestroyGpuProgram(b);
    EXPECT_EQ(a, d->GetCurrentProgram());
    device.DestroyGpuProgram(a);
    // Had the device kept its pointer, it would now refer to a destroyed object.
    EXPECT_EQ(nullptr, d->GetCurrentProgram());
    EXPECT_FALSE(d->IsShaderActive(kGpuProgramStageVertex));
    EXPECT_TRUE(d->CheckErrors("current program"));
}

// These values are taken from the program text: the topology from the geometry stage's input
// layout, the patch size from the hull stage's output layout and the clip mask from marker names.
TEST(GlslGpuProgramGLES, GeometryInputTopologyPatchVerticesAndClipDistancesAreRead)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    if (!d->GetCaps().hasGeometryShader || !d->GetCaps().hasTessellation)
        GTEST_SKIP() << "no geometry or tessellation stages here";
    // The markers sit in a GLSL comment, so the shader compiler ignores them and only the device's
    // reading of the text sees them. There are two, to show that their masks are combined.
    const std::string vertex = "#ifdef VERTEX\n// HLSLcc_ClipDistances_3 and HLSLcc_ClipDistances_4\n"
                               "in highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n";
    const std::string fragment = "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    struct Case
    {
        const char* input;
        int topology;
    };
    // Each row pairs an input layout with the number expected for it. The output layout in the
    // text is points in every case, so reading the wrong layout would give 5 for all three and
    // fail on lines and triangles.
    const Case cases[] = {{"points", 5}, {"lines", 3}, {"triangles", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        const std::string text = "#version 320 es\n" + vertex + fragment + "#ifdef GEOMETRY\nlayout(" + c.input +
                                 ") in;\nlayout(points, max_vertices = 1) out;\nvoid main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n#endif\n";
        std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(text, "Test/Geometry"));
        ASSERT_TRUE(p->IsSupported());
        EXPECT_EQ(c.topology, p->geometryInputTopology);
        EXPECT_TRUE(p->HasStage(kGlslStageGeometry));
        // The two markers combine as 3 | 4 = 7. Without the clip-distance cap the mask stays 0,
        // whatever the text says.
        EXPECT_EQ(d->GetCaps().hasClipCullDistance ? 7u : 0u, p->clipDistanceMask);
    }
    const std::string tessellated = "#version 320 es\n" + vertex + fragment +
                                    "#ifdef HULL\nlayout(vertices = 3) out;\nvoid main() {\n"
                                    "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                                    "    gl_TessLevelInner[0] = 1.0; gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0; gl_TessLevelOuter[2] = 1.0;\n}\n#endif\n"
                                    "#ifdef DOMAIN\nlayout(triangles) in;\nvoid main() { gl_Position = gl_in[0].gl_Position * gl_TessCoord.x; }\n#endif\n";
    std::unique_ptr<GlslGpuProgramGLES> t(d->CreateGpuProgram(tessellated, "Test/Tessellated"));
    ASSERT_TRUE(t->IsSupported());
    EXPECT_EQ(3, t->patchVertices);
    d->SetShaders(t.get());
    EXPECT_TRUE(d->IsShaderActive(kGpuProgramStageHull));
    EXPECT_TRUE(d->IsShaderActive(kGpuProgramStageDomain));
    EXPECT_FALSE(d->IsShaderActive(kGpuProgramStageGeometry));
    // t is deleted by its unique_ptr and not through DestroyGpuProgram, so it is taken out of use
    // first.
    d->SetShaders(nullptr);

    // Stages the caps lack are refused before anything is compiled.
    d->GetWritableCaps().hasGeometryShader = false;
    // The text also has vertex and fragment sections that would compile. A count of zero shows
    // that the stages are checked against the caps before the first of them is compiled.
    CallCounterGLES counter(d->GetApi().gl);
    LogCapture log;
    std::unique_ptr<GlslGpuProgramGLES> refused(d->CreateGpuProgram(
        "#version 320 es\n" + vertex + fragment + "#ifdef GEOMETRY\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\nvoid main() {}\n#endif\n",
        "Test/NoGeometry"));
    EXPECT_FALSE(refused->IsSupported());
    EXPECT_EQ(0u, counter.Count("glCompileShader"));
    EXPECT_TRUE(d->CheckErrors("stages"));
}

// One program can hold several variants, each a GL program of its own built for a different
// instancing array size. A label belongs to a single GL object, so every variant has to be given
// it.
TEST(GlslGpuProgramGLES, TheDebugLabelNamesEveryVariantIncludingLaterOnes)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    if (!d->GetCaps().hasDebugLabel)
        GTEST_SKIP() << "no object labels here";
    // The size falls back to 1 only when it is not already defined, which lets the same text be
    // built at other sizes. Reading element size - 1 uses the last entry of the array at any size.
    const std::string text = "#version 300 es\n#ifdef VERTEX\n#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE\n"
                             "#define ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE 1\n#endif\n"
                             "layout(std140) uniform ZolvaInstancingLabel { highp vec4 _P[ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE]; };\n"
                             "void main() { gl_Position = _P[ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE - 1]; }\n#endif\n"
                             "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(text, "Test/Label"));
    ASSERT_TRUE(p->IsSupported());
    // Named through the device's slot; a program that did not build takes no label.
    static_cast<GfxDevice&>(*d).SetGpuProgramName(p.get(), "Labelled");
    {
        std::unique_ptr<GlslGpuProgramGLES> broken(d->CreateGpuProgram("#version 300 es\nnot a program\n", "Test/Broken"));
        ASSERT_FALSE(broken->IsSupported());
        // Made only after the broken program was built, so it counts what SetGpuProgramName does
        // and nothing from creation.
        CallCounterGLES counter(d->GetApi().gl);
        static_cast<GfxDevice&>(*d).SetGpuProgramName(broken.get(), "Broken");
        EXPECT_EQ(0u, counter.Count("glLabelObjectEXT"));
    }
    // The label was set while there was one variant. For this new one to carry it, the program
    // must remember the name and apply it when it builds a variant.
    ASSERT_TRUE(p->EnsureInstancingVariant(3));
    ASSERT_EQ(2, p->GetVariantCount());
    const GLESEntryPoints& gl = d->GetApi().gl;
    for (const GlslProgramVariant& v : p->variants)
    {
        // Zeroed, so a query that writes nothing leaves an empty string, which fails the
        // comparison.
        char label[64] = {};
        GLsizei length = 0;
        gl.glGetObjectLabelEXT(GL_PROGRAM_OBJECT_EXT, v.program, sizeof(label), &length, label);
        EXPECT_STREQ("Labelled", label) << "variant of size " << v.instancingArraySize;
    }
    // The block of the later variant reads binding point 0 like the first one.
    GLint binding = -1;
    // Index 0 is the only uniform block in the text. The variable starts at -1, so a query that
    // fails cannot pass for binding point 0.
    gl.glGetActiveUniformBlockiv(p->GetProgram(), 0, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(0, binding);
    // Deleting by hand leaves the object alive with no variants and program id 0, and its
    // destructor later runs in that state.
    p->DeleteVariants();
    EXPECT_EQ(0, p->GetVariantCount());
    EXPECT_EQ(0u, p->GetProgram());
    EXPECT_TRUE(d->CheckErrors("labels"));
}

// Patch size and clip-distance enables are state of the GL context, not of a GL program. They
// outlast a change of program, so the device has to set them for each program it binds.
TEST(GlslGpuProgramGLES, BindingAProgramSetsItsPatchSizeAndItsClipDistances)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    // Here the caps are required. The geometry test skips without its stages, but this one would
    // have nothing left to check.
    ASSERT_TRUE(d->GetCaps().hasTessellation);
    ASSERT_TRUE(d->GetCaps().hasClipCullDistance);
    const std::string fragment = "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    // Four control points per patch; the clip-distance mask 3 (distances 0 and 1).
    const std::string tessellated = "#version 320 es\n#ifdef VERTEX\n// HLSLcc_ClipDistances_3\n"
                                    "in highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n" + fragment +
                                    "#ifdef HULL\nlayout(vertices = 4) out;\nvoid main() {\n"
                                    "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                                    "    gl_TessLevelInner[0] = 1.0; gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0; gl_TessLevelOuter[2] = 1.0;\n}\n#endif\n"
                                    "#ifdef DOMAIN\nlayout(triangles) in;\nvoid main() { gl_Position = gl_in[0].gl_Position * gl_TessCoord.x; }\n#endif\n";
    std::unique_ptr<GlslGpuProgramGLES> t(d->CreateGpuProgram(tessellated, "Test/FourPoints"));
    ASSERT_TRUE(t->IsSupported());
    ASSERT_EQ(4, t->patchVertices);
    ASSERT_EQ(3u, t->clipDistanceMask);
    const GLESEntryPoints& gl = d->GetApi().gl;
    d->SetShaders(t.get());
    // Four vertices make exactly one patch. State is read after the draw, so the test does not
    // settle whether SetShaders or the draw sends it.
    d->DrawProcedural(kPrimitiveTriangles, 4, 1);
    GLint patch = 0;
    gl.glGetIntegerv(GL_PATCH_VERTICES, &patch);
    // GL starts with 3 vertices per patch, so a 4 here must have been set for this program; a
    // three-point patch would prove nothing.
    EXPECT_EQ(4, patch);
    EXPECT_TRUE(gl.glIsEnabled(GL_CLIP_DISTANCE0_EXT));
    EXPECT_TRUE(gl.glIsEnabled(GL_CLIP_DISTANCE1_EXT));
    // Mask 3 is bits 0 and 1, so distance 2 marks the first one that must stay off.
    EXPECT_FALSE(gl.glIsEnabled(GL_CLIP_DISTANCE2_EXT));

    // A program without clip distances turns them off again.
    std::unique_ptr<GlslGpuProgramGLES> plain(d->CreateGpuProgram(GreenProgramText(), "Test/Plain"));
    d->SetShaders(plain.get());
    d->DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_FALSE(gl.glIsEnabled(GL_CLIP_DISTANCE0_EXT));
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("bind program"));
}

// The text is the same plain ES 3.0 program throughout, valid at both levels, so the type number
// alone decides whether it is accepted.
TEST(GlslGpuProgramGLES, TheDeviceBuildsOnlyTheGlslTypesOfItsLevel)
{
    const std::string text = "#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
                             "#ifdef FRAGMENT\nout highp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    struct Row
    {
        int level;
        std::vector<int> accepted;
    };
    // The ES 3.0 device takes type 4 only, while the ES 3.1 device takes 3 and 4: a higher level
    // adds a type and keeps the lower one.
    for (const Row& r : {Row{kGLLevelES3, {4}}, Row{kGLLevelES31, {3, 4}}})
    {
        SCOPED_TRACE(r.level);
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(r.level, 4, 4);
        ASSERT_NE(d, nullptr);
        GfxDevice& device = *d;
        for (int type = kGpuProgramTypeFirstGLSL; type <= kGpuProgramTypeLastGLSL; ++type)
        {
            GpuProgramCreationRecord info;
            // Accepted programs are owned here and deleted at the end of each pass; a refused type
            // leaves the pointer null.
            std::unique_ptr<GpuProgram> program(device.CreateGpuProgram(type, GfxBytes(text.data(), text.size()), info));
            const bool accepted = std::find(r.accepted.begin(), r.accepted.end(), type) != r.accepted.end();
            // Comparing the two flags catches both mistakes, a listed type that is refused and an
            // unlisted one that is built.
            EXPECT_EQ(accepted, program != nullptr) << "type " << type;
        }
        // Types outside the GLSL range are not ours and say so.
        for (int type : {0, 9, 23})
        {
            // A new capture for each type means that each of the three has to log the error
            // itself.
            LogCapture log;
            GpuProgramCreationRecord info;
            EXPECT_EQ(nullptr, device.CreateGpuProgram(type, GfxBytes(text.data(), text.size()), info));
            log.Expect(kLogTypeError, "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Zolva version.");
        }
    }
}
