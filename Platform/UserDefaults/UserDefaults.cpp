/*
 * Keeps typed values in a map in memory and carries them to and from one JSON file of the form
 * {"ZolvaUserDefaults":1,"values":[[key,code,value],...]}. Open reads the whole file and streams
 * it through a handler that collects the good entries; when something could not be read, it puts
 * the original aside, and a recognised file is then written again from what was kept. Setters
 * check their input and change just the map and a dirty flag, and Synchronize writes the file when
 * that flag is set. Values from a file pass the same key and string checks as values from a
 * caller. The member functions that touch the path, the map or the flag hold one mutex, which is
 * not recursive, so they must not call one another while holding it.
 */
#include "Platform/UserDefaults/UserDefaults.h"

#include "Platform/Files/ReplaceFile.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace zplatform
{
    namespace
    {
        const char* const kFormatKey = "ZolvaUserDefaults";
        // The reader accepts exactly this number. Raising it makes Open move aside the files
        // already written with 1, unless the reader learns to accept both.
        const int kFormatVersion = 1;
        // strchr also finds the terminating zero of this text, so code that looks up a type code
        // here has to rule out '\0' first.
        const char* const kIntegerCodes = "cCiIsSlLqQ";

        // Process-wide: once set, the hook applies to the saves of any store, including the one
        // Open makes after damage. Null means no interruption.
        UserDefaults::WriteInterruption gInterruption = nullptr;
        size_t gInterruptAt = 0;

        // Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF, and a
        // sequence cut off by the end of the text is refused without reading past it.
        bool IsValidUTF8(const std::string& text)
        {
            // Read as unsigned bytes, because plain char may be signed and bytes from 0x80 up
            // would then compare as negative.
            const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
            const unsigned char* const end = p + text.size();
            while (p < end)
            {
                const unsigned lead = *p++;
                if (lead < 0x80)
                    continue;
                size_t tail;
                uint32_t codePoint;
                // C0 and C1 could only begin overlong forms, and leads above F4 only code points
                // past U+10FFFF. For E2 82 AC the lead gives 2, the next byte makes it 0x82 and
                // the last 0x20AC.
                if (lead >= 0xC2 && lead <= 0xDF)
                    tail = 1, codePoint = lead & 0x1F;
                else if (lead >= 0xE0 && lead <= 0xEF)
                    tail = 2, codePoint = lead & 0x0F;
                else if (lead >= 0xF0 && lead <= 0xF4)
                    tail = 3, codePoint = lead & 0x07;
                else
                    return false;
                // Has to come before the loop, which reads tail bytes from p without looking at
                // end again.
                if ((size_t)(end - p) < tail)
                    return false;
                for (size_t i = 0; i < tail; ++i)
                {
                    if ((p[i] & 0xC0) != 0x80)
                        return false;
                    codePoint = codePoint << 6 | (p[i] & 0x3F);
                }
                p += tail;
                // Two-byte forms need no such check: their leads start at C2, so the smallest
                // result is 0x80. With three bytes, E0 80 80 would give 0, which is overlong, and
                // ED A0 80 gives the surrogate 0xD800.
                if (tail == 2 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)))
                    return false;
                if (tail == 3 && (codePoint < 0x10000 || codePoint > 0x10FFFF))
                    return false;
            }
            return true;
        }

        // The counterpart of NonFiniteText; the two must keep the same spellings or saved values
        // stop being readable. Other text, different case included, is refused and out is left as
        // it was.
        bool ParseNonFinite(const std::string& text, double& out)
        {
            if (text == "NaN")
                out = std::numeric_limits<double>::quiet_NaN();
            else if (text == "Infinity")
                out = std::numeric_limits<double>::infinity();
            else if (text == "-Infinity")
                out = -std::numeric_limits<double>::infinity();
            else
                return false;
            return true;
        }

        // Three results are possible. True with found false means there is no file, true with
        // found true means out holds the contents, and false means that something is there which
        // cannot be used, with problem saying why.
        bool ReadWholeFile(const std::string& path, std::string& out, bool& found, std::string& problem)
        {
            found = false;
            // Never through a link: the folder above is refused when it is one, and so is the file.
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
            {
                // errno is saved first, because building the message may change it.
                const int error = errno;
                if (error == ENOENT)
                    return true;
                found = true;
                // ELOOP is the error O_NOFOLLOW gives when the last part of the path is a link.
                problem = error == ELOOP ? std::string("is a symbolic link (not followed)")
                                         : std::string("cannot be opened: ") + std::strerror(error);
                return false;
            }
            found = true;
            struct stat info;
            // Asks about the open descriptor and not the path, so the file that is checked is the
            // file that is read. A pipe gets this far without waiting for a writer thanks to
            // O_NONBLOCK and is refused here.
            if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            {
                close(fd);
                problem = "is not a regular file";
                return false;
            }
            // Checked before the buffer is sized, so an oversized file costs no memory.
            if ((uint64_t)info.st_size > UserDefaults::kMaximumFileBytes)
            {
                close(fd);
                problem = "is larger than the store accepts";
                return false;
            }
            out.resize((size_t)info.st_size);
            size_t done = 0;
            // read may deliver less than was asked for, so the loop goes on from where it stopped,
            // and a call interrupted by a signal is repeated.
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
            // If the file turned out shorter than its stated size, the unread zero bytes at the
            // end must not reach the parser.
            out.resize(done);
            return true;
        }

        // Numbers in the file have a '.' whatever the process's locale.
        locale_t NumberLocale()
        {
            // Made once at first use and kept for the life of the process. With the process's own
            // locale, strtod could expect a comma and stop at the point in 0.5.
            static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
            return c;
        }

        // A key as it may be shown in a message: at most 64 bytes, control and non-ASCII bytes as '?'.
        std::string ShownKey(const std::string& key)
        {
            std::string shown = key.substr(0, 64);
            // The quote is replaced too, so the quotes put around the key stay the only ones in
            // the result.
            for (char& c : shown)
                if ((unsigned char)c < 0x20 || (unsigned char)c >= 0x7f || c == '"')
                    c = '?';
            // The length test looks at the full key: a 70-byte key shows its first 64 bytes
            // followed by three dots.
            return "\"" + shown + (key.size() > 64 ? "...\"" : "\"");
        }

        // Reads the file as a stream of events, one entry at a time, so that one unreadable or
        // mistyped entry costs only itself and a cut-off file keeps the entries before the cut.
        // The reader runs iteratively (its state is on the heap, not the thread's stack).
        class StoreReader
        {
        public:
            // The results are public so that ParseStore can move them out once parsing has ended.
            std::map<std::string, UserDefaultsValue> values;
            std::vector<std::string> dropped;
            bool isObject = false;
            bool formatKeySeen = false;
            int64_t formatVersion = 0;

            // Returning false from an event stops the parser. Values that cannot be used are
            // therefore recorded as kOther and answered with true; a refusal comes from Open
            // alone, at the nesting limit.
            bool Null() { return Scalar(Element::kOther); }
            bool Bool(bool) { return Scalar(Element::kOther); }
            bool Int(int v) { return Integer(v); }
            bool Uint(unsigned v) { return Integer((int64_t)v); }
            bool Int64(int64_t v) { return Integer(v); }
            bool Uint64(uint64_t v)
            {
                if (v > (uint64_t)INT64_MAX)
                    return Scalar(Element::kOther);
                return Integer((int64_t)v);
            }
            bool Double(double v)
            {
                Element element;
                element.kind = Element::kNumber;
                element.number = v;
                return Add(std::move(element));
            }
            // Numbers arrive as their text (the parser's own conversion is not exact in every
            // case): integers that fit 64 bits, else a correctly rounded double; a number beyond
            // the double range is unreadable.
            bool RawNumber(const char* text, rapidjson::SizeType length, bool)
            {
                const char* const end = text + length;
                Element element;
                int64_t integer = 0;
                const std::from_chars_result asInteger = std::from_chars(text, end, integer);
                // The whole text must be consumed: for 1.5 the conversion stops at the point with
                // 1, so the number goes on to the double conversion below.
                if (asInteger.ec == std::errc() && asInteger.ptr == end)
                    return Integer(integer);
                // strtod_l needs a terminated string, and the parser hands over a pointer and a
                // length.
                const std::string copy(text, length);
                char* stop = nullptr;
                const double number = strtod_l(copy.c_str(), &stop, NumberLocale());
                // Too large a number comes back infinite and is refused. One too small comes back
                // as zero or a subnormal and is kept, as the nearest value a double has.
                if (stop == copy.c_str() + copy.size() && !std::isinf(number))
                    return Double(number);
                return Scalar(Element::kOther);
            }
            bool String(const char* text, rapidjson::SizeType length, bool)
            {
                Element element;
                element.kind = Element::kString;
                element.text.assign(text, length);
                return Add(std::move(element));
            }
            bool Key(const char* text, rapidjson::SizeType length, bool)
            {
                // Keys inside deeper objects are passed over; otherwise a nested "values" could be
                // taken for the top one.
                if (m_Depth == 1)
                    m_TopKey.assign(text, length);
                return true;
            }
            bool StartObject() { return Open(false); }
            bool EndObject(rapidjson::SizeType) { return Close(); }
            bool StartArray() { return Open(true); }
            bool EndArray(rapidjson::SizeType) { return Close(); }

            // The entry the reader was inside when the file ended or stopped being readable.
            void NoteCutOffEntry()
            {
                // Meant for after a parse error. Between two entries m_InEntry is false and
                // nothing is noted. The index was advanced when the entry was opened, hence the
                // minus one.
                if (m_InEntry)
                    dropped.push_back(Describe(m_Entry, m_EntryIndex - 1));
            }

        private:
            // One element of an entry. kOther stands for what no entry can hold, such as null, a
            // boolean or a nested array; it keeps its place, so the count of elements stays right
            // and the type check fails.
            struct Element
            {
                enum Kind { kNumber, kInteger, kString, kOther } kind = kOther;
                int64_t integer = 0;
                double number = 0.0;
                std::string text;
            };

            bool Integer(int64_t v)
            {
                Element element;
                element.kind = Element::kInteger;
                element.integer = v;
                // Both fields are filled, because a whole number may also stand under 'f' or 'd':
                // ["x","d",3] is read as 3.0.
                element.number = (double)v;
                return Add(std::move(element));
            }
            bool Scalar(Element::Kind kind)
            {
                Element element;
                element.kind = kind;
                return Add(std::move(element));
            }

            // Depth 1 is the top object, 2 the "values" array, 3 an entry; deeper levels are
            // only counted (they make the entry holding them unreadable).
            bool Open(bool array)
            {
                // Checked before the level is counted, so at most kMaximumNesting levels are ever
                // open. False makes the parser stop with its termination error, which ParseStore
                // words as nesting.
                if (m_Depth >= UserDefaults::kMaximumNesting)
                    return false;
                // The tests look at the depth before this level is added: 0 means the top value
                // itself is opening, 2 that an element of "values" is.
                if (m_Depth == 0)
                    isObject = !array;
                else if (m_Depth == 1)
                    m_InValues = array && isObject && m_TopKey == "values";
                else if (m_Depth == 2 && m_InValues)
                {
                    if (array)
                    {
                        m_InEntry = true;
                        m_Entry.clear();
                    }
                    else
                    {
                        // An object in place of an entry has no key to show and is named by its
                        // position. m_InEntry stays false, so its contents are ignored.
                        dropped.push_back(Describe({}, m_EntryIndex));
                    }
                    ++m_EntryIndex;
                }
                else if (m_Depth == 3 && m_InEntry)
                {
                    // A single placeholder stands for the whole nested value; what lies inside it
                    // is at depth 4 or more and matches no case in Add.
                    m_Entry.push_back(Element());
                }
                ++m_Depth;
                return true;
            }

            bool Close()
            {
                // Lowered first, so the tests see the depth that remains. Closing an entry goes
                // from 3 to 2 and finishes it, while closing an array nested in it goes from 4 to
                // 3 and does nothing more.
                --m_Depth;
                if (m_Depth == 2 && m_InEntry)
                {
                    m_InEntry = false;
                    Finish();
                }
                else if (m_Depth == 1)
                {
                    m_InValues = false;
                }
                return true;
            }

            bool Add(Element element)
            {
                if (m_Depth == 1 && isObject && m_TopKey == kFormatKey)
                {
                    formatKeySeen = true;
                    // Anything but an integer becomes -1, which never equals the format version.
                    // If the key occurs twice, the later one counts.
                    formatVersion = element.kind == Element::kInteger ? element.integer : -1;
                }
                else if (m_Depth == 2 && m_InValues)
                {
                    // A bare value among the entries, such as 7, is dropped but still counted, so
                    // the positions reported for later entries match the file.
                    dropped.push_back(Describe({}, m_EntryIndex));
                    ++m_EntryIndex;
                }
                else if (m_Depth == 3 && m_InEntry)
                {
                    m_Entry.push_back(std::move(element));
                }
                return true;
            }

            // Takes an index counted from zero and shows it counted from one: index 1 becomes
            // "entry 2". The key is preferred whenever there is one to show.
            static std::string Describe(const std::vector<Element>& entry, size_t index)
            {
                if (!entry.empty() && entry[0].kind == Element::kString && !entry[0].text.empty())
                    return ShownKey(entry[0].text);
                return "entry " + std::to_string(index + 1);
            }

            void Finish()
            {
                UserDefaultsValue value;
                if (!Convert(value))
                {
                    dropped.push_back(Describe(m_Entry, m_EntryIndex - 1));
                    return;
                }
                // A key that occurs twice in the file keeps its last value.
                values[m_Entry[0].text] = std::move(value);
            }

            bool Convert(UserDefaultsValue& value) const
            {
                // The number of elements is tested first, since the other conditions index into
                // the entry. On false, value may be partly filled; Finish throws it away.
                if (m_Entry.size() != 3 || m_Entry[0].kind != Element::kString || m_Entry[1].kind != Element::kString ||
                    m_Entry[1].text.size() != 1 || UserDefaults::CheckKey(m_Entry[0].text) != nullptr)
                    return false;
                const Element& data = m_Entry[2];
                value.typeCode = m_Entry[1].text[0];
                // A JSON string can hold a zero character, so '\0' has to be excluded before
                // strchr, which would find it.
                if (value.typeCode != '\0' && std::strchr(kIntegerCodes, value.typeCode) != nullptr)
                {
                    value.kind = UserDefaultsValue::kInteger;
                    value.integer = data.integer;
                    return data.kind == Element::kInteger;
                }
                if (value.typeCode == 'f' || value.typeCode == 'd')
                {
                    value.kind = value.typeCode == 'f' ? UserDefaultsValue::kFloat : UserDefaultsValue::kDouble;
                    if (data.kind == Element::kNumber || data.kind == Element::kInteger)
                    {
                        value.number = data.number;
                        return true;
                    }
                    // A string under a number code is accepted in the three non-finite spellings
                    // only; "nan" or "1.5" as text drops the entry.
                    return data.kind == Element::kString && ParseNonFinite(data.text, value.number);
                }
                if (value.typeCode == '@')
                {
                    value.kind = UserDefaultsValue::kString;
                    if (data.kind != Element::kString || UserDefaults::CheckString(data.text) != nullptr)
                        return false;
                    value.text = data.text;
                    return true;
                }
                return false;
            }

            // The number of containers now open; Open and Close are the only places that change
            // it.
            unsigned m_Depth = 0;
            // The latest key of the top object. It says which member a value or an array at depth
            // 1 belongs to.
            std::string m_TopKey;
            bool m_InValues = false;
            bool m_InEntry = false;
            // Elements of "values" met so far, dropped ones included. While an entry is being read
            // it is already counted, so its own index is one less.
            size_t m_EntryIndex = 0;
            std::vector<Element> m_Entry;
        };

        // With inFormat false just problem is set. With inFormat true, an empty problem means the
        // text was parsed without an error, though single entries may still be listed in dropped.
        struct ParseOutcome
        {
            bool inFormat = false;
            std::map<std::string, UserDefaultsValue> values;
            std::vector<std::string> dropped;
            std::string problem;
        };

        ParseOutcome ParseStore(const std::string& bytes)
        {
            ParseOutcome outcome;
            StoreReader handler;
            rapidjson::MemoryStream memory(bytes.data(), bytes.size());
            rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
            rapidjson::Reader reader;
            // Trailing commas: an earlier writer left "[key,code,]" where it could not write a value.
            constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                                        rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseTrailingCommasFlag;
            // Stopping when done leaves anything after the top object unread. Numbers as strings
            // is what sends them to RawNumber. An entry with a trailing comma and no value arrives
            // with two elements and is dropped by the count in Convert.
            rapidjson::ParseResult result = reader.Parse<kFlags>(stream, handler);
            // Decided after parsing, because the format key may stand anywhere in the top object.
            // A parse error alone does not decide it: a file cut off after its format key still
            // counts as a store and keeps its entries.
            outcome.inFormat = handler.isObject && handler.formatKeySeen && handler.formatVersion == kFormatVersion;
            if (!outcome.inFormat)
            {
                outcome.problem = result.IsError() ? std::string("is not readable (") + rapidjson::GetParseError_En(result.Code()) + ")"
                                                   : std::string("is not in the store's format");
                return outcome;
            }
            // Must come before dropped is moved out below, or the entry cut off would be missing
            // from the report.
            if (result.IsError())
                handler.NoteCutOffEntry();
            outcome.values = std::move(handler.values);
            outcome.dropped = std::move(handler.dropped);
            if (result.IsError())
            {
                const char* reason = result.Code() == rapidjson::kParseErrorTermination ? "nested too deeply"
                                                                                       : rapidjson::GetParseError_En(result.Code());
                outcome.problem = "is not readable after byte " + std::to_string(result.Offset()) + " (" + reason + ")";
            }
            return outcome;
        }

        // Non-finite numbers have no JSON form: they are stored as these strings.
        const char* NonFiniteText(double number)
        {
            if (std::isnan(number))
                return "NaN";
            if (std::isinf(number))
                return number > 0 ? "Infinity" : "-Infinity";
            return nullptr;
        }

        // The map is walked in key order, so equal contents give equal bytes. out is assigned only
        // when the whole document was written, and a failure at any step skips the steps after it.
        bool Serialize(const std::map<std::string, UserDefaultsValue>& values, std::string& out)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            bool ok = writer.StartObject() && writer.Key(kFormatKey) && writer.Int(kFormatVersion) && writer.Key("values") &&
                      writer.StartArray();
            for (auto it = values.begin(); ok && it != values.end(); ++it)
            {
                const std::string& key = it->first;
                const UserDefaultsValue& value = it->second;
                const char code[2] = {value.kind == UserDefaultsValue::kString ? '@' : value.typeCode, 0};
                // Lengths are passed along, so a zero byte inside a key or a value does not cut it
                // short.
                ok = writer.StartArray() && writer.String(key.c_str(), (rapidjson::SizeType)key.size()) && writer.String(code, 1);
                switch (value.kind)
                {
                case UserDefaultsValue::kInteger: ok = ok && writer.Int64(value.integer); break;
                case UserDefaultsValue::kFloat:
                case UserDefaultsValue::kDouble:
                    // The writer refuses non-finite numbers by default, which would make the whole
                    // save fail, so they go out as strings. A float is written as the double it
                    // was widened to and so reads back exactly.
                    if (const char* text = NonFiniteText(value.number))
                        ok = ok && writer.String(text);
                    else
                        ok = ok && writer.Double(value.number);
                    break;
                case UserDefaultsValue::kString: ok = ok && writer.String(value.text.c_str(), (rapidjson::SizeType)value.text.size()); break;
                }
                ok = ok && writer.EndArray();
            }
            ok = ok && writer.EndArray() && writer.EndObject() && writer.IsComplete();
            if (ok)
                out.assign(buffer.GetString(), buffer.GetSize());
            return ok;
        }

        // A temporary file of a unique name beside the store, never through a link planted there,
        // synced, renamed over the store, then the folder synced.
        bool WriteAtomically(const std::string& path, const std::string& bytes, std::string& problem)
        {
            return ReplaceFile(path, [&](int fd, std::string& why) {
                size_t written = 0;
                // An interruption point at or past the end of the contents is ignored and the save
                // runs normally.
                if (gInterruption != nullptr && gInterruptAt < bytes.size())
                {
                    if (WriteAllToFile(fd, bytes.data(), gInterruptAt))
                        written = gInterruptAt;
                    // The first part is synced before the hook runs, so a hook that ends the
                    // process leaves a partly written file behind. If the hook returns, the write
                    // goes on from where it stopped.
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
        // Passing null turns the interruption off again.
        gInterruption = hook;
        gInterruptAt = bytes;
    }

    namespace
    {
        // A free name beside the store for a file that is kept aside; lstat, so that a link
        // planted there counts as taken.
        std::string AsideName(const std::string& path)
        {
            struct stat info;
            std::string aside = path + ".damaged";
            // Tries .damaged, then .damaged.1 and so on up to .damaged.999, so files kept aside by
            // earlier opens are not replaced while a number is free.
            for (int i = 1; lstat(aside.c_str(), &info) == 0 && i < 1000; ++i)
                aside = path + ".damaged." + std::to_string(i);
            return aside;
        }
    }

    // Always leaves a usable store: values from the file, or none. What went wrong is told in the
    // report alone.
    UserDefaults::OpenReport UserDefaults::Open(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        OpenReport report;
        // The path is kept even if the file turns out unusable, so a later Synchronize knows where
        // to write. Values held before the call are discarded, unsaved ones included.
        m_Path = path;
        m_Values.clear();
        m_Dirty = false;

        std::string bytes;
        bool found = false;
        std::string problem;
        const bool read = ReadWholeFile(path, bytes, found, problem);
        report.fileFound = found;
        // No file is the normal first start. The store is empty and not dirty, so no file appears
        // until something is set and saved.
        if (read && !found)
            return report;
        if (read)
        {
            ParseOutcome outcome = ParseStore(bytes);
            problem = outcome.problem;
            if (outcome.inFormat)
            {
                m_Values = std::move(outcome.values);
                report.keptEntries = m_Values.size();
                report.droppedEntries = std::move(outcome.dropped);
                // Both conditions are needed: dropped entries can occur in a file that parses to
                // its end, and a parse error can fall between entries with none dropped.
                if (report.droppedEntries.empty() && problem.empty())
                    return report;
                // The readable entries are kept; the original bytes stay beside the store under
                // another name (a second link to the same file, so that no moment is without a
                // store file), and the store is written again without what could not be read.
                report.damaged = true;
                report.problem = problem.empty() ? "holds entries that cannot be read" : problem;
                const std::string aside = AsideName(path);
                // rename is tried where a second link cannot be made. If both fail, movedAsidePath
                // stays empty and the original remains where it was.
                if (link(path.c_str(), aside.c_str()) == 0 || rename(path.c_str(), aside.c_str()) == 0)
                    report.movedAsidePath = aside;
                // Set before the attempt, so if the rewrite does not happen the kept values still
                // wait for Synchronize.
                m_Dirty = true;
                std::string contents, why;
                // Open rewrites the file only when the original has another name to live under.
                // The new file is renamed over the path, which leaves the old bytes reachable
                // through the aside name.
                if (!report.movedAsidePath.empty() && Serialize(m_Values, contents) && WriteAtomically(path, contents, why))
                    m_Dirty = false;
                return report;
            }
        }
        // Reached when the file could not be read at all or is not in the store's format.
        report.damaged = true;
        report.problem = problem;
        // Keep the damaged file (or the link found in its place) for inspection; the store starts
        // empty.
        const std::string aside = AsideName(path);
        // rename acts on a link itself, not on what it leads to. m_Dirty stays false, because an
        // empty store has nothing to save yet.
        if (rename(path.c_str(), aside.c_str()) == 0)
            report.movedAsidePath = aside;
        return report;
    }

    // Null means the key is acceptable; otherwise the result is a fixed text giving the reason.
    // The limit counts bytes, not characters, and is tested before the text is scanned.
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
        // There is no test for empty, as an empty string is a valid value.
        if (value.size() > kMaximumStringBytes)
            return "the value is longer than 1 MiB";
        if (!IsValidUTF8(value))
            return "the value is not UTF-8 text";
        return nullptr;
    }

    // The common last step of the setters. A refused key changes nothing. An accepted one replaces
    // an earlier value whatever its kind, and marks the store dirty even if the value is the same.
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
        // Widening a float to double loses nothing, so the caller can cast back to the same float.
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
        // Only the value is checked here; the key is checked in Store.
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
        // Copied under the lock, so the caller's value is unaffected by later changes. When the
        // key is absent, out is left as it was.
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
        // Removing a key that is not there does not cause a save.
        if (m_Values.erase(key) != 0)
            m_Dirty = true;
    }

    void UserDefaults::Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Has to look at the map before it is emptied. Clearing an already empty store leaves the
        // flag as it was.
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
        // Held until the file is written and synced, so other calls on this store wait for the
        // disk.
        std::lock_guard<std::mutex> lock(m_Mutex);
        // With nothing changed the call succeeds without touching the file, even for a store that
        // was never opened.
        if (!m_Dirty)
            return true;
        if (m_Path.empty())
        {
            // problem may be null when the caller wants no reason.
            if (problem)
                *problem = "the store has no file";
            return false;
        }
        std::string reason, contents;
        if (!Serialize(m_Values, contents))
        {
            if (problem)
                *problem = "the values could not be written as the store's format";
            return false;
        }
        if (!WriteAtomically(m_Path, contents, reason))
        {
            if (problem)
                *problem = reason;
            return false;
        }
        // Cleared only after the write succeeded; the failures above return with the flag still
        // set, so the next call tries again.
        m_Dirty = false;
        return true;
    }

    UserDefaults& StandardUserDefaults()
    {
        // Built on the first call and shared by all callers. It has no path until someone calls
        // Open on it, and until then changes stay in memory and Synchronize reports that there is
        // no file.
        static UserDefaults store;
        return store;
    }
}
