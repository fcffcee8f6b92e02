/*
 * Checks the GI data file readers against bytes built by GIDataFileWriter and written to a
 * temporary folder under one fixed hash. A table of kinds pairs a function that makes a good file
 * with one that reads and releases it, so the good, truncated and random input tests loop over the
 * same rows. Expected messages are registered on a LogCapture before the read and checked by
 * Verify after it. Leaks show as a change in Geo::AlignedLiveCount between the start and end of a
 * test. The last test covers path resolution, using a mounted memory file system and a replaced
 * asset bundle interface.
 */
#include "Platform/Enlighten/GeoBase.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/FileSystem/MemoryFileSystem.h"
#include "Runtime/GI/Enlighten/GIDataFileWriter.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/Misc/IAssetBundle.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace
{
    typedef GIDataFileWriter::Bytes GIBytes;

    // Building the string from a range keeps zero bytes, where a C string would end at the first
    // one. Needed because the folder helper below is given its content as text.
    std::string GIBytesText(const GIDataFileWriter::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

    // The sixteen bytes all differ, so a swapped or misplaced byte shows in the file name. The low
    // byte of the first word comes first: 0x...cdef gives a name starting "efcd" and the subfolder
    // "ef".
    const Hash128 kGIFileHash(0x0123456789abcdefull, 0xfedcba9876543210ull);

    // Makes a repeatable pattern, so a test can rebuild the expected bytes from size and seed
    // instead of keeping them. Values wrap at 256: with seed 1, byte 39 is 1 + 273 = 274, stored
    // as 18. Size 0 gives an empty block.
    GIBytes GIPayload(size_t size, uint8_t seed)
    {
        GIBytes bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (uint8_t)(seed + i * 7);
        return bytes;
    }

    // One kind: how to make a good file, where its version sits, how to read it, and the kit's
    // message name (empty: not a kit structure file).
    struct GIFileKind
    {
        const char* extension;
        // True makes the name end in the suffix for platform -1. The writer and the reader must
        // agree on it, or the reader looks for another file.
        bool suffix;
        // Starts the expected kit message and doubles as a flag: tests look at its first
        // character, so it must be an empty string and not null for the other kinds.
        const char* kitName;
        // Builds fresh bytes on each call, so a test may damage its copy without affecting the
        // next one.
        std::function<GIBytes()> good;
        // Reads the file; true on success (the result is released again).
        std::function<bool(const std::string& folder)> read;
    };

    // The shared table. A new kind added here is picked up by every test that loops over it, so
    // its read function must release what it gets and its good bytes must fail at every shorter
    // length.
    std::vector<GIFileKind> AllGIFileKinds()
    {
        std::vector<GIFileKind> kinds;
        // The first block is the main one and the rest are optional. The empty second block is
        // there on purpose, to show that a length of 0 is read without an allocation and that the
        // 9 bytes after it still land in their own slot.
        kinds.push_back({"iws", true, "ReadInputWorkspace", [] { return GIDataFileWriter::InputWorkspace(kGIFileHash, {GIPayload(40, 1), GIPayload(0, 0), GIPayload(9, 3)}); },
                         [](const std::string& folder) {
                             Enlighten::InputWorkspace* w = nullptr;
                             const bool ok = ReadInputWorkspaceFile(&w, folder.c_str(), kGIFileHash);
                             // Runs whether or not the read succeeded. The pointer starts as null,
                             // so a failed read hands over null or whatever the reader left there,
                             // and the live count would show a leak.
                             Enlighten::ReleaseInputWorkspace(w);
                             return ok;
                         }});
        kinds.push_back({"caw", false, "ReadClusterAlbedoWorkspaceMaterialData", [] { return GIDataFileWriter::MaterialData(kGIFileHash, {GIPayload(24, 2), GIPayload(8, 5)}); },
                         [](const std::string& folder) {
                             Enlighten::ClusterAlbedoWorkspaceMaterialData* m = nullptr;
                             const bool ok = ReadMaterialDataFile(&m, folder.c_str(), kGIFileHash);
                             Enlighten::ReleaseMaterialData(m);
                             return ok;
                         }});
        // Blocks in order: 30 bytes of precompute data, then three optional blocks of 5, 12 and 3
        // bytes. The different sizes tell them apart when a later test checks which one was kept.
        kinds.push_back({"rsc", true, "ReadRadSystemCore", [] { return GIDataFileWriter::SystemCore(kGIFileHash, 64, 32, {GIPayload(30, 4), GIPayload(5, 6), GIPayload(12, 7), GIPayload(3, 8)}); },
                         [](const std::string& folder) {
                             Enlighten::RadSystemCore* c = nullptr;
                             const bool ok = ReadSystemCoreFile(&c, folder.c_str(), kGIFileHash);
                             Enlighten::ReleaseSystemCore(c);
                             return ok;
                         }});
        kinds.push_back({"rpc", true, "ReadRadProbeSetCore", [] { return GIDataFileWriter::ProbeSetCore(kGIFileHash, {GIPayload(16, 1), GIPayload(4, 2), GIPayload(0, 0), GIPayload(8, 4), GIPayload(2, 5)}); },
                         [](const std::string& folder) {
                             Enlighten::RadProbeSetCore* c = nullptr;
                             const bool ok = ReadProbeSetCoreFile(&c, folder.c_str(), kGIFileHash);
                             Enlighten::ReleaseProbeSetCore(c);
                             return ok;
                         }});
        kinds.push_back({"vis", false, "", [] { return GIDataFileWriter::Visibility(GIPayload(33, 9)); },
                         [](const std::string& folder) {
                             GIVisibilityData v;
                             const bool ok = ReadVisibilityFile(&v, folder.c_str(), kGIFileHash);
                             ReleaseGIVisibilityData(v);
                             return ok;
                         }});
        kinds.push_back({"rgb", false, "", [] { return GIDataFileWriter::RGBXTexture(2, 3, {1, 2, 3, 4, 5, 6}); },
                         [](const std::string& folder) {
                             Geo::GeoRGBXTexture* t = nullptr;
                             const bool ok = ReadRGBXTextureFile(&t, folder.c_str(), kGIFileHash);
                             // Release is a method of the texture, so unlike the free functions
                             // used for the other kinds it can't be called through a null pointer
                             // after a failed read.
                             if (t != nullptr)
                                 t->Release();
                             return ok;
                         }});
        kinds.push_back({"ecm", false, "", [] { return GIDataFileWriter::ChartMask(3, 2, {1, 1, 2, 2, 3, 3}); },
                         [](const std::string& folder) {
                             GIImage* image = nullptr;
                             const bool ok = ReadChartMaskFile(&image, folder.c_str(), kGIFileHash);
                             ReleaseGIImage(image);
                             return ok;
                         }});
        // Positions are stored as groups of four floats, so these eight values are two positions,
        // with the fourth float of each set to 0.
        kinds.push_back({"pos", false, "", [] { return GIDataFileWriter::ProbePositions({1, 2, 3, 0, 4, 5, 6, 0}); },
                         [](const std::string& folder) {
                             ProbeSetPositions* p = nullptr;
                             const bool ok = ReadProbePositionsFile(&p, folder.c_str(), kGIFileHash);
                             ProbeSetPositions::Destroy(p);
                             return ok;
                         }});
        return kinds;
    }

    // Platform -1 stands for the suffixed form and kGINoSuffix for the plain one. This must match
    // the flag given to WriteFile.
    std::string GIRelativeName(const GIFileKind& kind) { return MakeGIFileName(kGIFileHash, kind.extension, kind.suffix ? -1 : kGINoSuffix).c_str(); }

    // The message holds the relative name, not the temporary folder, so it is the same on every
    // run. The final line break is part of the text.
    std::string GIFailedReading(const GIFileKind& kind) { return "Failed reading from: '" + GIRelativeName(kind) + "'.\n"; }
}

TEST(GIDataFileTests, NamesUseTheHashSubfolderAndTheSuffixOfTheSuffixedKinds)
{
    EXPECT_EQ("ef/efcdab89674523011032547698badcfe.iws.neo", std::string(MakeGIFileName(kGIFileHash, "iws", -1).c_str()));
    EXPECT_EQ("ef/efcdab89674523011032547698badcfe.vis", std::string(MakeGIFileName(kGIFileHash, "vis").c_str()));
    struct Row
    {
        int platform;
        const char* suffix;
    };
    // Platform -1 gives the same suffix as 5. The gap at 3 is left untested, while 2, 4, 6 and -7
    // give "nil", so an unlisted number still yields a usable name.
    const Row rows[] = {{-1, "neo"}, {0, "ref"}, {1, "sse"}, {2, "nil"}, {4, "nil"}, {5, "neo"}, {6, "nil"}, {-7, "nil"}};
    for (const Row& row : rows)
    {
        EXPECT_STREQ(row.suffix, GIPlatformSuffix(row.platform)) << row.platform;
        // The whole name carries the same suffix, after the extension of any length.
        EXPECT_EQ(std::string("ef/efcdab89674523011032547698badcfe.rgbx.") + row.suffix,
                  std::string(MakeGIFileName(kGIFileHash, "rgbx", row.platform).c_str())) << row.platform;
    }
    // The dot stays even when nothing follows it.
    EXPECT_EQ("ef/efcdab89674523011032547698badcfe.", std::string(MakeGIFileName(kGIFileHash, "").c_str())) << "an empty extension";
}

TEST(GIDataFileTests, EveryKindReadsAGoodFile)
{
    TemporaryFolder folder;
    // Taken before the loop as a baseline. Comparing with it, and not with zero, keeps the test
    // independent of blocks that were alive before it started.
    const size_t live = Geo::AlignedLiveCount();
    for (const GIFileKind& kind : AllGIFileKinds())
    {
        // A new capture for each kind, so a message from one read can't be counted against the
        // next.
        LogCapture log;
        log.ForbidAll();
        // WriteFile returns the relative name it used. Comparing it with the name the reader
        // builds proves that both sides agree before the read is judged.
        ASSERT_EQ(GIRelativeName(kind), GIDataFileWriter::WriteFile(folder.Path(), kGIFileHash, kind.extension, kind.suffix, kind.good())) << kind.extension;
        EXPECT_TRUE(kind.read(folder.Path())) << kind.extension;
        EXPECT_TRUE(log.Verify()) << kind.extension;
    }
    EXPECT_EQ(live, Geo::AlignedLiveCount()) << "every structure released";
}

TEST(GIDataFileTests, GoodFilesCarryTheirContent)
{
    TemporaryFolder folder;
    for (const GIFileKind& kind : AllGIFileKinds())
        GIDataFileWriter::WriteFile(folder.Path(), kGIFileHash, kind.extension, kind.suffix, kind.good());

    // From here single readers are called directly, because the table's read functions release the
    // result before its content could be examined.
    Enlighten::InputWorkspace* workspace = nullptr;
    ASSERT_TRUE(ReadInputWorkspaceFile(&workspace, folder.Path().c_str(), kGIFileHash));
    EXPECT_EQ(0, std::memcmp(&workspace->systemId, &kGIFileHash, 16));
    EXPECT_EQ(40u, workspace->main.length);
    EXPECT_EQ(0, std::memcmp(workspace->main.payload, GIPayload(40, 1).data(), 40));
    // The payload must start on a 16-byte boundary, whatever its place in the file.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(workspace->main.payload) % 16);
    EXPECT_EQ(nullptr, workspace->optional[0].payload) << "a zero-length block allocates nothing";
    EXPECT_EQ(9u, workspace->optional[1].length);
    Enlighten::ReleaseInputWorkspace(workspace);

    // The system core asks only for bit 4: the other optional blocks are passed over.
    Enlighten::RadSystemCore* core = nullptr;
    ASSERT_TRUE(ReadSystemCoreFile(&core, folder.Path().c_str(), kGIFileHash));
    // The size comes back through references, and the zeros make sure that the 64 and 32 below
    // were really set by the call.
    uint32_t w = 0, h = 0;
    core->GetOutputSize(w, h);
    EXPECT_EQ(64u, w);
    EXPECT_EQ(32u, h);
    EXPECT_EQ(30u, core->precompute.length);
    // Of the optional blocks of 5, 12 and 3 bytes, the middle one is kept. Its content is compared
    // too, since a reader that skipped the first block by the wrong length would keep shifted
    // bytes.
    EXPECT_EQ(nullptr, core->optional[0].payload);
    ASSERT_NE(nullptr, core->optional[1].payload);
    EXPECT_EQ(0, std::memcmp(core->optional[1].payload, GIPayload(12, 7).data(), 12));
    EXPECT_EQ(nullptr, core->optional[2].payload);
    Enlighten::ReleaseSystemCore(core);

    GIImage* mask = nullptr;
    ASSERT_TRUE(ReadChartMaskFile(&mask, folder.Path().c_str(), kGIFileHash));
    EXPECT_EQ(3, mask->width);
    EXPECT_EQ(2, mask->height);
    // Index 5 is the last pixel of the 3 x 2 mask, so a short read would show here.
    EXPECT_EQ(3u, mask->pixels[5]);
    ReleaseGIImage(mask);

    ProbeSetPositions* positions = nullptr;
    ASSERT_TRUE(ReadProbePositionsFile(&positions, folder.Path().c_str(), kGIFileHash));
    ASSERT_EQ(2u, positions->m_Positions.size());
    // The second group of four is 4, 5, 6, 0, so its y is 5. A reader that stepped by three floats
    // would find 4 there.
    EXPECT_EQ(5.0f, positions->m_Positions[1].y);
    ProbeSetPositions::Destroy(positions);

    Geo::GeoRGBXTexture* texture = nullptr;
    ASSERT_TRUE(ReadRGBXTextureFile(&texture, folder.Path().c_str(), kGIFileHash));
    EXPECT_EQ(2u, texture->GetWidth());
    EXPECT_EQ(3u, texture->GetHeight());
    EXPECT_EQ(6u, texture->GetTexels()[5]);
    texture->Release();
}

TEST(GIDataFileTests, WrongMagicAndWrongVersionOfTheKitStructures)
{
    TemporaryFolder folder;
    for (const GIFileKind& kind : AllGIFileKinds())
    {
        // The other kinds don't report a format or version message of their own, so there is
        // nothing to compare for them.
        if (kind.kitName[0] == 0)
            continue;
        GIBytes bytes = kind.good();
        // Flipping all bits changes the byte whatever its value, so the magic is sure to be wrong.
        bytes[0] ^= 0xFF;
        GIDataFileWriter::WriteFile(folder.Path(), kGIFileHash, kind.extension, kind.suffix, bytes);
        {
            LogCapture log;
            log.ForbidUnexpected();
            // Two messages are due: one from the kit about the format, then the general one naming
            // the file.
            log.Expect(kLogTypeError, std::string(kind.kitName) + " failed : invalid data format");
            log.Expect(kLogTypeError, GIFailedReading(kind));
            EXPECT_FALSE(kind.read(folder.Path())) << kind.extension;
            EXPECT_TRUE(log.Verify()) << kind.extension;
        }
        bytes = kind.good();
        // The version follows the four bytes of magic. With the magic intact and another version,
        // the read still fails, but just the general message is expected, and ForbidUnexpected
        // would catch a kit message as well.
        bytes[4] += 1;
        GIDataFileWriter::WriteFile(folder.Path(), kGIFileHash, kind.extension, kind.suffix, bytes);
        {
            LogCapture log;
            log.ForbidUnexpected();
            log.Expect(kLogTypeError, GIFailedReading(kind));
            EXPECT_FALSE(kind.read(folder.Path())) << kind.extension;
            EXPECT_TRUE(log.Verify()) << kind.extension;
        }
    }
}

TEST(GIDataFileTests, EveryTruncationOfEveryKindFailsWithItsMessages)
{
    TemporaryFolder folder;
    const size_t live = Geo::AlignedLiveCount();
    for (const GIFileKind& kind : AllGIFileKinds())
    {
        const GIBytes good = kind.good();
        // Stops one short of the full size, because the uncut file is good and would be read
        // without error. A cut of 0 gives an empty file.
        for (size_t cut = 0; cut < good.size(); ++cut)
        {
            GIDataFileWriter::WriteFile(folder.Path(), kGIFileHash, kind.extension, kind.suffix, GIBytes(good.begin(), good.begin() + (long)cut));
            LogCapture log;
            log.ForbidUnexpected();
            // Magic and version take 8 bytes. A file cut at 7 can't be recognised and counts as
            // invalid format, while one cut at 8 has a whole header and is reported as corrupt
            // because its data is missing.
            if (kind.kitName[0] != 0)
                log.Expect(kLogTypeError, std::string(kind.kitName) + (cut < 8 ? " failed : invalid data format" : " failed : corrupt data"));
            log.Expect(kLogTypeError, GIFailedReading(kind));
            EXPECT_FALSE(kind.read(folder.Path())) << kind.extension << " cut at " << cut;
            EXPECT_TRUE(log.Verify()) << kind.extension << " cut at " << cut;
        }
    }
    // Cuts that fall after the first blocks are the telling ones: blocks already allocated must be
    // given back when a later one fails.
    EXPECT_EQ(live, Geo::AlignedLiveCount());
}

TEST(GIDataFileTests, OversizedCountsAreRefusedWithoutAllocating)
{
    TemporaryFolder folder;
    struct Row
    {
        const char* extension;
        bool suffix;
        GIBytes bytes;
        const char* kitMessage;
        // Returns the result without releasing anything, since each row is expected to fail. If
        // one left an object behind, the live count at the end would differ.
        std::function<bool()> read;
    };
    GIBytes hugeBlock = GIDataFileWriter::InputWorkspace(kGIFileHash, {GIPayload(8, 1)});
    // This is 2^32 - 16, so adding 16 in 32-bit arithmetic gives 0. A reader that pads the length
    // before checking it could end up with a tiny buffer.
    const uint32_t huge = 0xFFFFFFF0u;
    // The length sits at byte 28: 8 bytes of magic and version, 16 of hash and 4 more before it.
    std::memcpy(hugeBlock.data() + 8 + 16 + 4, &huge, 4);  // the main block's length
    GIBytes hugeVis = GIDataFileWriter::Visibility(GIPayload(4, 1));
    // A visibility file has no header, so its length is at the very start. Four payload bytes
    // follow, far fewer than it now claims.
    std::memcpy(hugeVis.data(), &huge, 4);
    // The lambdas below capture this string by reference and run later in the loop, so it must
    // outlive the rows.
    const std::string f = folder.Path();
    std::vector<Row> rows;
    rows.push_back({"iws", true, hugeBlock, "ReadInputWorkspace failed : corrupt data", [&] {
                        Enlighten::InputWorkspace* w = nullptr;
                        return ReadInputWorkspaceFile(&w, f.c_str(), kGIFileHash);
                    }});
    rows.push_back({"vis", false, hugeVis, nullptr, [&] {
                        GIVisibilityData v;
                        return ReadVisibilityFile(&v, f.c_str(), kGIFileHash);
                    }});
    // 2^31 texels (65536 x 32768), and a product that overflows 32 bits.
    rows.push_back({"ecm", false, GIDataFileWriter::ChartMask(65536, 32768, {1, 2}), nullptr, [&] {
                        GIImage* image = nullptr;
                        return ReadChartMaskFile(&image, f.c_str(), kGIFileHash);
                    }});
    // Each side is negative, but the product is +2^32, which is 0 when cut to 32 bits. It must be
    // refused and not taken for an empty mask, unlike the sizes in the next test.
    rows.push_back({"ecm", false, GIDataFileWriter::ChartMask(-65536, -65536, {1, 2}), nullptr, [&] {
                        GIImage* image = nullptr;
                        return ReadChartMaskFile(&image, f.c_str(), kGIFileHash);
                    }});
    GIBytes manyProbes = GIDataFileWriter::ProbePositions({1, 2, 3, 4});
    const uint32_t billion = 1000000000u;
    // The count is the first field. It now claims 1000000000 positions of 16 bytes, about 16 GB,
    // with a single one in the file.
    std::memcpy(manyProbes.data(), &billion, 4);
    rows.push_back({"pos", false, manyProbes, nullptr, [&] {
                        ProbeSetPositions* p = nullptr;
                        return ReadProbePositionsFile(&p, f.c_str(), kGIFileHash);
                    }});
    // The same 2^31 texels as for the chart mask, with one texel present.
    rows.push_back({"rgb", false, GIDataFileWriter::RGBXTexture(1u << 16, 1u << 15, {7}), nullptr, [&] {
                        Geo::GeoRGBXTexture* t = nullptr;
                        return ReadRGBXTextureFile(&t, f.c_str(), kGIFileHash);
                    }});
    const size_t live = Geo::AlignedLiveCount();
    for (Row& row : rows)
    {
        GIDataFileWriter::WriteFile(f, kGIFileHash, row.extension, row.suffix, row.bytes);
        LogCapture log;
        log.ForbidUnexpected();
        // Null marks the kinds without a kit message, for which the general one is all that may
        // appear.
        if (row.kitMessage != nullptr)
            log.Expect(kLogTypeError, row.kitMessage);
        log.Expect(kLogTypeError, "Failed reading from: '" + std::string(MakeGIFileName(kGIFileHash, row.extension, row.suffix ? -1 : kGINoSuffix).c_str()) + "'.\n");
        EXPECT_FALSE(row.read()) << row.extension;
        EXPECT_TRUE(log.Verify()) << row.extension;
    }
    EXPECT_EQ(live, Geo::AlignedLiveCount());
}

TEST(GIDataFileTests, EmptyChartMaskAndEmptyProbeSetSucceed)
{
    TemporaryFolder folder;
    const std::string f = folder.Path();
    // With a height of 5 the products are 0 and -15. Both count as an empty mask and not as an
    // error.
    for (int w : {0, -3})
    {
        GIDataFileWriter::WriteFile(f, kGIFileHash, "ecm", false, GIDataFileWriter::ChartMask(w, 5, {}));
        GIImage* image = nullptr;
        ASSERT_TRUE(ReadChartMaskFile(&image, f.c_str(), kGIFileHash)) << w;
        // The image object itself exists and must be released, though it has no pixels.
        EXPECT_EQ(nullptr, image->pixels);
        ReleaseGIImage(image);
    }
    GIDataFileWriter::WriteFile(f, kGIFileHash, "pos", false, GIDataFileWriter::ProbePositions({}));
    ProbeSetPositions* p = nullptr;
    // A count of 0 likewise succeeds and returns an object with an empty list, which the caller
    // has to destroy.
    ASSERT_TRUE(ReadProbePositionsFile(&p, f.c_str(), kGIFileHash));
    EXPECT_TRUE(p->m_Positions.empty());
    ProbeSetPositions::Destroy(p);
}

TEST(GIDataFileTests, RGBXContainerChecks)
{
    TemporaryFolder folder;
    const std::string f = folder.Path();
    GIBytes wrongType = GIDataFileWriter::RGBXTexture(1, 1, {5});
    // A container starts with a 4-byte id and a 4-byte size, so byte 8 is the first letter of the
    // form's type. The id and size stay valid, which leaves the type check as the one that must
    // refuse it.
    wrongType[8] = 'X';
    GIDataFileWriter::WriteFile(f, kGIFileHash, "rgb", false, wrongType);
    {
        LogCapture log;
        log.ForbidUnexpected();
        log.Expect(kLogTypeError, "Stream is not a GeoRGBXTexture object");
        log.Expect(kLogTypeError, "Failed reading from: 'ef/efcdab89674523011032547698badcfe.rgb'.\n");
        Geo::GeoRGBXTexture* t = nullptr;
        EXPECT_FALSE(ReadRGBXTextureFile(&t, f.c_str(), kGIFileHash));
        EXPECT_TRUE(log.Verify());
    }
    // An unknown chunk inside the form is skipped with a note on the console.
    GIBytes withUnknown = GIDataFileWriter::RGBXTexture(1, 1, {5});
    // A chunk of 12 bytes: its id, a size of 4 and 4 zero bytes. Stored low byte first, 0x4b4e554a
    // reads as the letters J, U, N, K.
    const uint32_t extra[3] = {0x4b4e554au /* "JUNK" */, 4, 0};
    // Offset 12 is just after the form's type, so the unknown chunk comes before the ones the
    // reader needs, and it has to step over exactly 12 bytes to find them.
    withUnknown.insert(withUnknown.begin() + 12, reinterpret_cast<const uint8_t*>(extra), reinterpret_cast<const uint8_t*>(extra) + 12);
    uint32_t formSize = 0;
    std::memcpy(&formSize, withUnknown.data() + 4, 4);
    // The form's size must grow with its content. Without this, the last 12 bytes of the real
    // chunks would lie beyond the stated end.
    formSize += 12;
    std::memcpy(withUnknown.data() + 4, &formSize, 4);
    GIDataFileWriter::WriteFile(f, kGIFileHash, "rgb", false, withUnknown);
    LogCapture log;
    log.ForbidAll();
    Geo::GeoRGBXTexture* t = nullptr;
    ASSERT_TRUE(ReadRGBXTextureFile(&t, f.c_str(), kGIFileHash));
    EXPECT_EQ(5u, t->GetTexels()[0]);
    t->Release();
    // The note appears in the console text while ForbidAll still verifies, so it is not logged as
    // a message that the capture forbids.
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Unknown block : JUNK\n"));
    EXPECT_TRUE(log.Verify());
}

TEST(GIDataFileTests, RandomBytesNeverCrashOrLeak)
{
    TemporaryFolder folder;
    // The fixed seed gives the same sequence on each run, so a failure can be repeated from its
    // kind and round number.
    std::mt19937 random(1234);
    const size_t live = Geo::AlignedLiveCount();
    for (const GIFileKind& kind : AllGIFileKinds())
    {
        const GIBytes good = kind.good();
        for (int round = 0; round < 60; ++round)
        {
            GIBytes bytes = good;
            // Keep the start half the time, so the parsers get past the magic.
            const size_t from = round % 2 == 0 ? 8 : 0;
            // About one byte in three is replaced, so many lengths and counts stay plausible and
            // the parsers get deeper than with pure noise.
            for (size_t i = from; i < bytes.size(); ++i)
                if (random() % 3 == 0)
                    bytes[i] = (uint8_t)random();
            // The new size runs from 0 to the good size plus 15. Shorter files are cut off, and
            // longer ones are padded with zeros.
            bytes.resize(random() % (good.size() + 16));
            GIDataFileWriter::WriteFile(folder.Path(), kGIFileHash, kind.extension, kind.suffix, bytes);
            // Unexpected messages are not forbidden here, because which kit message appears
            // depends on the random bytes.
            LogCapture log;
            // Either result is accepted, as some changes touch only payload bytes. What matters is
            // that the read returns, reports a failure and leaves nothing allocated.
            const bool ok = kind.read(folder.Path());
            // A failure always says so.
            EXPECT_TRUE(ok || log.Contains(kLogTypeError, GIFailedReading(kind))) << kind.extension << " round " << round;
        }
    }
    EXPECT_EQ(live, Geo::AlignedLiveCount());
}

namespace
{
    // Gives the test an asset bundle interface to install. It answers no for any class and
    // collects nothing, so it adds no behaviour of its own.
    class GIFakeBundles : public IAssetBundle
    {
    public:
        bool IsAssetBundleClass(const RTTI&) override { return false; }
        void CollectAssetBundleObjectsInUse(dynamic_array<InstanceID>&) override {}
    };
}

TEST(GIDataFileTests, MissingFilesAndTheAssetBundleFallback)
{
    TemporaryFolder folder;
    {
        LogCapture log;
        log.ForbidUnexpected();
        // This folder was never created, so the failure is in opening the file. That message
        // differs from a failed read and names both the relative and the absolute path.
        const std::string missing = folder.Path() + "/GI/Scene";
        log.Expect(kLogTypeError, "Failed opening GI file at relative path: 'ef/efcdab89674523011032547698badcfe.vis'. Absolute path: '" + missing +
                                      "/ef/efcdab89674523011032547698badcfe.vis'.\n");
        GIVisibilityData v;
        EXPECT_FALSE(ReadVisibilityFile(&v, missing.c_str(), kGIFileHash));
        EXPECT_TRUE(log.Verify());
    }

    MemoryFileSystem archive("archive:/");
    ASSERT_TRUE(GetFileSystem().Mount(&archive));
    GIFakeBundles bundles;
    // Kept so that the global interface can be put back at the end, as later tests share it.
    IAssetBundle* previous = GetAssetBundleInterface();
    SetAssetBundleInterface(&bundles);
    {
        // The bundle's scene lives in "archive:/CAB-1/Scenes"; its GI folder is ".../GI/Level".
        FileAccessor writer;
        // The read below asks for "archive:/CAB-1/Scenes/GI/Level", where no file exists. The
        // fallback drops the last two parts, "GI/Level", and looks in "Lightmaps" beside them,
        // which is where this file goes.
        const std::string inside = "archive:/CAB-1/Scenes/Lightmaps/ef/efcdab89674523011032547698badcfe.vis";
        ASSERT_TRUE(writer.Open(inside.c_str(), kFilePermissionWrite));
        const GIBytes bytes = GIDataFileWriter::Visibility(GIPayload(6, 2));
        uint64_t written = 0;
        ASSERT_TRUE(writer.Write(bytes.size(), bytes.data(), &written));
        // Closed before the read, so that the content is complete and the file is no longer held
        // open for writing.
        writer.Close();

        LogCapture log;
        // A successful fallback must be silent: the miss at the first path may not be logged.
        log.ForbidAll();
        GIVisibilityData v;
        ASSERT_TRUE(ReadVisibilityFile(&v, "archive:/CAB-1/Scenes/GI/Level", kGIFileHash));
        EXPECT_EQ(6u, v.length);
        ReleaseGIVisibilityData(v);
        EXPECT_TRUE(log.Verify());
    }
    // Files the refused paths below would reach if they were followed.
    for (const std::string& bait : {std::string("archive:/Lightmaps/ef/efcdab89674523011032547698badcfe.vis"), std::string("archive:/ef/efcdab89674523011032547698badcfe.vis")})
    {
        FileAccessor writer;
        ASSERT_TRUE(writer.Open(bait.c_str(), kFilePermissionWrite));
        const GIBytes bytes = GIDataFileWriter::Visibility(GIPayload(6, 2));
        uint64_t written = 0;
        ASSERT_TRUE(writer.Write(bytes.size(), bytes.data(), &written));
        writer.Close();
    }
    // A good file one level above "Data". The last two rows below point at it, so a failure there
    // comes from refusing the path and not from a missing file.
    folder.WriteFile("outside.vis", GIBytesText(GIDataFileWriter::Visibility(GIPayload(3, 1))));
    folder.MakeFolder("Data");
    const std::string data = folder.Path() + "/Data";
    struct Row
    {
        std::string folder;
        std::string relative;
    };
    // Folders whose fallback would climb to the archive's root, and names that leave their folder.
    const Row refused[] = {
        {"archive:/GI/Level", "ef/efcdab89674523011032547698badcfe.vis"},
        {"archive:/CAB-1/Scenes/GI/../../../..", "ef/efcdab89674523011032547698badcfe.vis"},
        {data, "../outside.vis"},
        {data + "/..", "outside.vis"},
    };
    for (const Row& row : refused)
    {
        LogCapture log;
        // Matches part of the message, since the absolute path after it differs from row to row.
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Failed opening GI file at relative path: '" + row.relative + "'."));
        FileAccessor file;
        EXPECT_FALSE(OpenGIFile(file, row.folder.c_str(), row.relative.c_str())) << row.folder;
        EXPECT_TRUE(log.Verify()) << row.folder;
    }
    // Both globals are undone before the function ends: the interface and the mounted archive are
    // local objects, and pointers to them would otherwise outlive them.
    SetAssetBundleInterface(previous);
    GetFileSystem().Unmount(&archive);
}
