#include "Platform/UserDefaults/UserDefaults.h"

#include "Platform/Files/ReplaceFile.h"

#include <rapidjson/document.h>
#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zplatform
{
    namespace
    {
        const char* const kFormatKey = "ZolvaUserDefaults";
        const int kFormatVersion = 1;
        const char* const kIntegerCodes = "cCiIsSlLqQ";

        UserDefaults::WriteInterruption gInterruption = nullptr;
        size_t gInterruptAt = 0;

        bool IsValidUTF8(const std::string& text)
        {
            rapidjson::StringStream stream(text.c_str());
            rapidjson::StringBuffer sink;
            while (stream.Tell() < text.size())
            {
                if (!rapidjson::UTF8<>::Validate(stream, sink))
                    return false;
            }
            return true;
        }

        bool ReadWholeFile(const std::string& path, std::string& out, bool& found, std::string& problem)
        {
            found = false;
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
            {
                if (errno != ENOENT)
                    problem = std::string("cannot be opened: ") + std::strerror(errno);
                return errno == ENOENT;
            }
            found = true;
            struct stat info;
            if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            {
                close(fd);
                problem = "is not a regular file";
                return false;
            }
            if ((uint64_t)info.st_size > UserDefaults::kMaximumFileBytes)
            {
                close(fd);
                problem = "is larger than the store accepts";
                return false;
            }
            out.resize((size_t)info.st_size);
            size_t done = 0;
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
            out.resize(done);
            return true;
        }

        bool ParseStore(const std::string& bytes, std::map<std::string, UserDefaultsValue>& values, std::string& problem)
        {
            rapidjson::Document document;
            document.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag>(bytes.c_str(), bytes.size());
            if (document.HasParseError())
            {
                problem = std::string("is not readable (") + rapidjson::GetParseError_En(document.GetParseError()) + ")";
                return false;
            }
            if (!document.IsObject() || !document.HasMember(kFormatKey) || !document[kFormatKey].IsInt() ||
                document[kFormatKey].GetInt() != kFormatVersion || !document.HasMember("values") || !document["values"].IsArray())
            {
                problem = "is not in the store's format";
                return false;
            }
            for (const rapidjson::Value& entry : document["values"].GetArray())
            {
                if (!entry.IsArray() || entry.Size() != 3 || !entry[0].IsString() || !entry[1].IsString() ||
                    entry[1].GetStringLength() != 1)
                {
                    problem = "holds an entry that is not in the store's format";
                    return false;
                }
                std::string key(entry[0].GetString(), entry[0].GetStringLength());
                if (UserDefaults::CheckKey(key) != nullptr)
                {
                    problem = "holds a key the store does not accept";
                    return false;
                }
                UserDefaultsValue value;
                value.typeCode = entry[1].GetString()[0];
                const rapidjson::Value& data = entry[2];
                bool ok = false;
                if (std::strchr(kIntegerCodes, value.typeCode) != nullptr && value.typeCode != '\0')
                {
                    value.kind = UserDefaultsValue::kInteger;
                    ok = data.IsInt64();
                    if (ok)
                        value.integer = data.GetInt64();
                }
                else if (value.typeCode == 'f' || value.typeCode == 'd')
                {
                    value.kind = value.typeCode == 'f' ? UserDefaultsValue::kFloat : UserDefaultsValue::kDouble;
                    ok = data.IsNumber();
                    if (ok)
                        value.number = data.GetDouble();
                }
                else if (value.typeCode == '@')
                {
                    value.kind = UserDefaultsValue::kString;
                    ok = data.IsString() && data.GetStringLength() <= UserDefaults::kMaximumStringBytes;
                    if (ok)
                        value.text.assign(data.GetString(), data.GetStringLength());
                }
                if (!ok)
                {
                    problem = "holds a value that is not in the store's format";
                    return false;
                }
                values[key] = std::move(value);
            }
            return true;
        }

        std::string Serialize(const std::map<std::string, UserDefaultsValue>& values)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            writer.StartObject();
            writer.Key(kFormatKey);
            writer.Int(kFormatVersion);
            writer.Key("values");
            writer.StartArray();
            for (const auto& [key, value] : values)
            {
                writer.StartArray();
                writer.String(key.c_str(), (rapidjson::SizeType)key.size());
                const char code[2] = {value.kind == UserDefaultsValue::kString ? '@' : value.typeCode, 0};
                writer.String(code, 1);
                switch (value.kind)
                {
                case UserDefaultsValue::kInteger: writer.Int64(value.integer); break;
                case UserDefaultsValue::kFloat:
                case UserDefaultsValue::kDouble: writer.Double(value.number); break;
                case UserDefaultsValue::kString: writer.String(value.text.c_str(), (rapidjson::SizeType)value.text.size()); break;
                }
                writer.EndArray();
            }
            writer.EndArray();
            writer.EndObject();
            return std::string(buffer.GetString(), buffer.GetSize());
        }

        // A temporary file of a unique name beside the store, never through a link planted there,
        // synced, renamed over the store, then the folder synced.
        bool WriteAtomically(const std::string& path, const std::string& bytes, std::string& problem)
        {
            return ReplaceFile(path, [&](int fd, std::string& why) {
                size_t written = 0;
                if (gInterruption != nullptr && gInterruptAt < bytes.size())
                {
                    if (WriteAllToFile(fd, bytes.data(), gInterruptAt))
                        written = gInterruptAt;
                    fsync(fd);
                    gInterruption(written);
                }
                if (WriteAllToFile(fd, bytes.data() + written, bytes.size() - written))
                    return true;
                why = "cannot write the new contents of " + path + ": " + std::strerror(errno);
                return false;
            }, kReplaceFileSync, 0600, problem);
        }
    }

    void UserDefaults::SetWriteInterruptionForTests(WriteInterruption hook, size_t bytes)
    {
        gInterruption = hook;
        gInterruptAt = bytes;
    }

    UserDefaults::OpenReport UserDefaults::Open(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        OpenReport report;
        m_Path = path;
        m_Values.clear();
        m_Dirty = false;

        std::string bytes;
        bool found = false;
        std::string problem;
        const bool read = ReadWholeFile(path, bytes, found, problem);
        report.fileFound = found;
        if (read && !found)
            return report;
        std::map<std::string, UserDefaultsValue> values;
        if (read && ParseStore(bytes, values, problem))
        {
            m_Values = std::move(values);
            return report;
        }
        report.damaged = true;
        report.problem = problem;
        if (found)
        {
            // Keep the damaged file for inspection; the store starts empty.
            std::string aside = path + ".damaged";
            for (int i = 1; access(aside.c_str(), F_OK) == 0 && i < 1000; ++i)
                aside = path + ".damaged." + std::to_string(i);
            if (rename(path.c_str(), aside.c_str()) == 0)
                report.movedAsidePath = aside;
        }
        return report;
    }

    const char* UserDefaults::CheckKey(const std::string& key)
    {
        if (key.empty())
            return "the key is empty";
        if (key.size() > kMaximumKeyBytes)
            return "the key is longer than 1024 bytes";
        if (!IsValidUTF8(key))
            return "the key is not UTF-8 text";
        return nullptr;
    }

    const char* UserDefaults::CheckString(const std::string& value)
    {
        if (value.size() > kMaximumStringBytes)
            return "the value is longer than 1 MiB";
        if (!IsValidUTF8(value))
            return "the value is not UTF-8 text";
        return nullptr;
    }

    bool UserDefaults::Store(const std::string& key, UserDefaultsValue value)
    {
        if (CheckKey(key) != nullptr)
            return false;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Values[key] = std::move(value);
        m_Dirty = true;
        return true;
    }

    bool UserDefaults::SetInteger(const std::string& key, int64_t value, char typeCode)
    {
        if (typeCode == '\0' || std::strchr(kIntegerCodes, typeCode) == nullptr)
            return false;
        UserDefaultsValue stored;
        stored.kind = UserDefaultsValue::kInteger;
        stored.typeCode = typeCode;
        stored.integer = value;
        return Store(key, std::move(stored));
    }

    bool UserDefaults::SetFloat(const std::string& key, float value)
    {
        UserDefaultsValue stored;
        stored.kind = UserDefaultsValue::kFloat;
        stored.typeCode = 'f';
        stored.number = value;
        return Store(key, std::move(stored));
    }

    bool UserDefaults::SetDouble(const std::string& key, double value)
    {
        UserDefaultsValue stored;
        stored.kind = UserDefaultsValue::kDouble;
        stored.typeCode = 'd';
        stored.number = value;
        return Store(key, std::move(stored));
    }

    bool UserDefaults::SetString(const std::string& key, const std::string& value)
    {
        if (CheckString(value) != nullptr)
            return false;
        UserDefaultsValue stored;
        stored.kind = UserDefaultsValue::kString;
        stored.typeCode = '@';
        stored.text = value;
        return Store(key, std::move(stored));
    }

    bool UserDefaults::Get(const std::string& key, UserDefaultsValue& out) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Values.find(key);
        if (found == m_Values.end())
            return false;
        out = found->second;
        return true;
    }

    bool UserDefaults::Has(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Values.count(key) != 0;
    }

    void UserDefaults::Remove(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Values.erase(key) != 0)
            m_Dirty = true;
    }

    void UserDefaults::Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Dirty = m_Dirty || !m_Values.empty();
        m_Values.clear();
    }

    size_t UserDefaults::GetCount() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Values.size();
    }

    bool UserDefaults::IsDirty() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Dirty;
    }

    bool UserDefaults::Synchronize(std::string* problem)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Dirty)
            return true;
        if (m_Path.empty())
        {
            if (problem)
                *problem = "the store has no file";
            return false;
        }
        std::string reason;
        if (!WriteAtomically(m_Path, Serialize(m_Values), reason))
        {
            if (problem)
                *problem = reason;
            return false;
        }
        m_Dirty = false;
        return true;
    }

    UserDefaults& StandardUserDefaults()
    {
        static UserDefaults store;
        return store;
    }
}
