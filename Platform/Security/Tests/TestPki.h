/*
 * Generates the keys, then signs the certificates in the order of issue: Make takes the issuer's
 * subject and key, so the root precedes the intermediate and the leaf precedes the certificate it
 * signs. One random generator, seeded first, serves both key generation and signing. The keys live
 * only as long as the constructor; what remains is their encoded text and bytes in each Identity,
 * handed out read-only. An encoding that fails leaves its field empty and reports no error.
 */
#pragma once

// A test PKI made at test time with mbed TLS's certificate writer (EC P-256 keys, so it is quick):
// a root CA, an intermediate CA under it, and leaves under the intermediate: "localhost" (with the
// names localhost and 127.0.0.1), an expired one, one for another name, one signed with SHA-1, one
// with an RSA-1024 key and a client certificate; besides, a self-signed "localhost" and a leaf
// signed by a certificate that is no CA. Built once per process (Get()).

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/oid.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>
#include <mbedtls/x509_crt.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace testpki
{
    // Holds encodings only and no mbed TLS object, so it can be copied freely and needs no
    // cleanup.
    struct Identity
    {
        std::string subject;            // "CN=...,O=..."
        std::string certificatePem;
        std::vector<uint8_t> certificateDer;
        std::string keyPem;             // unencrypted
        std::vector<uint8_t> keyDer;    // SEC1 or PKCS#1, unencrypted
    };

    class Pki
    {
    public:
        // The first call pays for all the key generation, later ones return the same object. The
        // language runs the initialisation of a local static once, even when threads race for it.
        static const Pki& Get()
        {
            static const std::unique_ptr<Pki> pki(new Pki());
            return *pki;
        }

        Identity root, intermediate, leaf, expired, wrongName, sha1, rsa1024, client, selfSigned, notCaSigned;

        // PEM texts of several identities in order (a chain file, a bundle).
        static std::string Pems(std::initializer_list<const Identity*> ids)
        {
            // Each PEM text ends with a line break, so joining them gives a valid bundle. For a
            // server's chain file pass the leaf first, then the intermediate.
            std::string s;
            for (const Identity* id : ids)
                s += id->certificatePem;
            return s;
        }

        // Public because unique_ptr deletes the object. The generator was seeded with a pointer to
        // the entropy context, so it is freed first.
        ~Pki()
        {
            mbedtls_ctr_drbg_free(&m_Drbg);
            mbedtls_entropy_free(&m_Entropy);
        }

    private:
        Pki()
        {
            mbedtls_entropy_init(&m_Entropy);
            mbedtls_ctr_drbg_init(&m_Drbg);
            // Must come before the first key: EcKey, RsaKey and Make all draw from this generator.
            mbedtls_ctr_drbg_seed(&m_Drbg, mbedtls_entropy_func, &m_Entropy, nullptr, 0);
            // Start and end as YYYYMMDDhhmmss in UTC. The past range ends at the very moment the
            // valid one begins.
            const char* valid[2] = {"20200101000000", "20991231235959"};
            const char* past[2] = {"20100101000000", "20200101000000"};
            Key rootKey = EcKey(), interKey = EcKey(), leafKey = EcKey(), expiredKey = EcKey(), wrongKey = EcKey(), sha1Key = EcKey(),
                rsaKey = RsaKey(1024), clientKey = EcKey(), selfKey = EcKey(), notCaKey = EcKey();
            // Issuer name and key are its own, which makes the root self-signed.
            root = Make("CN=Zolva Test Root CA,O=Zolva Test", rootKey, "CN=Zolva Test Root CA,O=Zolva Test", rootKey, true, valid, MBEDTLS_MD_SHA256, false, 1);
            intermediate = Make("CN=Zolva Test Intermediate CA,O=Zolva Test", interKey, root.subject, rootKey, true, valid, MBEDTLS_MD_SHA256, false, 2);
            leaf = Make("CN=localhost,O=Zolva Test", leafKey, intermediate.subject, interKey, false, valid, MBEDTLS_MD_SHA256, true, 3);
            // From here to the RSA-1024 leaf each certificate departs from the good leaf in one
            // checked property (dates, name, digest, key size), so a test can tie a verdict to one
            // cause.
            expired = Make("CN=localhost,O=Zolva Test Expired", expiredKey, intermediate.subject, interKey, false, past, MBEDTLS_MD_SHA256, true, 4);
            // Gets no subjectAltName, so mbed TLS compares the host with the CN.
            wrongName = Make("CN=elsewhere.example,O=Zolva Test", wrongKey, intermediate.subject, interKey, false, valid, MBEDTLS_MD_SHA256, false, 5);
            sha1 = Make("CN=localhost,O=Zolva Test SHA-1", sha1Key, intermediate.subject, interKey, false, valid, MBEDTLS_MD_SHA1, true, 6);
            rsa1024 = Make("CN=localhost,O=Zolva Test RSA-1024", rsaKey, intermediate.subject, interKey, false, valid, MBEDTLS_MD_SHA256, true, 7);
            client = Make("CN=Zolva Test Client,O=Zolva Test", clientKey, intermediate.subject, interKey, false, valid, MBEDTLS_MD_SHA256, false, 8);
            selfSigned = Make("CN=localhost,O=Zolva Test Self-signed", selfKey, "CN=localhost,O=Zolva Test Self-signed", selfKey, false, valid, MBEDTLS_MD_SHA256, true, 9);
            // The leaf's key makes a correct signature; what is wrong is that the leaf's basic
            // constraints say it is no CA.
            notCaSigned = Make("CN=localhost,O=Zolva Test Not CA-signed", notCaKey, leaf.subject, leafKey, false, valid, MBEDTLS_MD_SHA256, true, 10);
        }

        // Owns one mbed TLS key context and frees it. It can be moved but not copied, as two
        // owners would free the same key.
        struct Key
        {
            Key() { mbedtls_pk_init(&pk); }
            ~Key() { mbedtls_pk_free(&pk); }
            // Takes over the inner pointers, then resets the source, so that the source's
            // destructor frees an empty context and not the key just moved.
            Key(Key&& o) noexcept : pk(o.pk) { mbedtls_pk_init(&o.pk); }
            Key(const Key&) = delete;
            Key& operator=(const Key&) = delete;
            mbedtls_pk_context pk;
        };

        Key EcKey()
        {
            Key k;
            // Allocates the EC key pair inside the context; mbedtls_pk_ec below gives access to
            // it, so the setup has to come first.
            mbedtls_pk_setup(&k.pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY));
            mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(k.pk), mbedtls_ctr_drbg_random, &m_Drbg);
            return k;
        }
        Key RsaKey(unsigned bits)
        {
            Key k;
            mbedtls_pk_setup(&k.pk, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA));
            // 65537 is the public exponent.
            mbedtls_rsa_gen_key(mbedtls_pk_rsa(k.pk), mbedtls_ctr_drbg_random, &m_Drbg, bits, 65537);
            return k;
        }

        // Fills in a certificate for `key`, signs it with `issuerKey` and returns all encodings.
        // `issuer` must be the issuer's subject text exactly, since chains are linked by name.
        Identity Make(const char* subject, Key& key, const std::string& issuer, Key& issuerKey, bool ca, const char* const validity[2],
                      mbedtls_md_type_t md, bool localhostNames, int serialNumber)
        {
            Identity id;
            id.subject = subject;
            mbedtls_x509write_cert w;
            mbedtls_x509write_crt_init(&w);
            // The writer keeps pointers to both keys and does not copy them, so they must live
            // until the certificate is written below.
            mbedtls_x509write_crt_set_subject_key(&w, &key.pk);
            mbedtls_x509write_crt_set_issuer_key(&w, &issuerKey.pk);
            mbedtls_x509write_crt_set_subject_name(&w, subject);
            mbedtls_x509write_crt_set_issuer_name(&w, issuer.c_str());
            mbedtls_x509write_crt_set_version(&w, MBEDTLS_X509_CRT_VERSION_3);
            mbedtls_x509write_crt_set_md_alg(&w, md);
            mbedtls_mpi serial;
            mbedtls_mpi_init(&serial);
            mbedtls_mpi_lset(&serial, serialNumber);
            mbedtls_x509write_crt_set_serial(&w, &serial);
            mbedtls_x509write_crt_set_validity(&w, validity[0], validity[1]);
            // -1 sets no limit on the path length. The leaves get the extension too, saying that
            // they are no CA.
            mbedtls_x509write_crt_set_basic_constraints(&w, ca ? 1 : 0, -1);
            // The extension goes in as finished DER with its lengths written by hand, so a change
            // of the names needs new length bytes as well.
            if (localhostNames)
            {
                // subjectAltName: dNSName "localhost", iPAddress 127.0.0.1
                const unsigned char san[] = {0x30, 0x11, 0x82, 0x09, 'l', 'o', 'c', 'a', 'l', 'h', 'o', 's', 't', 0x87, 0x04, 127, 0, 0, 1};
                mbedtls_x509write_crt_set_extension(&w, MBEDTLS_OID_SUBJECT_ALT_NAME, MBEDTLS_OID_SIZE(MBEDTLS_OID_SUBJECT_ALT_NAME), 0, san,
                                                    sizeof san);
            }
            std::vector<unsigned char> buffer(8192);
            // Returns 0 on success and ends the text with a null, so the buffer can be read as a C
            // string.
            if (mbedtls_x509write_crt_pem(&w, buffer.data(), buffer.size(), mbedtls_ctr_drbg_random, &m_Drbg) == 0)
                id.certificatePem = reinterpret_cast<const char*>(buffer.data());
            const int n = mbedtls_x509write_crt_der(&w, buffer.data(), buffer.size(), mbedtls_ctr_drbg_random, &m_Drbg);
            mbedtls_x509write_crt_free(&w);
            mbedtls_mpi_free(&serial);
            // The PEM and the DER are two signatures (ECDSA is randomised): keep the PEM's.
            mbedtls_x509_crt parsed;
            mbedtls_x509_crt_init(&parsed);
            // For PEM the parser wants the terminating null counted in the length, hence the + 1.
            // The DER is copied out because `raw` belongs to `parsed`, which is freed next.
            if (n > 0 && mbedtls_x509_crt_parse(&parsed, reinterpret_cast<const unsigned char*>(id.certificatePem.c_str()), id.certificatePem.size() + 1) == 0)
                id.certificateDer.assign(parsed.raw.p, parsed.raw.p + parsed.raw.len);
            mbedtls_x509_crt_free(&parsed);
            if (mbedtls_pk_write_key_pem(&key.pk, buffer.data(), buffer.size()) == 0)
                id.keyPem = reinterpret_cast<const char*>(buffer.data());
            // Writes at the end of the buffer and returns the length: with k = 121 the key fills
            // bytes 8071 to 8191, so it is taken from the back.
            const int k = mbedtls_pk_write_key_der(&key.pk, buffer.data(), buffer.size());
            if (k > 0)
                id.keyDer.assign(buffer.end() - k, buffer.end());
            return id;
        }

        mbedtls_entropy_context m_Entropy;
        mbedtls_ctr_drbg_context m_Drbg;
    };
}
