#pragma once

// A loopback HTTP server for tests: accepts connections on 127.0.0.1 one at a time on its own
// thread and hands each to the test's handler. With TLS, it presents a self-signed certificate for
// "localhost" made at start-up with mbed TLS (EC P-256 key).

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace loopback
{
    // One accepted connection, plain or TLS.
    class ServerConnection
    {
    public:
        ServerConnection(int fd, mbedtls_ssl_context* ssl) : m_Fd(fd), m_Ssl(ssl) {}
        // The request line and headers (without the blank line); empty on failure.
        std::string ReadHead()
        {
            size_t end;
            while ((end = m_Buffer.find("\r\n\r\n")) == std::string::npos)
                if (!Fill())
                    return std::string();
            std::string head = m_Buffer.substr(0, end);
            m_Buffer.erase(0, end + 4);
            return head;
        }
        std::string ReadBytes(size_t n)
        {
            while (m_Buffer.size() < n)
                if (!Fill())
                    break;
            std::string out = m_Buffer.substr(0, n);
            m_Buffer.erase(0, out.size());
            return out;
        }
        std::string ReadChunkedBody()
        {
            std::string body;
            while (true)
            {
                size_t end;
                while ((end = m_Buffer.find("\r\n")) == std::string::npos)
                    if (!Fill())
                        return body;
                const size_t size = std::stoul(m_Buffer.substr(0, end), nullptr, 16);
                m_Buffer.erase(0, end + 2);
                body += ReadBytes(size);
                ReadBytes(2);
                if (size == 0)
                    return body;
            }
        }
        bool Write(const std::string& s)
        {
            size_t at = 0;
            while (at < s.size())
            {
                const int r = m_Ssl != nullptr ? mbedtls_ssl_write(m_Ssl, reinterpret_cast<const unsigned char*>(s.data() + at), s.size() - at)
                                               : int(::send(m_Fd, s.data() + at, s.size() - at, MSG_NOSIGNAL));
                if (r <= 0)
                    return false;
                at += size_t(r);
            }
            return true;
        }

    private:
        bool Fill()
        {
            char buf[16384];
            const int r = m_Ssl != nullptr ? mbedtls_ssl_read(m_Ssl, reinterpret_cast<unsigned char*>(buf), sizeof buf) : int(::recv(m_Fd, buf, sizeof buf, 0));
            if (r <= 0)
                return false;
            m_Buffer.append(buf, size_t(r));
            return true;
        }
        int m_Fd;
        mbedtls_ssl_context* m_Ssl;
        std::string m_Buffer;
    };

    using Handler = std::function<void(ServerConnection&)>;

    class Server
    {
    public:
        // A TLS server presenting a given chain (PEM, leaf first) and key, optionally limited to
        // TLS up to a given minor version (mbed TLS numbering: 2 is TLS 1.1).
        struct Identity
        {
            std::string chainPem, keyPem;
            int maxMinorVersion = MBEDTLS_SSL_MINOR_VERSION_3;
        };
        Server(Handler handler, Identity identity) : m_Identity(std::move(identity))
        {
            m_HasIdentity = true;
            Start(std::move(handler), true);
        }
        explicit Server(Handler handler, bool tls = false) { Start(std::move(handler), tls); }
        void Start(Handler handler, bool tls)
        {
            m_Handler = std::move(handler);
            m_UseTls = tls;
            m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int one = 1;
            ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
            ::listen(m_Listen, 16);
            socklen_t len = sizeof a;
            ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&a), &len);
            m_Port = ntohs(a.sin_port);
            if (m_UseTls)
                MakeCertificate();
            m_Thread = std::thread([this] { Loop(); });
        }
        ~Server()
        {
            m_Stop = true;
            m_Thread.join();
            ::close(m_Listen);
            if (m_UseTls)
            {
                mbedtls_ssl_config_free(&m_Config);
                mbedtls_x509_crt_free(&m_Cert);
                mbedtls_pk_free(&m_Key);
                mbedtls_ctr_drbg_free(&m_Drbg);
                mbedtls_entropy_free(&m_Entropy);
            }
        }
        int Port() const { return m_Port; }
        int Accepted() const { return m_Accepted.load(); }
        // The certificate's DER and PEM.
        const std::vector<unsigned char>& CertificateDer() const { return m_Der; }
        const std::string& CertificatePem() const { return m_Pem; }

    private:
        // A client that hung up must not end the test process with SIGPIPE.
        static int SendNoSignal(void* ctx, const unsigned char* buf, size_t len)
        {
            const ssize_t r = ::send(static_cast<mbedtls_net_context*>(ctx)->fd, buf, len, MSG_NOSIGNAL);
            return r >= 0 ? int(r) : MBEDTLS_ERR_NET_SEND_FAILED;
        }
        void MakeCertificate()
        {
            mbedtls_entropy_init(&m_Entropy);
            mbedtls_ctr_drbg_init(&m_Drbg);
            mbedtls_pk_init(&m_Key);
            mbedtls_x509_crt_init(&m_Cert);
            mbedtls_ssl_config_init(&m_Config);
            mbedtls_ctr_drbg_seed(&m_Drbg, mbedtls_entropy_func, &m_Entropy, nullptr, 0);
            if (m_HasIdentity)
            {
                mbedtls_x509_crt_parse(&m_Cert, reinterpret_cast<const unsigned char*>(m_Identity.chainPem.c_str()), m_Identity.chainPem.size() + 1);
                mbedtls_pk_parse_key(&m_Key, reinterpret_cast<const unsigned char*>(m_Identity.keyPem.c_str()), m_Identity.keyPem.size() + 1, nullptr, 0);
                m_Der.assign(m_Cert.raw.p, m_Cert.raw.p + m_Cert.raw.len);
                mbedtls_ssl_config_defaults(&m_Config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
                mbedtls_ssl_conf_rng(&m_Config, mbedtls_ctr_drbg_random, &m_Drbg);
                mbedtls_ssl_conf_own_cert(&m_Config, &m_Cert, &m_Key);
                mbedtls_ssl_conf_max_version(&m_Config, MBEDTLS_SSL_MAJOR_VERSION_3, m_Identity.maxMinorVersion);
                mbedtls_ssl_conf_min_version(&m_Config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_1);
                return;
            }
            mbedtls_pk_setup(&m_Key, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY));
            mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(m_Key), mbedtls_ctr_drbg_random, &m_Drbg);
            mbedtls_x509write_cert w;
            mbedtls_x509write_crt_init(&w);
            mbedtls_x509write_crt_set_subject_key(&w, &m_Key);
            mbedtls_x509write_crt_set_issuer_key(&w, &m_Key);
            mbedtls_x509write_crt_set_subject_name(&w, "CN=localhost,O=Zolva Test");
            mbedtls_x509write_crt_set_issuer_name(&w, "CN=localhost,O=Zolva Test");
            mbedtls_x509write_crt_set_version(&w, MBEDTLS_X509_CRT_VERSION_3);
            mbedtls_x509write_crt_set_md_alg(&w, MBEDTLS_MD_SHA256);
            mbedtls_mpi serial;
            mbedtls_mpi_init(&serial);
            mbedtls_mpi_lset(&serial, 7);
            mbedtls_x509write_crt_set_serial(&w, &serial);
            mbedtls_x509write_crt_set_validity(&w, "20200101000000", "20991231235959");
            mbedtls_x509write_crt_set_basic_constraints(&w, 1, -1);
            unsigned char pem[4096];
            mbedtls_x509write_crt_pem(&w, pem, sizeof pem, mbedtls_ctr_drbg_random, &m_Drbg);
            m_Pem = reinterpret_cast<char*>(pem);
            mbedtls_x509write_crt_free(&w);
            mbedtls_mpi_free(&serial);
            mbedtls_x509_crt_parse(&m_Cert, reinterpret_cast<const unsigned char*>(m_Pem.c_str()), m_Pem.size() + 1);
            m_Der.assign(m_Cert.raw.p, m_Cert.raw.p + m_Cert.raw.len);
            mbedtls_ssl_config_defaults(&m_Config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
            mbedtls_ssl_conf_rng(&m_Config, mbedtls_ctr_drbg_random, &m_Drbg);
            mbedtls_ssl_conf_own_cert(&m_Config, &m_Cert, &m_Key);
        }
        void Loop()
        {
            while (!m_Stop)
            {
                pollfd p{m_Listen, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                const int fd = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                ++m_Accepted;
                timeval tv{10, 0};   // a stuck client never holds the server for long
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                if (m_UseTls)
                {
                    mbedtls_ssl_context ssl;
                    mbedtls_ssl_init(&ssl);
                    mbedtls_ssl_setup(&ssl, &m_Config);
                    mbedtls_net_context net;
                    net.fd = fd;
                    mbedtls_ssl_set_bio(&ssl, &net, SendNoSignal, mbedtls_net_recv, nullptr);
                    if (mbedtls_ssl_handshake(&ssl) == 0)
                    {
                        ServerConnection c(fd, &ssl);
                        m_Handler(c);
                        mbedtls_ssl_close_notify(&ssl);
                    }
                    mbedtls_ssl_free(&ssl);
                }
                else
                {
                    ServerConnection c(fd, nullptr);
                    m_Handler(c);
                }
                ::shutdown(fd, SHUT_RDWR);
                ::close(fd);
            }
        }

        Handler m_Handler;
        bool m_UseTls = false;
        bool m_HasIdentity = false;
        Identity m_Identity;
        int m_Listen = -1;
        int m_Port = 0;
        std::atomic<bool> m_Stop{false};
        std::atomic<int> m_Accepted{0};
        std::thread m_Thread;
        mbedtls_entropy_context m_Entropy;
        mbedtls_ctr_drbg_context m_Drbg;
        mbedtls_pk_context m_Key;
        mbedtls_x509_crt m_Cert;
        mbedtls_ssl_config m_Config;
        std::vector<unsigned char> m_Der;
        std::string m_Pem;
    };
}
