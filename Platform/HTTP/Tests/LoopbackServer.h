/*
 * Runs an HTTP or HTTPS endpoint inside the test process. Server's constructor opens the socket,
 * prepares TLS if asked and starts a thread; that thread accepts a client, wraps it in a
 * ServerConnection, calls the handler and closes the socket before taking the next. ScriptedServer
 * supplies such a handler: it parses one request, logs it, picks the reply for its path and writes
 * it out. The test thread and the server thread share the routes, counts and log under one mutex,
 * and a few atomics beside it. Destruction wakes a stalled reply and then joins the thread, so the
 * handler's state must outlive the Server.
 */
#pragma once

// A loopback HTTP server for tests: accepts connections on 127.0.0.1 one at a time on its own
// thread and hands each to the test's handler. With TLS, it presents a self-signed certificate for
// "localhost" made at start-up with mbed TLS (EC P-256 key), or a given chain and key.
// ScriptedServer (below) answers from scripted routes and keeps a log of every request.

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <strings.h>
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
        // A null ssl selects plain socket calls. Neither pointer nor descriptor is owned:
        // Server::Loop frees both once the handler returns, so a handler must not keep the
        // connection.
        ServerConnection(int fd, mbedtls_ssl_context* ssl) : m_Fd(fd), m_Ssl(ssl) {}
        // The request line and headers (without the blank line); empty on failure.
        std::string ReadHead()
        {
            // One read may bring in more than the head. "GET / HTTP/1.1\r\n\r\nabc" gives a
            // 14-byte head, 18 bytes are erased, and "abc" stays in m_Buffer for the body readers.
            size_t end;
            while ((end = m_Buffer.find("\r\n\r\n")) == std::string::npos)
                if (!Fill())
                    return std::string();
            std::string head = m_Buffer.substr(0, end);
            m_Buffer.erase(0, end + 4);
            return head;
        }
        // Takes buffered bytes first and reads from the socket only for the rest. The result is
        // shorter than n when the client closes, fails or times out, so a caller that cares must
        // check its size.
        std::string ReadBytes(size_t n)
        {
            while (m_Buffer.size() < n)
                if (!Fill())
                    break;
            std::string out = m_Buffer.substr(0, n);
            m_Buffer.erase(0, out.size());
            return out;
        }
        // Decodes "5\r\nhello\r\n0\r\n\r\n" to "hello": each round reads a hexadecimal size line,
        // that many bytes and the CRLF after them. The zero-size round still consumes its CRLF
        // before returning. If input ends before a size line is complete, what was gathered so far
        // is returned.
        std::string ReadChunkedBody()
        {
            std::string body;
            while (true)
            {
                size_t end;
                while ((end = m_Buffer.find("\r\n")) == std::string::npos)
                    if (!Fill())
                        return body;
                // The conversion stops at the first character that is not a hex digit, so
                // "1a;name=value" is read as 26 and a chunk extension is ignored.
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
            // Either call may take fewer bytes than offered, so the loop goes on from the first
            // unsent byte. A false result can follow a partial write; the caller can't resend from
            // the start.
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
        // Appends whatever one read delivers. Zero (the peer closed) and negative results (an
        // error or the socket timeout) both count as the end of input, which is how the readers
        // above stop waiting.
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

    // The handler runs on the server's own thread, one call at a time. While it runs, further
    // clients wait in the listen backlog, and the destructor waits for it to return.
    class Server
    {
    public:
        // A TLS server presenting a given chain (PEM, leaf first) and key, optionally limited to
        // TLS up to a given minor version (mbed TLS numbering: 2 is TLS 1.1).
        struct Identity
        {
            std::string chainPem, keyPem;
            // Minor version 3 is TLS 1.2 in this numbering.
            int maxMinorVersion = MBEDTLS_SSL_MINOR_VERSION_3;
        };
        Server(Handler handler, Identity identity) : m_Identity(std::move(identity))
        {
            // Must be set before Start, because MakeCertificate reads it to choose between the
            // given chain and a generated certificate.
            m_HasIdentity = true;
            Start(std::move(handler), true);
        }
        explicit Server(Handler handler, bool tls = false) { Start(std::move(handler), tls); }
        // Everything the thread uses is in place before it starts: the handler, the listening
        // socket, the port and the TLS configuration. Clients can connect as soon as the
        // constructor returns, since the socket is already listening.
        void Start(Handler handler, bool tls)
        {
            m_Handler = std::move(handler);
            m_UseTls = tls;
            m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int one = 1;
            ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            // The zeroed address leaves the port at 0, so the system picks a free one and servers
            // in parallel tests don't collide. getsockname below is what reveals the chosen port.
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
        // Joins before closing the socket or freeing TLS state, as the thread uses both. An idle
        // thread notices m_Stop within one poll timeout; a busy one must finish its handler first.
        ~Server()
        {
            m_Stop = true;
            m_Thread.join();
            ::close(m_Listen);
            if (m_UseTls)
            {
                // The configuration refers to the certificate, key and generator, and the
                // generator to the entropy source, so users are released before what they use.
                // Without TLS these contexts were not initialised and must not be freed.
                mbedtls_ssl_config_free(&m_Config);
                mbedtls_x509_crt_free(&m_Cert);
                mbedtls_pk_free(&m_Key);
                mbedtls_ctr_drbg_free(&m_Drbg);
                mbedtls_entropy_free(&m_Entropy);
            }
        }
        int Port() const { return m_Port; }
        // Counts accepted connections, including those whose TLS handshake then fails, so it can
        // exceed the number of handler calls.
        int Accepted() const { return m_Accepted.load(); }
        // The certificate's DER and PEM.
        const std::vector<unsigned char>& CertificateDer() const { return m_Der; }
        // Filled only for the generated certificate; with a given Identity it stays empty, while
        // the DER holds the leaf.
        const std::string& CertificatePem() const { return m_Pem; }

    private:
        // A client that hung up must not end the test process with SIGPIPE.
        static int SendNoSignal(void* ctx, const unsigned char* buf, size_t len)
        {
            // mbed TLS passes back the context that Loop registered. A negative result makes the
            // library call fail, which ServerConnection::Write reports as false.
            const ssize_t r = ::send(static_cast<mbedtls_net_context*>(ctx)->fd, buf, len, MSG_NOSIGNAL);
            return r >= 0 ? int(r) : MBEDTLS_ERR_NET_SEND_FAILED;
        }
        void MakeCertificate()
        {
            // All five contexts are initialised before the paths divide, because the destructor
            // frees all of them whichever path ran.
            mbedtls_entropy_init(&m_Entropy);
            mbedtls_ctr_drbg_init(&m_Drbg);
            mbedtls_pk_init(&m_Key);
            mbedtls_x509_crt_init(&m_Cert);
            mbedtls_ssl_config_init(&m_Config);
            // The generator must be seeded before it is used for key generation, signing and
            // handshakes below.
            mbedtls_ctr_drbg_seed(&m_Drbg, mbedtls_entropy_func, &m_Entropy, nullptr, 0);
            if (m_HasIdentity)
            {
                // For PEM input the parser expects the length to include the terminating NUL,
                // hence size() + 1 here and for the key.
                mbedtls_x509_crt_parse(&m_Cert, reinterpret_cast<const unsigned char*>(m_Identity.chainPem.c_str()), m_Identity.chainPem.size() + 1);
                mbedtls_pk_parse_key(&m_Key, reinterpret_cast<const unsigned char*>(m_Identity.keyPem.c_str()), m_Identity.keyPem.size() + 1, nullptr, 0);
                // m_Cert is the head of a linked list in file order, so its raw bytes are the
                // first certificate, the leaf.
                m_Der.assign(m_Cert.raw.p, m_Cert.raw.p + m_Cert.raw.len);
                mbedtls_ssl_config_defaults(&m_Config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
                mbedtls_ssl_conf_rng(&m_Config, mbedtls_ctr_drbg_random, &m_Drbg);
                mbedtls_ssl_conf_own_cert(&m_Config, &m_Cert, &m_Key);
                mbedtls_ssl_conf_max_version(&m_Config, MBEDTLS_SSL_MAJOR_VERSION_3, m_Identity.maxMinorVersion);
                // Minor version 1 is TLS 1.0. With a maxMinorVersion of 2 the configured range is
                // therefore TLS 1.0 to 1.1, which lets a test see how a client treats an old
                // server.
                mbedtls_ssl_conf_min_version(&m_Config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_1);
                return;
            }
            // Setup allocates the EC key pair that mbedtls_pk_ec then returns, so it has to come
            // before key generation.
            mbedtls_pk_setup(&m_Key, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY));
            mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(m_Key), mbedtls_ctr_drbg_random, &m_Drbg);
            mbedtls_x509write_cert w;
            mbedtls_x509write_crt_init(&w);
            mbedtls_x509write_crt_set_subject_key(&w, &m_Key);
            // Using the same key and name for subject and issuer makes the certificate
            // self-signed: a client accepts it only if it is told to trust this very certificate.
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
            // Marks the certificate as a CA with no path length limit, so a test can hand the same
            // certificate to a client as its trusted root.
            mbedtls_x509write_crt_set_basic_constraints(&w, 1, -1);
            unsigned char pem[4096];
            mbedtls_x509write_crt_pem(&w, pem, sizeof pem, mbedtls_ctr_drbg_random, &m_Drbg);
            // Relies on the PEM writer ending its output with a NUL.
            m_Pem = reinterpret_cast<char*>(pem);
            mbedtls_x509write_crt_free(&w);
            mbedtls_mpi_free(&serial);
            // The writer yields only text, while the TLS configuration needs a parsed certificate,
            // so the PEM is read back. This also provides the DER bytes.
            mbedtls_x509_crt_parse(&m_Cert, reinterpret_cast<const unsigned char*>(m_Pem.c_str()), m_Pem.size() + 1);
            m_Der.assign(m_Cert.raw.p, m_Cert.raw.p + m_Cert.raw.len);
            mbedtls_ssl_config_defaults(&m_Config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
            mbedtls_ssl_conf_rng(&m_Config, mbedtls_ctr_drbg_random, &m_Drbg);
            // The configuration keeps pointers to the certificate and key, which is why they are
            // members and not locals.
            mbedtls_ssl_conf_own_cert(&m_Config, &m_Cert, &m_Key);
        }
        void Loop()
        {
            while (!m_Stop)
            {
                pollfd p{m_Listen, POLLIN, 0};
                // The timeout bounds how long an idle server takes to notice m_Stop. A timeout and
                // a failed poll both lead back to that check.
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
                    // After a failed handshake, such as a client rejecting the certificate, the
                    // handler is not called; the connection is just closed.
                    if (mbedtls_ssl_handshake(&ssl) == 0)
                    {
                        ServerConnection c(fd, &ssl);
                        m_Handler(c);
                        // Tells the client that the stream ended on purpose, so it can tell a
                        // finished reply from a cut connection.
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
        // Written by the destroying thread and read by the server thread without a lock, hence
        // atomic.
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

    // One request as the scripted server received it.
    struct LoggedRequest
    {
        std::string head;     // request line and headers, as sent, without the blank line
        std::string method, target;
        std::vector<std::pair<std::string, std::string>> headers;   // in order, names as sent
        std::string body;     // after any chunked framing is removed
        // The first header of that name (ASCII case-insensitive); `missing` when there is none.
        std::string Header(const std::string& name, const std::string& missing = "<none>") const
        {
            // Lengths are compared first, so "Content" doesn't match "Content-Length".
            for (const auto& h : headers)
                if (h.first.size() == name.size() && ::strncasecmp(h.first.c_str(), name.c_str(), name.size()) == 0)
                    return h.second;
            return missing;
        }
    };

    // One scripted answer.
    struct Reply
    {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool chunked = false;           // the body in chunks of chunkBytes (0: one chunk)
        size_t chunkBytes = 0;
        std::string etag;               // sent as "ETag"; an "If-None-Match" equal to it gets 304
        int delayMs = 0;                // waits this long before answering (the server stalls)
        bool closeWithoutReply = false; // reads the request, then hangs up
        // Any value from 0 up is sent as given; negative means the real size. It has no effect on
        // a chunked reply, which carries no Content-Length.
        long long declaredLength = -1;  // a "Content-Length" that differs from the body sent
        uint64_t fillerBytes = 0;       // a body of this many bytes, streamed, instead of `body`
    };

    inline Reply Status(int status, std::string body = std::string())
    {
        Reply r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }

    // Answers each path from its script: the nth request to a path gets the nth reply, the last one
    // repeating (so {503, 200} is a server error, then success). Unknown paths get 404. Past the
    // request limit the server hangs up at once, so a test that loops cannot hammer it forever.
    class ScriptedServer
    {
    public:
        explicit ScriptedServer(bool tls = true, size_t maxRequests = 1000) : m_MaxRequests(maxRequests)
        {
            // Created in the constructor body, not the initialiser list, because the thread starts
            // at once and Serve uses members declared after m_Server.
            m_Server.reset(new Server([this](ServerConnection& c) { Serve(c); }, tls));
            m_Scheme = tls ? "https" : "http";
        }
        ScriptedServer(Server::Identity identity, size_t maxRequests = 1000) : m_MaxRequests(maxRequests)
        {
            m_Server.reset(new Server([this](ServerConnection& c) { Serve(c); }, std::move(identity)));
            m_Scheme = "https";
        }
        // Setting m_Stopping under the lock and notifying ends a delayed reply early, so the join
        // inside reset doesn't wait out the delay. The reset is explicit because m_Server is
        // declared first and would otherwise be destroyed last, after the mutex and log its thread
        // uses.
        ~ScriptedServer()
        {
            {
                std::lock_guard<std::mutex> l(m_Lock);
                m_Stopping = true;
            }
            m_Wake.notify_all();
            m_Server.reset();
        }

        // Replaces an earlier script for the path and starts it again at its first reply. The path
        // must be given without a query, as Serve cuts the query off before looking it up.
        void Route(const std::string& path, std::vector<Reply> replies)
        {
            std::lock_guard<std::mutex> l(m_Lock);
            m_Routes[path] = std::move(replies);
            m_Served[path] = 0;
        }
        // "scheme://host:port" + path.
        std::string Url(const std::string& path, const std::string& host = "localhost") const
        {
            // The default host matches the name in the generated certificate; another host lets a
            // test provoke a name mismatch.
            return m_Scheme + "://" + host + ":" + std::to_string(m_Server->Port()) + path;
        }
        int Port() const { return m_Server->Port(); }
        // Returns a copy, so the test can examine it while the server goes on appending.
        std::vector<LoggedRequest> Log() const
        {
            std::lock_guard<std::mutex> l(m_Lock);
            return m_Log;
        }
        size_t Count() const
        {
            std::lock_guard<std::mutex> l(m_Lock);
            return m_Log.size();
        }
        // Requests turned away at the limit are counted here and don't appear in the log or in
        // Count.
        size_t Refused() const
        {
            std::lock_guard<std::mutex> l(m_Lock);
            return m_Refused;
        }
        // Also rewinds every script to its first reply. As the request limit is checked against
        // the log's size, clearing restores the full allowance; the refused count and the filler
        // total are kept.
        void ClearLog()
        {
            std::lock_guard<std::mutex> l(m_Lock);
            m_Log.clear();
            for (auto& served : m_Served)
                served.second = 0;
        }
        // Bytes of filler written to clients.
        uint64_t FillerBytesSent() const { return m_FillerSent.load(); }
        // Waits until no answer is in progress (a held reply has run out); false after `seconds`.
        bool WaitUntilIdle(double seconds) const
        {
            // The count is tested before the deadline, so zero seconds still gives true when
            // nothing is running. A connection that is not yet being served doesn't count as busy.
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (m_Serving.load() != 0)
            {
                if (std::chrono::steady_clock::now() > end)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }

        // Request bodies larger than this are not read (the connection is dropped).
        static constexpr size_t kMaxRequestBody = 16u << 20;

    private:
        // Splits the head into request line and headers. Returns false without two spaces in the
        // first line, which also covers the empty head of a failed read.
        static bool ParseHead(const std::string& head, LoggedRequest& r)
        {
            r.head = head;
            const size_t lineEnd = head.find("\r\n");
            const std::string line = head.substr(0, lineEnd);
            // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6
            // characters from 4: "/a?x=1".
            const size_t a = line.find(' '), b = line.find(' ', a + 1);
            if (a == std::string::npos || b == std::string::npos)
                return false;
            r.method = line.substr(0, a);
            r.target = line.substr(a + 1, b - a - 1);
            size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
            while (at < head.size())
            {
                size_t end = head.find("\r\n", at);
                // ReadHead removed the final CRLF, so the last header runs to the end of the text.
                if (end == std::string::npos)
                    end = head.size();
                const std::string h = head.substr(at, end - at);
                const size_t colon = h.find(':');
                // A line without a colon is skipped. Spaces before the value are dropped, trailing
                // ones stay.
                if (colon != std::string::npos)
                {
                    size_t v = colon + 1;
                    while (v < h.size() && h[v] == ' ')
                        ++v;
                    r.headers.emplace_back(h.substr(0, colon), h.substr(v));
                }
                at = end + 2;
            }
            return true;
        }

        // True when the full time has passed, false when the server is being destroyed. The mutex
        // is released while waiting, so the test can still read the log; the predicate handles
        // spurious wake-ups and a stop that came before the wait.
        bool Wait(int ms)
        {
            std::unique_lock<std::mutex> l(m_Lock);
            return !m_Wake.wait_for(l, std::chrono::milliseconds(ms), [this] { return m_Stopping; });
        }

        // Handles one request per connection. Returning at any point hangs up, because Loop closes
        // the socket afterwards; the early returns below rely on that.
        void Serve(ServerConnection& c)
        {
            // Decrements on each way out of Serve, so WaitUntilIdle isn't left waiting after an
            // early return.
            struct Serving
            {
                std::atomic<int>& count;
                explicit Serving(std::atomic<int>& n) : count(n) { ++count; }
                ~Serving() { --count; }
            } serving(m_Serving);
            LoggedRequest r;
            if (!ParseHead(c.ReadHead(), r))
                return;
            const std::string length = r.Header("Content-Length", "");
            // Chunked framing takes precedence over a Content-Length. With neither header the body
            // is taken as empty, since waiting for more would stall until the timeout.
            if (::strcasecmp(r.Header("Transfer-Encoding", "").c_str(), "chunked") == 0)
                r.body = c.ReadChunkedBody();
            else if (!length.empty())
            {
                const unsigned long long n = std::strtoull(length.c_str(), nullptr, 10);
                // Checked before reading, so an oversized body is not buffered. The request is
                // dropped before logging and changes neither Count nor Refused.
                if (n > kMaxRequestBody)
                    return;
                r.body = c.ReadBytes(size_t(n));
            }
            // The reply is copied out under the lock and sent after releasing it. Wait takes the
            // same mutex, and a test may change routes or read the log during a slow answer.
            Reply reply;
            {
                std::lock_guard<std::mutex> l(m_Lock);
                if (m_Log.size() >= m_MaxRequests)
                {
                    ++m_Refused;
                    return;
                }
                // Logged before any delay or write, so a test can see the request while its reply
                // is still held back.
                m_Log.push_back(r);
                const std::string path = r.target.substr(0, r.target.find('?'));
                auto route = m_Routes.find(path);
                if (route == m_Routes.end() || route->second.empty())
                    reply = Status(404, "no route");
                else
                {
                    size_t& served = m_Served[path];
                    // With two replies the index runs 0, 1, 1, and so on. The empty check above
                    // matters here: size() - 1 would wrap around for an empty script.
                    reply = route->second[std::min(served, route->second.size() - 1)];
                    ++served;
                }
            }
            if (reply.delayMs > 0 && !Wait(reply.delayMs))
                return;
            if (reply.closeWithoutReply)
                return;
            int status = reply.status;
            // The comparison is exact, so a list of tags or a weak form of the tag doesn't match.
            // A match overrides the scripted status.
            if (!reply.etag.empty() && r.Header("If-None-Match", "") == reply.etag)
                status = 304;
            // These replies end after the headers and get no length or chunked header either.
            const bool noBody = status == 304 || status == 204 || r.method == "HEAD";
            std::string out = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
            for (const auto& h : reply.headers)
                out += h.first + ": " + h.second + "\r\n";
            if (!reply.etag.empty())
                out += "ETag: " + reply.etag + "\r\n";
            const uint64_t bodyBytes = reply.fillerBytes != 0 ? reply.fillerBytes : reply.body.size();
            if (!noBody && reply.chunked)
                out += "Transfer-Encoding: chunked\r\n";
            else if (!noBody)
                out += "Content-Length: " + std::to_string(reply.declaredLength >= 0 ? uint64_t(reply.declaredLength) : bodyBytes) + "\r\n";
            out += "Connection: close\r\n\r\n";
            if (!c.Write(out) || noBody)
                return;
            if (reply.fillerBytes != 0)
            {
                // One block is reused, so a huge body costs little memory. 100000 filler bytes go
                // out as pieces of 65536 and 34464, each its own chunk when chunked.
                const std::string piece(64 * 1024, 'x');
                for (uint64_t sent = 0; sent < reply.fillerBytes;)
                {
                    const size_t n = size_t(std::min<uint64_t>(piece.size(), reply.fillerBytes - sent));
                    if (!c.Write(reply.chunked ? ChunkOf(piece.substr(0, n)) : piece.substr(0, n)))
                        return;
                    sent += n;
                    // Added only after the whole piece was written. That means handed to the
                    // socket, not received by the client, so the count can run ahead of what the
                    // client has read.
                    m_FillerSent += n;
                }
            }
            else if (reply.chunked)
            {
                // A 10-byte body with chunkBytes 4 goes out as 4, 4 and 2 bytes. The step is at
                // least 1 even for an empty body.
                const size_t step = reply.chunkBytes != 0 ? reply.chunkBytes : std::max<size_t>(reply.body.size(), 1);
                for (size_t at = 0; at < reply.body.size(); at += step)
                    if (!c.Write(ChunkOf(reply.body.substr(at, step))))
                        return;
            }
            else if (!c.Write(reply.body))
                return;
            // The zero-size chunk ends the body. A failed write returns before this, so the client
            // sees an incomplete body and not a short one that looks finished.
            if (reply.chunked)
                c.Write("0\r\n\r\n");
        }

        // 26 bytes become "1a\r\n", the bytes and "\r\n". Empty input would produce the
        // terminating chunk, so the callers pass at least one byte.
        static std::string ChunkOf(const std::string& bytes)
        {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
            return size + bytes + "\r\n";
        }
        static const char* Reason(int status)
        {
            switch (status)
            {
                case 200: return "OK";
                case 204: return "No Content";
                case 304: return "Not Modified";
                case 400: return "Bad Request";
                case 404: return "Not Found";
                case 500: return "Internal Server Error";
                case 503: return "Service Unavailable";
                default: return "Status";
            }
        }

        std::unique_ptr<Server> m_Server;
        std::string m_Scheme;
        size_t m_MaxRequests;
        // Guards m_Stopping, m_Routes, m_Served, m_Log and m_Refused. Mutable so that the const
        // readers can lock it.
        mutable std::mutex m_Lock;
        std::condition_variable m_Wake;
        bool m_Stopping = false;
        std::map<std::string, std::vector<Reply>> m_Routes;
        // Requests answered so far per path, under the same keys as m_Routes; it selects the next
        // reply.
        std::map<std::string, size_t> m_Served;
        std::vector<LoggedRequest> m_Log;
        size_t m_Refused = 0;
        std::atomic<uint64_t> m_FillerSent{0};
        std::atomic<int> m_Serving{0};
    };
}
