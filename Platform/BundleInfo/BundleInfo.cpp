/*
 * Reads XML property lists from a bundle directory or a provisioning profile into a tree of
 * values, and answers small platform questions about language choice, network reachability and
 * loaded modules. Property-list data flows from a bounded file read through libxml2 into a
 * recursive walk that copies text out of the XML tree, so results outlive the parsed document.
 * Failures come back as a return value plus a readable problem string. The bundle and device
 * profile are process-wide objects created on first use, and a bundle has to be loaded before its
 * lookups find anything. Reachability is a separate shared pair guarded by a mutex.
 */
#include "Platform/BundleInfo/BundleInfo.h"

#include <cctype>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zplatform
{
    namespace
    {
        // Bounds the recursion of ParseValue. The top value counts as depth 1, so 64 nested levels
        // parse and a 65th is refused.
        const int kMaximumDepth = 64;
        // Inclusive limit: a file of exactly 16777216 bytes is still read.
        const uint64_t kMaximumFileBytes = 16ull * 1024 * 1024;

        // Reads a whole regular file into memory. The missing flag lets a caller tell an absent
        // file from other failures, and out is left untouched when false is returned.
        bool ReadFile(const std::string& path, std::string& out, std::string& problem, bool& missing)
        {
            missing = false;
            // O_NONBLOCK keeps open from waiting for a writer if the path names a FIFO; the type
            // check below then turns it away. O_CLOEXEC keeps the descriptor out of programs
            // started by exec.
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
            {
                // Only ENOENT counts as missing, which includes an absent parent directory. A
                // permission error leaves the flag false.
                missing = errno == ENOENT;
                problem = path + (missing ? " does not exist" : std::string(" cannot be opened: ") + std::strerror(errno));
                return false;
            }
            struct stat info;
            // The order matters: info is filled in only if fstat succeeded. The check uses the
            // open descriptor, so it describes the same file that is read below.
            if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (uint64_t)info.st_size > kMaximumFileBytes)
            {
                close(fd);
                problem = path + " is not a regular file of at most 16 MiB";
                return false;
            }
            out.resize((size_t)info.st_size);
            size_t done = 0;
            // read may deliver fewer bytes than asked for, so the loop continues at offset done
            // until the size seen by fstat is reached. Bytes appended to the file after that are
            // not picked up.
            while (done < out.size())
            {
                ssize_t n = read(fd, &out[done], out.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += (size_t)n;
            }
            close(fd);
            // Cuts off the unused tail if the file shrank after its size was taken.
            out.resize(done);
            return true;
        }

        // xmlNodeGetContent returns an allocated copy that the caller must release with xmlFree,
        // hence the copy into a std::string first.
        std::string NodeText(xmlNode* node)
        {
            xmlChar* content = xmlNodeGetContent(node);
            std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
            return text;
        }

        bool IsElement(xmlNode* node, const char* name)
        {
            return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
        }

        // Returns the node itself if it is already an element, otherwise the next sibling that is
        // one, or null. This skips the whitespace text and comments between elements; to advance,
        // callers pass node->next.
        xmlNode* NextElement(xmlNode* node)
        {
            while (node != nullptr && node->type != XML_ELEMENT_NODE)
                node = node->next;
            return node;
        }

        // Converts one element and, by recursion, its children. Containers append to out, so it
        // must arrive freshly constructed. On failure out may be partly filled; ParsePropertyList
        // clears it.
        bool ParseValue(xmlNode* node, PlistValue& out, int depth, std::string& problem)
        {
            if (depth > kMaximumDepth)
            {
                problem = "the property list is nested too deeply";
                return false;
            }
            if (IsElement(node, "string"))
            {
                out.type = PlistValue::kString;
                out.text = NodeText(node);
            }
            else if (IsElement(node, "integer"))
            {
                out.type = PlistValue::kInteger;
                const std::string text = NodeText(node);
                char* end = nullptr;
                // strtoll reports overflow only through errno and does not reset it on success, so
                // an old value must be cleared first.
                errno = 0;
                out.integer = std::strtoll(text.c_str(), &end, 10);
                // An empty string needs its own test because end would already point at the
                // terminator. Requiring end to reach the terminator rejects trailing characters:
                // "42" passes, "42x" and "42 " do not.
                if (text.empty() || errno != 0 || *end != '\0')
                {
                    problem = "an <integer> holds \"" + text.substr(0, 64) + "\"";
                    return false;
                }
            }
            else if (IsElement(node, "real"))
            {
                out.type = PlistValue::kReal;
                const std::string text = NodeText(node);
                char* end = nullptr;
                out.real = std::strtod(text.c_str(), &end);
                if (text.empty() || *end != '\0')
                {
                    problem = "a <real> holds \"" + text.substr(0, 64) + "\"";
                    return false;
                }
            }
            else if (IsElement(node, "true") || IsElement(node, "false"))
            {
                out.type = PlistValue::kBool;
                out.boolean = IsElement(node, "true");
            }
            else if (IsElement(node, "date") || IsElement(node, "data"))
            {
                out.type = IsElement(node, "date") ? PlistValue::kDate : PlistValue::kData;
                out.text = NodeText(node);
            }
            else if (IsElement(node, "array"))
            {
                out.type = PlistValue::kArray;
                for (xmlNode* child = NextElement(node->children); child != nullptr; child = NextElement(child->next))
                {
                    // The child is parsed in place inside the vector. The reference from back()
                    // stays valid because the recursion grows only the child's own containers, not
                    // this one.
                    out.items.emplace_back();
                    if (!ParseValue(child, out.items.back(), depth + 1, problem))
                        return false;
                }
            }
            else if (IsElement(node, "dict"))
            {
                out.type = PlistValue::kDict;
                for (xmlNode* child = NextElement(node->children); child != nullptr; child = NextElement(child->next))
                {
                    if (!IsElement(child, "key"))
                    {
                        problem = "a <dict> holds a value without a <key>";
                        return false;
                    }
                    // Keys and values are alternating siblings, so the value is the next element
                    // after the key. For <key>A</key><true/> the pair is stored as "A" with a
                    // boolean.
                    xmlNode* value = NextElement(child->next);
                    if (value == nullptr)
                    {
                        problem = "a <key> has no value";
                        return false;
                    }
                    // Entries keep document order and duplicate keys are not merged; Find returns
                    // the first.
                    out.entries.push_back(PlistEntry{NodeText(child), PlistValue()});
                    if (!ParseValue(value, out.entries.back().value, depth + 1, problem))
                        return false;
                    // Steps onto the value so that the loop's advance lands on the following key
                    // rather than reading the value as a key.
                    child = value;
                }
            }
            else
            {
                problem = std::string("unknown property-list element <") + reinterpret_cast<const char*>(node->name) + ">";
                return false;
            }
            return true;
        }

        // Guards the two reachability variables below, which must be read and written as a pair.
        std::mutex gMutex;
        bool gReachabilityReadable = true;
        uint32_t gReachabilityFlags = kReachabilityReachable;
    }

    // Linear search that gives null for a non-dictionary as well as for an absent key. The pointer
    // refers into this value's own entries and is invalid once they change.
    const PlistValue* PlistValue::Find(const char* key) const
    {
        if (type != kDict)
            return nullptr;
        for (const PlistEntry& entry : entries)
            if (entry.key == key)
                return &entry.value;
        return nullptr;
    }

    bool ParsePropertyList(const char* bytes, size_t size, PlistValue& out, std::string& problem)
    {
        out = PlistValue();
        // xmlReadMemory takes the length as an int, so a larger size must be refused before the
        // cast.
        if (size > INT_MAX)
        {
            problem = "the property list is too large";
            return false;
        }
        // No network access, no entity substitution, no error printing.
        xmlDoc* document = xmlReadMemory(bytes, (int)size, "plist.xml", nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (document == nullptr)
        {
            const xmlError* error = xmlGetLastError();
            problem = "the property list is not well-formed XML";
            if (error != nullptr && error->message != nullptr)
            {
                std::string message = error->message;
                // libxml2 messages usually end in a newline, which would break up the
                // parenthesised text.
                while (!message.empty() && message.back() == '\n')
                    message.pop_back();
                problem += " (line " + std::to_string(error->line) + ": " + message + ")";
            }
            return false;
        }
        bool ok = false;
        xmlNode* root = xmlDocGetRootElement(document);
        if (root == nullptr || !IsElement(root, "plist"))
            problem = "the document is not a property list";
        else
        {
            // Only the first element inside <plist> is used; further siblings are ignored.
            xmlNode* value = NextElement(root->children);
            if (value == nullptr)
                problem = "the property list holds no value";
            else
                ok = ParseValue(value, out, 1, problem);
        }
        // Must come after ParseValue, which walks nodes owned by the document. The root is not
        // freed separately.
        xmlFreeDoc(document);
        if (!ok)
            out = PlistValue();
        return ok;
    }

    // Clears the earlier contents first, so a failed load leaves no entries from a previous
    // bundle, though the new path is kept. The parsed tree is moved in only once it is known to be
    // a dictionary.
    bool BundleInfo::Load(const std::string& bundlePath, std::string& problem)
    {
        m_BundlePath = bundlePath;
        m_Info = PlistValue();
        std::string bytes;
        bool missing = false;
        if (!ReadFile(bundlePath + "/Info.plist", bytes, problem, missing))
            return false;
        PlistValue info;
        if (!ParsePropertyList(bytes.data(), bytes.size(), info, problem))
            return false;
        if (info.type != PlistValue::kDict)
        {
            problem = "the Info property list is not a dictionary";
            return false;
        }
        m_Info = std::move(info);
        return true;
    }

    // An absent key, a value of another type and an empty string all give an empty result. An
    // <integer> is not converted to text.
    std::string BundleInfo::GetString(const char* key) const
    {
        const PlistValue* value = m_Info.Find(key);
        return value != nullptr && value->type == PlistValue::kString ? value->text : std::string();
    }

    // The object is constructed on the first call and shared by every caller; it holds no entries
    // until Load succeeds.
    BundleInfo& MainBundle()
    {
        static BundleInfo bundle;
        return bundle;
    }

    // Cuts the XML property list out of the surrounding bytes and parses that part alone. An
    // absent file gives kNoFile, while other read failures share kMalformed with parse errors.
    ProvisioningResult ReadProvisioningProfile(const std::string& path, PlistValue& out, std::string& problem)
    {
        std::string bytes;
        bool missing = false;
        if (!ReadFile(path, bytes, problem, missing))
            return missing ? ProvisioningResult::kNoFile : ProvisioningResult::kMalformed;
        // ISO Latin 1: every byte is one character; the XML part is ASCII.
        const size_t begin = bytes.find("<plist");
        // Searching from begin ignores a closing tag that precedes the opening one. The npos guard
        // covers the case where no opening tag was found.
        const size_t end = begin == std::string::npos ? std::string::npos : bytes.find("</plist>", begin);
        if (begin == std::string::npos || end == std::string::npos)
        {
            problem = path + " holds no property list";
            return ProvisioningResult::kNoPropertyList;
        }
        // The substring stops before the closing tag, so it is added back. In
        // "xx<plist>A</plist>yy", begin is 2 and end is 10, which gives "<plist>A" plus
        // "</plist>".
        std::string text = bytes.substr(begin, end - begin) + "</plist>";
        if (!ParsePropertyList(text.data(), text.size(), out, problem))
            return ProvisioningResult::kMalformed;
        return ProvisioningResult::kRead;
    }

    DeviceProfile& GetDeviceProfile()
    {
        static DeviceProfile profile;
        return profile;
    }

    // Splits a comma-separated list into trimmed tags, keeping their order and any duplicates.
    // "en-US, ,de" yields "en-US" and "de". A bad tag fails the whole call, and out may then still
    // hold the tags before it.
    bool ParseLanguageList(const std::string& text, std::vector<std::string>& out, size_t& dropped, std::string& problem)
    {
        out.clear();
        dropped = 0;
        size_t start = 0;
        // The comparison includes text.size() so that an empty last field is visited once; start
        // then becomes size + 1 and the loop ends.
        while (start <= text.size())
        {
            size_t end = text.find(',', start);
            if (end == std::string::npos)
                end = text.size();
            size_t first = start, last = end;
            while (first < last && text[first] == ' ')
                ++first;
            while (last > first && text[last - 1] == ' ')
                --last;
            const std::string tag = text.substr(first, last - first);
            start = end + 1;
            if (tag.empty())
                continue;
            if (tag.size() > kMaxLanguageTagLength)
            {
                problem = "the language tag '" + tag.substr(0, kMaxLanguageTagLength) + "...' is longer than " +
                          std::to_string(kMaxLanguageTagLength) + " characters";
                return false;
            }
            for (char c : tag)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
                {
                    problem = "the language tag '" + tag + "' may hold only letters, digits, '-' and '_'";
                    return false;
                }
            // Tags beyond the limit are counted rather than treated as an error, but they have
            // already passed the same length and character checks.
            if (out.size() == kMaxPreferredLanguages)
                ++dropped;
            else
                out.push_back(tag);
        }
        if (out.empty())
        {
            problem = "no language is given";
            return false;
        }
        return true;
    }

    // Keeps the part before the first '-' or '_', then maps two special cases: "pt-BR" gives "pt",
    // "zh-Hans-CN" gives "zhs", "zh-Hant-TW" gives "zh" and "nb-NO" gives "no". Matching is
    // case-sensitive.
    std::string ReduceLanguageTag(const std::string& tag)
    {
        std::string code = tag.substr(0, tag.find('-'));
        code = code.substr(0, code.find('_'));
        if (code == "zh" && tag.find("Hant") == std::string::npos)
            return "zhs";
        if (code == "nb")
            return "no";
        return code;
    }

    // The order of preferred decides, not that of offered. Candidates are compared exactly with
    // the reduced code, so offered must use forms such as "zhs" and "no". With {"fr-CA", "nb-NO"}
    // against {"en", "no"} the result is "no". The fallback is returned unchecked.
    std::string PreferredLanguageAmong(const std::vector<std::string>& preferred, const std::vector<std::string>& offered,
                                       const std::string& fallback)
    {
        for (const std::string& tag : preferred)
        {
            const std::string code = ReduceLanguageTag(tag);
            for (const std::string& candidate : offered)
                if (candidate == code)
                    return candidate;
        }
        return fallback;
    }

    void SetReachabilityFlags(bool readable, uint32_t flags)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gReachabilityReadable = readable;
        gReachabilityFlags = flags;
    }

    // Copies both values under one lock so they come from the same SetReachabilityFlags call. The
    // flags are written even when the result is false.
    bool GetReachabilityFlags(uint32_t& flags)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        flags = gReachabilityFlags;
        return gReachabilityReadable;
    }

    std::string GetExecutablePath()
    {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (length <= 0)
            return std::string();
        // readlink does not add a terminator, so the string is built from the returned length.
        return std::string(buffer, (size_t)length);
    }

    std::vector<std::string> GetLoadedImages()
    {
        std::vector<std::string> images;
        // The callback has no captures so that it converts to a plain function pointer; the vector
        // travels through the data argument instead. Returning 0 continues the walk, while any
        // other value would stop it.
        dl_iterate_phdr(
            [](struct dl_phdr_info* info, size_t, void* data) {
                // The executable itself comes first with an empty name.
                if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                    static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
                return 0;
            },
            &images);
        const std::string executable = GetExecutablePath();
        std::vector<std::string> result;
        // Also drops the executable if it is listed under its resolved path. If that path could
        // not be read it is empty, and nothing is removed because unnamed entries were skipped
        // earlier.
        for (const std::string& image : images)
            if (image != executable)
                result.push_back(image);
        return result;
    }
}
