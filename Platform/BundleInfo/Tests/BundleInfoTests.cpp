/*
 * Feeds property lists, bundle folders and provisioning profiles to the platform layer and checks
 * both the values read and the way bad input is refused. The parser cases work on text in memory,
 * while the loading cases write files into a TemporaryFolder and read them back by path. Most
 * refusals are checked together with their reason or result code, because callers see nothing else
 * of a failure. The last case looks at the running test process itself instead of prepared data.
 */
#include "Platform/BundleInfo/BundleInfo.h"

#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace zplatform;

namespace
{
    // Holds one value of most kinds the parser knows; the parsing test counts its six keys, so
    // adding a key here changes that expectation too.
    const char kInfo[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>CFBundleIdentifier</key><string>com.zolva.sample</string>\n"
        "  <key>CFBundleVersion</key><string>42</string>\n"
        "  <key>UIRequiresFullScreen</key><true/>\n"
        "  <key>Count</key><integer>-7</integer>\n"
        "  <key>Scale</key><real>1.5</real>\n"
        "  <key>Orientations</key><array><string>a</string><string>b</string></array>\n"
        "</dict></plist>\n";
}

TEST(PropertyList, ParsesEveryKindInOrder)
{
    PlistValue value;
    std::string problem;
    // The size leaves out the literal's terminating zero, which is not part of the XML.
    ASSERT_TRUE(ParsePropertyList(kInfo, sizeof(kInfo) - 1, value, problem)) << problem;
    ASSERT_EQ(PlistValue::kDict, value.type);
    ASSERT_EQ(6u, value.entries.size());
    EXPECT_EQ("CFBundleIdentifier", value.entries[0].key);
    EXPECT_EQ("com.zolva.sample", value.Find("CFBundleIdentifier")->text);
    EXPECT_TRUE(value.Find("UIRequiresFullScreen")->IsTrue());
    EXPECT_EQ(-7, value.Find("Count")->integer);
    // 1.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(1.5, value.Find("Scale")->real);
    EXPECT_EQ(2u, value.Find("Orientations")->items.size());
    EXPECT_EQ(nullptr, value.Find("Missing"));
}

TEST(PropertyList, MalformedTextIsRefusedWithAReason)
{
    // A hundred nested arrays are well-formed XML, so only the limit of 64 levels can refuse this
    // text.
    std::string deep = "<plist>";
    for (int i = 0; i < 100; ++i)
        deep += "<array>";
    for (int i = 0; i < 100; ++i)
        deep += "</array>";
    deep += "</plist>";
    // Each text breaks a different rule: cut off, not XML, wrong root element, no value, a dict
    // value without its key, trailing characters in an integer, an unknown element, and too much
    // nesting.
    for (const std::string& text : {std::string("<plist><dict><key>a</key>"), std::string("not xml at all"),
                                     std::string("<html><body/></html>"), std::string("<plist></plist>"),
                                     std::string("<plist><dict><string>no key</string></dict></plist>"),
                                     std::string("<plist><integer>12x</integer></plist>"),
                                     std::string("<plist><blob/></plist>"), deep})
    {
        PlistValue value;
        std::string problem;
        EXPECT_FALSE(ParsePropertyList(text.data(), text.size(), value, problem)) << text.substr(0, 40);
        EXPECT_FALSE(problem.empty());
        // A refused text must not leave a half-built value behind, even when the error comes after
        // some entries were read.
        EXPECT_EQ(PlistValue::kNone, value.type);
    }
}

TEST(BundleInfo, InfoListMissingOrMalformed)
{
    TemporaryFolder folder;
    BundleInfo bundle;
    std::string problem;
    EXPECT_FALSE(bundle.Load(folder.Path(), problem));
    // The slash operator binds tighter than the plus, so this compares the full file path followed
    // by the message.
    EXPECT_EQ(folder / "Info.plist" + " does not exist", problem);
    folder.WriteFile("Info.plist", "<plist><dict><key>CFBundleVersion</key>");
    EXPECT_FALSE(bundle.Load(folder.Path(), problem));
    EXPECT_EQ("", bundle.GetString("CFBundleVersion"));
    // The same object is loaded again after two failures, which shows that a failed load does not
    // block a later one.
    folder.WriteFile("Info.plist", kInfo);
    ASSERT_TRUE(bundle.Load(folder.Path(), problem)) << problem;
    EXPECT_EQ("42", bundle.GetString("CFBundleVersion"));
}

TEST(ProvisioningProfile, TheXmlPartBetweenSignatureBytesIsRead)
{
    TemporaryFolder folder;
    PlistValue value;
    std::string problem;
    EXPECT_EQ(ProvisioningResult::kNoFile, ReadProvisioningProfile(folder / "embedded.mobileprovision", value, problem));

    // The length 13 counts the literal's closing zero byte as well, so the XML follows bytes that
    // are neither text nor valid UTF-8.
    std::string signedProfile("\x30\x82\x10\xff\xfe junk \xe9", 13);
    signedProfile += "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProvisionsAllDevices</key><true/></dict></plist>";
    signedProfile += std::string("\x00\x01 trailing <plist", 17);
    const std::string path = folder.WriteFile("embedded.mobileprovision", signedProfile);
    ASSERT_EQ(ProvisioningResult::kRead, ReadProvisioningProfile(path, value, problem)) << problem;
    EXPECT_TRUE(value.Find("ProvisionsAllDevices")->IsTrue());

    folder.WriteFile("embedded.mobileprovision", std::string("\x30\x82 no xml here", 14));
    EXPECT_EQ(ProvisioningResult::kNoPropertyList, ReadProvisioningProfile(path, value, problem));
    // Both plist markers are present, so the XML part is found, and it is the unclosed dict that
    // makes the result kMalformed rather than kNoPropertyList.
    folder.WriteFile("embedded.mobileprovision", "<plist><dict><key>x</key></plist>");
    EXPECT_EQ(ProvisioningResult::kMalformed, ReadProvisioningProfile(path, value, problem));
}

TEST(LoadedImages, NeverListTheExecutable)
{
    const std::string executable = GetExecutablePath();
    ASSERT_FALSE(executable.empty());
    std::vector<std::string> images = GetLoadedImages();
    EXPECT_FALSE(images.empty()) << "the C library at least";
    for (const std::string& image : images)
        EXPECT_NE(executable, image);
}
