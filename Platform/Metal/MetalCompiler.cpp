/*
 * Turns shader source text into a list of entry points with their stage, patch and vertex-input
 * details, using string searches rather than a parser. CompileShaderSource drives everything: it
 * handles #error, strips comments, checks bracket balance, collects structs with attributed
 * members, then finds the entry functions and resolves their stage_in parameters against those
 * structs. The order matters, because the later scans rely on comment-free, balanced text and on
 * the struct table being complete. The helpers keep no state between calls; positions they
 * exchange are offsets into the same stripped string.
 */
#include "Platform/Metal/Metal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// The shader compiler stand-in: a scanner over the source text that finds what the engine asks
// the compiled library about. It does not check the language beyond balanced brackets.
namespace mtl
{
namespace
{
// The cast is needed because isalnum is undefined for negative char values, which bytes above 127
// can be.
bool IsIdentChar(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

std::string StripComments(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/')
        {
            while (i < s.size() && s[i] != '\n')
                ++i;
            // The inner loop stops on the newline and the outer ++i then steps over it, so it is
            // put back here.
            out += '\n';
        }
        else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*')
        {
            i += 2;
            while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/'))
                ++i;
            // Moves from the '*' to the '/', which the outer ++i then passes.
            ++i;
            out += ' ';
        }
        else
            out += s[i];
    }
    return out;
}

// Position of the bracket closing the one at open, or npos.
size_t MatchingClose(const std::string& s, size_t open, char o, char c)
{
    // s[open] must itself be the opening bracket: it raises depth to 1, and the match is where
    // depth returns to 0.
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i)
    {
        if (s[i] == o)
            ++depth;
        else if (s[i] == c && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// Whole-word occurrences of word.
std::vector<size_t> FindWord(const std::string& s, const std::string& word)
{
    std::vector<size_t> at;
    for (size_t p = s.find(word); p != std::string::npos; p = s.find(word, p + 1))
    {
        // A hit inside a longer identifier is rejected, so "vertex" is not found in "vertex_id" or
        // "my_vertex".
        const bool startOk = p == 0 || !IsIdentChar(s[p - 1]);
        const bool endOk = p + word.size() >= s.size() || !IsIdentChar(s[p + word.size()]);
        if (startOk && endOk)
            at.push_back(p);
    }
    return at;
}

// Numbers count as identifiers too, and all punctuation separates, so "const metal::float4 pos"
// yields const, metal, float4, pos. Callers pick names by counting from the end.
std::vector<std::string> Identifiers(const std::string& s)
{
    std::vector<std::string> ids;
    std::string cur;
    for (char c : s)
    {
        if (IsIdentChar(c))
            cur += c;
        else if (!cur.empty())
        {
            ids.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty())
        ids.push_back(cur);
    return ids;
}

// The number inside "key(n)" of text, or -1.
int BracketNumber(const std::string& text, const std::string& key)
{
    const size_t p = text.find(key + "(");
    if (p == std::string::npos)
        return -1;
    return std::atoi(text.c_str() + p + key.size() + 1);
}

// Splits at commas or semicolons that are not inside brackets.
std::vector<std::string> SplitTop(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    int depth = 0;
    std::string cur;
    for (char c : s)
    {
        // Angle brackets count as nesting, so the comma in "texture2d<float, access::read> t" does
        // not split the parameter.
        if (c == '(' || c == '[' || c == '<' || c == '{')
            ++depth;
        else if (c == ')' || c == ']' || c == '>' || c == '}')
            --depth;
        if (c == sep && depth == 0)
        {
            parts.push_back(cur);
            cur.clear();
        }
        else
            cur += c;
    }
    // A blank tail is dropped, so the text after the last ';' of a struct body adds no member.
    if (cur.find_first_not_of(" \t\r\n") != std::string::npos)
        parts.push_back(cur);
    return parts;
}
}

// Matches a base name plus an exact suffix; anything else, such as "half4x4" or a struct name,
// gives DataTypeNone.
uint32_t DataTypeFromName(const std::string& typeName)
{
    static const std::pair<const char*, uint32_t> kBases[] = {
        {"float", DataTypeFloat}, {"half", DataTypeHalf}, {"int", DataTypeInt}, {"uint", DataTypeUInt}, {"short", DataTypeShort},
        {"ushort", DataTypeUShort}, {"char", DataTypeChar}, {"uchar", DataTypeUChar}, {"bool", DataTypeBool},
    };
    for (auto [base, first] : kBases)
    {
        const size_t n = std::strlen(base);
        if (typeName.compare(0, n, base) != 0)
            continue;
        const std::string rest = typeName.substr(n);
        if (rest.empty())
            return first;
        // Relies on the 2, 3 and 4 component values directly following the scalar: "float3" gives
        // DataTypeFloat + 2.
        if (rest == "2" || rest == "3" || rest == "4")
            return first + (uint32_t)(rest[0] - '1');
        if (first == DataTypeFloat && rest == "2x2")
            return DataTypeFloat2x2;
        if (first == DataTypeFloat && rest == "3x3")
            return DataTypeFloat3x3;
        if (first == DataTypeFloat && rest == "4x4")
            return DataTypeFloat4x4;
    }
    return DataTypeNone;
}

CompileResult CompileShaderSource(Device* device, const std::string& rawSource)
{
    CompileResult r;
    const size_t marker = rawSource.find("#error");
    if (marker != std::string::npos)
    {
        size_t end = rawSource.find('\n', marker);
        // 6 is the length of "#error". The message is cut from the raw source, before comment
        // stripping, so slashes in it survive.
        std::string text = rawSource.substr(marker + 6, end == std::string::npos ? std::string::npos : end - marker - 6);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.erase(text.begin());
        r.error = "program_source: error: " + text;
        return r;
    }
    const std::string src = StripComments(rawSource);
    for (auto [o, c] : {std::pair<char, char>{'{', '}'}, {'(', ')'}, {'[', ']'}})
    {
        int depth = 0;
        for (char ch : src)
        {
            depth += ch == o ? 1 : ch == c ? -1 : 0;
            // Stopping while depth is negative makes "}{" an error, although its counts are equal.
            // Passing this check is what guarantees that the MatchingClose calls below find a
            // partner.
            if (depth < 0)
                break;
        }
        if (depth != 0)
        {
            r.error = std::string("program_source: error: unbalanced '") + o + c + "'";
            return r;
        }
    }

    // Structs and their [[attribute(n)]] members.
    std::map<std::string, std::vector<FunctionAttribute>> structs;
    for (size_t p : FindWord(src, "struct"))
    {
        const size_t open = src.find('{', p);
        const size_t semi = src.find(';', p);
        // A ';' before the next '{' means a forward declaration or a use of the struct, not a
        // definition.
        if (open == std::string::npos || (semi != std::string::npos && semi < open))
            continue;
        const std::vector<std::string> head = Identifiers(src.substr(p + 6, open - p - 6));
        if (head.empty())
            continue;
        const size_t close = MatchingClose(src, open, '{', '}');
        // The entry is created even if no member has an attribute. A patch struct holding only
        // control points must still be found by the stage_in lookup.
        std::vector<FunctionAttribute>& members = structs[head[0]];
        for (const std::string& member : SplitTop(src.substr(open + 1, close - open - 1), ';'))
        {
            const int index = BracketNumber(member, "attribute");
            if (index < 0)
                continue;
            // For "float4 position [[attribute(0)]]" the text before "[[" gives float4 and
            // position; the last two identifiers are type and name, so leading qualifiers are
            // ignored.
            const std::vector<std::string> ids = Identifiers(member.substr(0, member.find("[[")));
            if (ids.size() < 2)
                continue;
            FunctionAttribute a;
            a.name = ids[ids.size() - 1];
            a.attributeIndex = (uint32_t)index;
            a.type = ids[ids.size() - 2];
            a.attributeType = DataTypeFromName(a.type);
            members.push_back(a);
        }
    }

    const std::pair<const char*, uint32_t> kinds[] = {{"vertex", FunctionTypeVertex}, {"fragment", FunctionTypeFragment}, {"kernel", FunctionTypeKernel}};
    std::vector<std::pair<size_t, std::shared_ptr<Function>>> found;
    for (auto [word, type] : kinds)
    {
        for (size_t p : FindWord(src, word))
        {
            // Only at the top level: the qualifier starts a declaration.
            int depth = 0;
            for (size_t i = 0; i < p; ++i)
                depth += src[i] == '{' ? 1 : src[i] == '}' ? -1 : 0;
            if (depth != 0)
                continue;
            const size_t paren = src.find('(', p);
            if (paren == std::string::npos)
                continue;
            const std::vector<std::string> ids = Identifiers(src.substr(p, paren - p));
            // A declaration needs at least qualifier, return type and name, as in "vertex VOut
            // mainVS(".
            if (ids.size() < 3)
                continue;
            auto f = std::make_shared<Function>(device);
            f->name = ids.back();
            f->functionType = type;
            // [[patch(kind, n)]] stands before the qualifier.
            size_t declStart = src.find_last_of(";}", p);
            declStart = declStart == std::string::npos ? 0 : declStart + 1;
            const std::string prefix = src.substr(declStart, p - declStart);
            const size_t patch = prefix.find("patch(");
            if (patch != std::string::npos)
            {
                f->patchType = prefix.find("quad", patch) != std::string::npos ? PatchTypeQuad : PatchTypeTriangle;
                const size_t comma = prefix.find(',', patch);
                // For "[[patch(quad, 16)]]" atoi skips the space after the comma and stops at ')',
                // giving 16.
                f->patchControlPointCount = comma != std::string::npos ? (uint32_t)std::atoi(prefix.c_str() + comma + 1) : 0;
            }
            const size_t close = MatchingClose(src, paren, '(', ')');
            for (const std::string& param : SplitTop(src.substr(paren + 1, close - paren - 1), ','))
            {
                if (param.find("stage_in") == std::string::npos)
                    continue;
                const std::vector<std::string> pids = Identifiers(param.substr(0, param.find("[[")));
                if (pids.size() < 2)
                    continue;
                auto it = structs.find(pids[pids.size() - 2]);
                if (it == structs.end())
                    continue;
                std::vector<FunctionAttribute>& out = type == FunctionTypeKernel ? f->stageInputAttributes : f->vertexAttributes;
                // A patch function's stage input is its per-patch data, which may hold the
                // control points as a patch_control_point<T> member.
                for (FunctionAttribute a : it->second)
                {
                    // The loop variable is a copy, so the flag does not leak into the struct
                    // table, which other functions may share.
                    a.isPatchData = f->patchType != PatchTypeNone;
                    out.push_back(a);
                }
                if (f->patchType != PatchTypeNone)
                {
                    // The table holds only members with attribute(n), so the struct body is read
                    // again from the source to look for the control-point member.
                    const size_t structAt = src.find("struct " + it->first);
                    const size_t open = structAt == std::string::npos ? std::string::npos : src.find('{', structAt);
                    const size_t end = open == std::string::npos ? std::string::npos : MatchingClose(src, open, '{', '}');
                    const std::string members = open == std::string::npos ? std::string() : src.substr(open, end - open);
                    const size_t cp = members.find("patch_control_point<");
                    if (cp != std::string::npos)
                    {
                        // 20 is the length of "patch_control_point<", so this reads the T between
                        // the angle brackets.
                        const std::vector<std::string> inner = Identifiers(members.substr(cp + 20, members.find('>', cp) - cp - 20));
                        auto cps = inner.empty() ? structs.end() : structs.find(inner[0]);
                        if (cps != structs.end())
                            for (FunctionAttribute a : cps->second)
                            {
                                a.isPatchControlPointData = true;
                                out.push_back(a);
                            }
                    }
                }
            }
            found.emplace_back(p, f);
        }
    }
    if (found.empty())
    {
        r.error = "program_source: error: no entry point";
        return r;
    }
    // Functions were gathered stage by stage; sorting by offset restores source order, so a kernel
    // written before a vertex function is listed first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& f : found)
        r.functions.push_back(f.second);
    r.ok = true;
    return r;
}
} // namespace mtl
