// End to end against Debian's openssl command on 127.0.0.1: our client context with s_server and
// our server context with s_client, TLS 1.2, two cipher suites, 1 MiB each way. Every peer process
// is bounded in time and killed when it overstays.

#include "Modules/Tls/Tests/TlsTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

using namespace tlstest;

namespace
{
    const double kPeerSeconds = 60;

    struct TlsInteropSuite
    {
        uint32_t id;
        const char* opensslName;
    };
    const TlsInteropSuite kTlsInteropSuites[] = {
        {0xCCA9, "ECDHE-ECDSA-CHACHA20-POLY1305"},
        {0xC02B, "ECDHE-ECDSA-AES128-GCM-SHA256"},
    };

    // A peer process with its standard input from a pipe we write and its output in a file.
    class TlsPeerProcess
    {
    public:
        TlsPeerProcess(const std::vector<std::string>& args, const std::string& outputFile, const std::string& errorFile)
        {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
            posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            if (posix_spawnp(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
                m_Pid = -1;
            posix_spawn_file_actions_destroy(&actions);
            ::close(fds[0]);
            m_Input = fds[1];
        }
        ~TlsPeerProcess()
        {
            CloseInput();
            if (m_Pid > 0 && !Wait(5))
            {
                ::kill(m_Pid, SIGKILL);
                ::waitpid(m_Pid, nullptr, 0);
            }
        }
        bool Started() const { return m_Pid > 0; }
        // Writes all of `bytes` to the peer's input from a thread of its own (the peer reads it
        // only while connected).
        void Feed(std::vector<uint8_t> bytes)
        {
            m_Feeder = std::thread([this, b = std::move(bytes)] {
                size_t at = 0;
                while (at < b.size())
                {
                    const ssize_t n = ::write(m_Input, b.data() + at, b.size() - at);
                    if (n <= 0)
                        break;
                    at += size_t(n);
                }
            });
        }
        void CloseInput()
        {
            if (m_Feeder.joinable())
                m_Feeder.join();
            if (m_Input >= 0)
                ::close(m_Input);
            m_Input = -1;
        }
        // True when the peer ended within `seconds` (its exit status in status()).
        bool Wait(double seconds)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (m_Pid > 0)
            {
                int status = 0;
                const pid_t r = ::waitpid(m_Pid, &status, WNOHANG);
                if (r == m_Pid)
                {
                    m_Status = status;
                    m_Pid = -1;
                    return true;
                }
                if (std::chrono::steady_clock::now() > end)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return true;
        }
        int status() const { return m_Status; }

    private:
        pid_t m_Pid = -1;
        int m_Input = -1;
        int m_Status = -1;
        std::thread m_Feeder;
    };

    // Socket transport callbacks; a time-out or a reset is a transport failure (a code of ours).
    size_t TlsSocketRead(void* userData, uint8_t* buffer, size_t length, TlsErrorState* state)
    {
        const ssize_t n = ::recv(*static_cast<int*>(userData), buffer, length, 0);
        if (n < 0)
        {
            TlsErrorStateRaiseError(state, 0x100010);
            return 0;
        }
        return size_t(n);
    }
    size_t TlsSocketWrite(void* userData, const uint8_t* data, size_t length, TlsErrorState* state)
    {
        const ssize_t n = ::send(*static_cast<int*>(userData), data, length, MSG_NOSIGNAL);
        if (n < 0)
        {
            TlsErrorStateRaiseError(state, 0x100011);
            return 0;
        }
        return size_t(n);
    }

    void TlsBoundSocket(int fd)
    {
        timeval tv{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }

    int TlsListenOnLoopback(int& port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        return fd;
    }

    int TlsConnectWithRetries(int port, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(uint16_t(port));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                return fd;
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    std::vector<uint8_t> TlsInteropBytes(size_t n, uint32_t seed)
    {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            v[i] = uint8_t(seed >> 16);
        }
        return v;
    }

    size_t TlsFileSize(const std::string& path)
    {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
    }

    // Runs the handshake over a blocking socket to its end.
    uint32_t TlsBlockingHandshake(TlsContext* context, TlsErrorState& s)
    {
        s = TlsErrorStateCreate();
        return TlsContextProcessHandshake(context, &s);
    }

    void TlsWriteAll(TlsContext* context, const std::vector<uint8_t>& data, TlsErrorState& s)
    {
        size_t at = 0;
        while (at < data.size() && s.code == 0)
            at += TlsContextWrite(context, data.data() + at, data.size() - at, &s);
    }

    std::vector<uint8_t> TlsReadExactly(TlsContext* context, size_t count, TlsErrorState& s)
    {
        std::vector<uint8_t> got;
        std::vector<uint8_t> buffer(16384);
        while (got.size() < count && s.code == 0)
        {
            const size_t n = TlsContextRead(context, buffer.data(), std::min(buffer.size(), count - got.size()), &s);
            got.insert(got.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
        }
        return got;
    }

    struct TlsInteropFiles
    {
        TlsInteropFiles()
        {
            const Pki& pki = P();
            leaf = folder.WriteFile("leaf.pem", pki.leaf.certificatePem);
            chain = folder.WriteFile("chain.pem", pki.intermediate.certificatePem);
            key = folder.WriteFile("leaf.key", pki.leaf.keyPem);
            root = folder.WriteFile("root.pem", pki.root.certificatePem);
        }
        TemporaryFolder folder;
        std::string leaf, chain, key, root;
    };
}

TEST(TlsOpensslInterop, OurClientWithOpensslServer)
{
    // A peer that ends early must not end the test with SIGPIPE on its input pipe.
    ::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(0, ::access("/usr/bin/openssl", X_OK)) << "Debian's openssl is the interop peer (tools/setup.sh installs it)";
    TlsInteropFiles files;
    Anchors anchors({&P().root});
    const size_t kBytes = 1 << 20;
    for (const TlsInteropSuite& suite : kTlsInteropSuites)
    {
        int port = 0;
        ::close(TlsListenOnLoopback(port));   // a free port for the peer
        const std::string out = files.folder / "server.out", err = files.folder / "server.err";
        TlsPeerProcess peer({"openssl", "s_server", "-quiet", "-naccept", "1", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", files.leaf,
                             "-cert_chain", files.chain, "-key", files.key, "-tls1_2", "-cipher", suite.opensslName},
                            out, err);
        ASSERT_TRUE(peer.Started());
        const std::vector<uint8_t> down = TlsInteropBytes(kBytes, suite.id), up = TlsInteropBytes(kBytes, suite.id + 1);
        int fd = TlsConnectWithRetries(port, 15);
        ASSERT_GE(fd, 0) << TemporaryFolder::ReadFile(err);
        TlsBoundSocket(fd);
        TlsErrorState s = TlsErrorStateCreate();
        TlsContext* client = TlsContextCreateClient({2, 2}, TlsCallbacks{&TlsSocketRead, &TlsSocketWrite, &fd}, "localhost", 9, &s);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(uint32_t(kTlsVerifyOk), TlsBlockingHandshake(client, s)) << suite.opensslName << " " << std::hex << s.code << " "
                                                                         << int64_t(s.reserved) << "\n" << TemporaryFolder::ReadFile(err);
        // The server sends its input once connected: fed only after the handshake.
        peer.Feed(down);
        EXPECT_EQ(suite.id, TlsContextGetCipherSuite(client, &s));
        EXPECT_EQ(uint32_t(kTlsProtocolTls12), TlsContextGetProtocol(client, &s));
        EXPECT_TRUE(TlsReadExactly(client, kBytes, s) == down) << suite.opensslName << " " << std::hex << s.code << " " << int64_t(s.reserved)
                                                                 << "\n" << TemporaryFolder::ReadFile(err);
        TlsWriteAll(client, up, s);
        EXPECT_EQ(0u, s.code) << suite.opensslName;
        for (int i = 0; i < 1000 && TlsFileSize(out) < kBytes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        TlsContextNotifyClose(client, &s);
        TlsContextFree(client);
        ::close(fd);
        peer.CloseInput();
        EXPECT_TRUE(peer.Wait(kPeerSeconds));
        const std::string received = TemporaryFolder::ReadFile(out);
        EXPECT_TRUE(std::vector<uint8_t>(received.begin(), received.end()) == up) << suite.opensslName << ": " << received.size() << " bytes";
    }
}

TEST(TlsOpensslInterop, OurServerWithOpensslClient)
{
    ::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(0, ::access("/usr/bin/openssl", X_OK));
    TlsInteropFiles files;
    const Pki& pki = P();
    List chain(pki.leaf.certificatePem + pki.intermediate.certificatePem);
    Key key(KeyOf(pki.leaf));
    const size_t kBytes = 1 << 20;
    for (const TlsInteropSuite& suite : kTlsInteropSuites)
    {
        int port = 0;
        const int listener = TlsListenOnLoopback(port);
        const std::string out = files.folder / "client.out", err = files.folder / "client.err";
        TlsPeerProcess peer({"openssl", "s_client", "-quiet", "-connect", "127.0.0.1:" + std::to_string(port), "-servername", "localhost",
                             "-CAfile", files.root, "-verify_return_error", "-verify_hostname", "localhost", "-tls1_2", "-cipher", suite.opensslName},
                            out, err);
        ASSERT_TRUE(peer.Started());
        const std::vector<uint8_t> up = TlsInteropBytes(kBytes, suite.id + 7), down = TlsInteropBytes(kBytes, suite.id + 9);
        peer.Feed(up);
        pollfd p{listener, POLLIN, 0};
        ASSERT_EQ(1, ::poll(&p, 1, 15000)) << TemporaryFolder::ReadFile(err);
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        ASSERT_GE(fd, 0);
        TlsBoundSocket(fd);
        TlsErrorState s = TlsErrorStateCreate();
        TlsContext* server = TlsContextCreateServer({2, 2}, TlsCallbacks{&TlsSocketRead, &TlsSocketWrite, &fd}, chain.ref(), key.ref(), &s);
        ASSERT_NE(server, nullptr);
        const uint32_t only[] = {suite.id};
        TlsContextSetSupportedCipherSuites(server, only, 1, &s);
        EXPECT_EQ(uint32_t(kTlsVerifyNotDone), TlsBlockingHandshake(server, s)) << suite.opensslName << " " << std::hex << s.code << "\n"
                                                                              << TemporaryFolder::ReadFile(err);
        EXPECT_EQ(suite.id, TlsContextGetCipherSuite(server, &s));
        EXPECT_EQ(uint32_t(kTlsProtocolTls12), TlsContextGetProtocol(server, &s));
        EXPECT_TRUE(TlsReadExactly(server, kBytes, s) == up) << suite.opensslName;
        TlsWriteAll(server, down, s);
        EXPECT_EQ(0u, s.code) << suite.opensslName;
        for (int i = 0; i < 1000 && TlsFileSize(out) < kBytes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        TlsContextNotifyClose(server, &s);
        TlsContextFree(server);
        ::close(fd);
        peer.CloseInput();
        EXPECT_TRUE(peer.Wait(kPeerSeconds));
        const std::string received = TemporaryFolder::ReadFile(out);
        EXPECT_TRUE(std::vector<uint8_t>(received.begin(), received.end()) == down) << suite.opensslName << ": " << received.size() << " bytes";
    }
}
