/*
 * Runs the trust store against the certificates of the in-process test PKI. One test covers
 * reading and reference counting of a single certificate, one judges a table of chains by verdict,
 * flag and built length, and one keeps the chain fixed while the source of the anchors changes.
 * The tests own the certificates, policies and trust objects they create and release them at the
 * end. The process-wide anchors are shared by the whole process, so the test that replaces them
 * also restores them.
 */
#include "Platform/Security/Security.h"
#include "Platform/Security/Tests/TestPki.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
    using testpki::Identity;
    using testpki::Pki;

    // Returns a new reference that the caller must release.
    SecCertificateRef SecTestCertificate(const Identity& id)
    {
        return SecCertificateCreateWithData(id.certificateDer.data(), id.certificateDer.size());
    }

    // Copies the bytes, so the result outlives the certificate. A null pointer gives an empty
    // vector, which then fails the comparison with a real certificate instead of being read.
    std::vector<uint8_t> SecTestBytes(SecCertificateRef c)
    {
        size_t n = 0;
        const uint8_t* p = SecCertificateGetData(c, &n);
        return p != nullptr ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
    }
}

TEST(SecCertificate, MadeFromDerOnly)
{
    const Identity& leaf = Pki::Get().leaf;
    SecCertificateRef c = SecTestCertificate(leaf);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(leaf.certificateDer, SecTestBytes(c));
    // The count goes from 1 to 2 and back to 1, so the bytes must still be readable below; the
    // release after that frees the certificate.
    CFRetain(c);
    CFRelease(c);
    EXPECT_EQ(leaf.certificateDer, SecTestBytes(c)) << "one reference left";
    CFRelease(c);
    // The outer DER length still counts the byte cut off here, so the data ends one byte early and
    // must be refused.
    std::vector<uint8_t> cut(leaf.certificateDer.begin(), leaf.certificateDer.end() - 1);
    EXPECT_EQ(nullptr, SecCertificateCreateWithData(cut.data(), cut.size()));
    // Null data with a length and real data with length 0 are separate cases, and both must give
    // null.
    EXPECT_EQ(nullptr, SecCertificateCreateWithData(nullptr, 10));
    EXPECT_EQ(nullptr, SecCertificateCreateWithData(leaf.certificateDer.data(), 0));
    EXPECT_EQ(nullptr, SecCertificateCreateWithData(reinterpret_cast<const uint8_t*>(leaf.certificatePem.data()), leaf.certificatePem.size()))
        << "PEM is not DER";
    CFRelease(nullptr);
}

TEST(SecTrust, EvaluationResultsAndTheBuiltChain)
{
    const Pki& pki = Pki::Get();
    struct Case
    {
        const char* name;
        // Leaf first. The "signed by no CA" row also passes the leaf that signed the certificate
        // and still expects length 1, as a certificate that is no CA cannot be a link of the
        // chain.
        std::vector<const Identity*> given;
        // The certificate for another name appears under both policies: asked for "localhost" it
        // gives a name mismatch, with null here it passes.
        const char* host;   // SSL policy for this name; null: basic policy
        std::vector<const Identity*> anchors;
        SecTrustResultType result;
        // Tested as a bit, so a failing row may have further flags set; 0 demands that the whole
        // flag word is 0.
        uint32_t flag;      // a flag that must be set (0: none at all)
        // Counts the anchor if one is reached. Leaf, intermediate and root give 3; with the
        // intermediate itself an anchor the chain stops there at 2; with no anchors the two given
        // certificates still link, also 2; a leaf whose issuer is not found stays alone at 1.
        size_t chainLength;
    } cases[] = {
        {"valid", {&pki.leaf, &pki.intermediate}, nullptr, {&pki.root}, kSecTrustResultUnspecified, 0, 3},
        {"valid, right name", {&pki.leaf, &pki.intermediate}, "localhost", {&pki.root}, kSecTrustResultUnspecified, 0, 3},
        {"an intermediate anchor ends the chain", {&pki.leaf}, nullptr, {&pki.root, &pki.intermediate}, kSecTrustResultUnspecified, 0, 2},
        {"intermediate missing", {&pki.leaf}, nullptr, {&pki.root}, kSecTrustResultRecoverableTrustFailure, MBEDTLS_X509_BADCERT_NOT_TRUSTED, 1},
        {"wrong name", {&pki.wrongName, &pki.intermediate}, "localhost", {&pki.root}, kSecTrustResultRecoverableTrustFailure,
         MBEDTLS_X509_BADCERT_CN_MISMATCH, 3},
        {"name ignored by the basic policy", {&pki.wrongName, &pki.intermediate}, nullptr, {&pki.root}, kSecTrustResultUnspecified, 0, 3},
        {"expired", {&pki.expired, &pki.intermediate}, nullptr, {&pki.root}, kSecTrustResultRecoverableTrustFailure, MBEDTLS_X509_BADCERT_EXPIRED, 3},
        {"SHA-1", {&pki.sha1, &pki.intermediate}, nullptr, {&pki.root}, kSecTrustResultRecoverableTrustFailure, MBEDTLS_X509_BADCERT_BAD_MD, 3},
        {"RSA-1024", {&pki.rsa1024, &pki.intermediate}, nullptr, {&pki.root}, kSecTrustResultRecoverableTrustFailure, MBEDTLS_X509_BADCERT_BAD_KEY, 3},
        {"self-signed", {&pki.selfSigned}, nullptr, {&pki.root}, kSecTrustResultRecoverableTrustFailure, MBEDTLS_X509_BADCERT_NOT_TRUSTED, 1},
        {"signed by no CA", {&pki.notCaSigned, &pki.leaf, &pki.intermediate}, nullptr, {&pki.root}, kSecTrustResultRecoverableTrustFailure,
         MBEDTLS_X509_BADCERT_NOT_TRUSTED, 1},
        {"no anchors", {&pki.leaf, &pki.intermediate}, nullptr, {}, kSecTrustResultRecoverableTrustFailure, MBEDTLS_X509_BADCERT_NOT_TRUSTED, 2},
    };
    for (const Case& c : cases)
    {
        std::vector<SecCertificateRef> anchors;
        // The anchors: per trust object.
        std::vector<SecCertificateRef> given;
        for (const Identity* id : c.given)
            given.push_back(SecTestCertificate(*id));
        for (const Identity* id : c.anchors)
            anchors.push_back(SecTestCertificate(*id));
        SecPolicyRef p = c.host != nullptr ? SecPolicyCreateSSL(true, c.host) : SecPolicyCreateBasicX509();
        SecTrustRef trust = nullptr;
        // A failed create ends the test here, since the calls below need the trust object.
        ASSERT_EQ(errSecSuccess, SecTrustCreateWithCertificates(given.data(), given.size(), p, &trust)) << c.name;
        EXPECT_EQ(errSecSuccess, SecTrustSetAnchorCertificates(trust, anchors.data(), anchors.size()));
        // No row expects this value, so a result that the evaluation left unwritten cannot pass.
        SecTrustResultType result = kSecTrustResultInvalid;
        // The status tells whether the evaluation ran, not whether the chain is trusted: rows with
        // a rejected chain expect success here too.
        EXPECT_EQ(errSecSuccess, SecTrustEvaluate(trust, &result));
        EXPECT_EQ(c.result, result) << c.name;
        if (c.flag == 0)
        {
            EXPECT_EQ(0u, SecTrustGetVerifyFlags(trust)) << c.name;
        }
        else
        {
            EXPECT_NE(0u, SecTrustGetVerifyFlags(trust) & c.flag) << c.name;
        }
        ASSERT_EQ(c.chainLength, SecTrustGetCertificateCount(trust)) << c.name;
        EXPECT_EQ(c.given[0]->certificateDer, SecTestBytes(SecTrustGetCertificateAtIndex(trust, 0))) << c.name << ": the leaf first";
        // Chains of length 2 in the table end in the intermediate, so only those of length 3 have
        // the root to compare.
        if (c.chainLength == 3)
        {
            EXPECT_EQ(pki.root.certificateDer, SecTestBytes(SecTrustGetCertificateAtIndex(trust, 2))) << c.name << ": the anchor last";
        }
        // The index equal to the count is the first one past the end.
        EXPECT_EQ(nullptr, SecTrustGetCertificateAtIndex(trust, c.chainLength));
        // Certificates fetched by index belong to the trust object and are not released; those in
        // the two vectors were created by this loop and are.
        CFRelease(trust);
        CFRelease(p);
        for (SecCertificateRef x : given)
            CFRelease(x);
        for (SecCertificateRef x : anchors)
            CFRelease(x);
    }
}

// The chain and policy stay the same throughout, so a change of verdict comes from the anchors in
// force.
TEST(SecTrust, AnchorsFromFilesTheProcessAndTheSystem)
{
    const Pki& pki = Pki::Get();
    const std::string rootFile = ::testing::TempDir() + "/sec_test_root.pem";
    const std::string garbageFile = ::testing::TempDir() + "/sec_test_garbage.pem";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(rootFile) << pki.root.certificatePem;
    std::ofstream(garbageFile) << "garbage\n";
    SecCertificateRef leaf = SecTestCertificate(pki.leaf), inter = SecTestCertificate(pki.intermediate), root = SecTestCertificate(pki.root);
    SecCertificateRef chain[] = {leaf, inter};
    // Each call makes a fresh trust object, so no anchors carry over from the call before. A null
    // file leaves it on the process-wide anchors. Returns the status of setting the file and the
    // verdict.
    auto evaluate = [&](const char* file) {
        SecPolicyRef policy = SecPolicyCreateBasicX509();
        SecTrustRef trust = nullptr;
        SecTrustCreateWithCertificates(chain, 2, policy, &trust);
        OSStatus set = errSecSuccess;
        if (file != nullptr)
            set = SecTrustSetAnchorFile(trust, file);
        SecTrustResultType result = kSecTrustResultInvalid;
        SecTrustEvaluate(trust, &result);
        CFRelease(trust);
        CFRelease(policy);
        return std::make_pair(set, result);
    };
    // The casts give the pair the element types of the lambda's result; the bare enumerators have
    // enum types of their own and the pairs would not compare.
    EXPECT_EQ(std::make_pair(OSStatus(errSecSuccess), SecTrustResultType(kSecTrustResultUnspecified)), evaluate(rootFile.c_str()));
    // A file without certificates and a missing file behave alike: setting fails, yet the
    // evaluation still runs and gives a trust failure, not kSecTrustResultOtherError.
    EXPECT_EQ(std::make_pair(OSStatus(errSecIO), SecTrustResultType(kSecTrustResultRecoverableTrustFailure)), evaluate(garbageFile.c_str()));
    EXPECT_EQ(std::make_pair(OSStatus(errSecIO), SecTrustResultType(kSecTrustResultRecoverableTrustFailure)), evaluate("/nonexistent/bundle.pem"));
    // The system bundle does not hold the test root; the process-wide anchors can be replaced.
    EXPECT_EQ(kSecTrustResultRecoverableTrustFailure, evaluate(nullptr).second);
    SecTrustSetDefaultAnchorCertificates(&root, 1);
    EXPECT_EQ(kSecTrustResultUnspecified, evaluate(nullptr).second);
    // Brings the system bundle back for whatever runs later in the process; the next check shows
    // that the test root is gone again.
    SecTrustSetDefaultAnchorCertificates(nullptr, 0);
    EXPECT_EQ(kSecTrustResultRecoverableTrustFailure, evaluate(nullptr).second);

    // Bad arguments.
    SecPolicyRef policy = SecPolicyCreateBasicX509();
    // Any non-null value will do: it is never used as a trust object, and the check for null below
    // proves that a refused create overwrites the output.
    SecTrustRef trust = reinterpret_cast<SecTrustRef>(&policy);
    EXPECT_EQ(errSecParam, SecTrustCreateWithCertificates(chain, 0, policy, &trust));
    EXPECT_EQ(nullptr, trust);
    EXPECT_EQ(errSecParam, SecTrustCreateWithCertificates(nullptr, 2, policy, &trust));
    EXPECT_EQ(errSecParam, SecTrustCreateWithCertificates(chain, 2, nullptr, &trust));
    EXPECT_EQ(errSecParam, SecTrustCreateWithCertificates(chain, 2, policy, nullptr));
    // The first entry is good, so the null is found only if the later entries are checked too.
    SecCertificateRef withNull[] = {leaf, nullptr};
    EXPECT_EQ(errSecParam, SecTrustCreateWithCertificates(withNull, 2, policy, &trust));
    EXPECT_EQ(errSecParam, SecTrustEvaluate(nullptr, nullptr));
    EXPECT_EQ(0u, SecTrustGetCertificateCount(nullptr));
    CFRelease(policy);
    CFRelease(leaf);
    CFRelease(inter);
    CFRelease(root);
    std::remove(rootFile.c_str());
    std::remove(garbageFile.c_str());
}
