/*
 * Turns a downloaded JSON document into the connect and analytics settings. ReadConnectConfig and
 * ReadAnalyticsConfig step the reader down member by member, while the scalar, string and list
 * helpers leave a field alone when its member is missing or has the wrong form.
 * ConnectConfigStore::ApplyDocument prepares a new record from the current one, reads the document
 * over it and publishes it only if the connect object was there. Since the helpers work from the
 * reader's current node, each successful BeginMember needs its EndMember before a sibling is read.
 */
#include "Modules/ZolvaAnalytics/ConnectConfig.h"

#include "Modules/JsonSerialization/JSONRead.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Counts entries as they stand in the document, before zeros are dropped: twenty zeros followed by
// 60 yield nothing, so the target keeps its old list.
const size_t kConnectConfigListLimit = 20;

// Reads a scalar member only when the JSON value has a scalar's form (number, bool or string), so
// an object or array where a number belongs leaves the field as it was.
template<class T>
void ReadConnectScalar(JSONRead& reader, const char* name, T& field)
{
    if (!reader.BeginMember(name, 0, SerializeTraits<T>::GetTypeString()))
        return;
    const JSONRead::Value* node = reader.GetCurrentNode();
    if (node->IsNumber() || node->IsBool() || node->IsString())
        reader.ReadValue(field);
    reader.EndMember();
}

void ReadConnectString(JSONRead& reader, const char* name, core::string& field)
{
    if (!reader.BeginMember(name, 0, "string"))
        return;
    if (reader.GetCurrentNode()->IsString())
        reader.ReadString(field);
    reader.EndMember();
}

void ReadConnectIntegerList(JSONRead& reader, const char* name, dynamic_array<int32_t>& target)
{
    if (!reader.BeginMember(name, 0, "vector"))
        return;
    const JSONRead::Value* node = reader.GetCurrentNode();
    if (node->IsArray())
    {
        // Only the first entries count; a longer list is not copied at all.
        dynamic_array<int32_t> read(kMemTempAlloc);
        const rapidjson::SizeType count = std::min<rapidjson::SizeType>(node->Size(), (rapidjson::SizeType)kConnectConfigListLimit);
        read.reserve(count);
        for (rapidjson::SizeType i = 0; i < count; ++i)
        {
            const JSONRead::Value& element = (*node)[i];
            int32_t value = 0;
            // An element that is no scalar stays 0 but still takes one of the places, and
            // ApplyConfigIntegerList then drops it: [60, null, 120] is read as 60, 0, 120 and
            // leaves 60, 120.
            if (element.IsNumber() || element.IsString() || element.IsBool())
            {
                reader.EnterNode(const_cast<JSONRead::Value*>(&element), "int");
                value = reader.ReadSigned32();
                reader.LeaveNode();
            }
            read.push_back(value);
        }
        ApplyConfigIntegerList(read, target);
    }
    reader.EndMember();
}

bool IsLoopbackHost(const char* host, size_t length)
{
    core::string name(host, length);
    name = ToLower(name);
    if (name == "localhost" || name == "[::1]")
        return true;
    // 127.0.0.0/8, written as four decimal parts.
    if (!BeginsWith(name, "127."))
        return false;
    int parts = 2, digits = 0;
    for (size_t i = 4; i < name.size(); ++i)
    {
        const char c = name[i];
        if (c == '.')
        {
            if (digits == 0)
                return false;
            ++parts;
            digits = 0;
        }
        else if (c >= '0' && c <= '9' && digits < 3)
            ++digits;
        else
            return false;
    }
    return parts == 4 && digits != 0;
}

void ReadConnectEndpoint(JSONRead& reader, const char* name, core::string& field, const ConnectEndpointPolicy& policy,
                         core::string& lastRefused)
{
    // Starting from the present value makes a missing or non-string member look unchanged, so it
    // ends at the comparison below without a check or a log line.
    core::string read = field;
    ReadConnectString(reader, name, read);
    if (read == field)
        return;
    if (IsAcceptableConnectEndpoint(read, policy))
    {
        field = read;
        return;
    }
    // Only the latest refused value is remembered: the same document applied again stays quiet,
    // while two bad values taking turns are logged each time.
    if (read == lastRefused)
        return;
    lastRefused = read;
    // The URL itself is not logged: it may carry a key of the service.
    ErrorStringFormat("The remote configuration's \"%s\" was refused: only https endpoints are taken; the previous one is kept.", name);
}

// The common form of a limits entry read straight from the parsed value: every field the object
// names holds a plain bool or unsigned number (the first of a repeated name counts, as in the
// reader's lookup). False when another form needs the reader's conversions.
bool ReadPlainLimitEventConfig(const JSONRead::Value& node, LimitEventConfig& config)
{
    // The order matters: index 0 is the bool, and 1 to 4 match numbers[0] to numbers[3] below.
    // Lengths are compared before memcmp, so it does not read past a shorter name.
    static const struct
    {
        const char* name;
        rapidjson::SizeType length;
    } kFields[] = {{"enabled", 7}, {"limits", 6}, {"max_event_per_hour", 18}, {"max_num_of_items", 16}, {"max_total_items_size", 20}};
    const JSONRead::Value* found[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    for (JSONRead::Value::ConstMemberIterator it = node.MemberBegin(); it != node.MemberEnd(); ++it)
    {
        const rapidjson::SizeType length = it->name.GetStringLength();
        for (int field = 0; field < 5; ++field)
        {
            if (found[field] != nullptr || kFields[field].length != length ||
                std::memcmp(it->name.GetString(), kFields[field].name, length) != 0)
                continue;
            // Giving up here has no side effects, because config is written only after the whole
            // object has passed. A limit given as the string "50", a negative number or a fraction
            // ends here and goes to LimitEventConfig::Transfer.
            if (field == 0 ? !it->value.IsBool() : !it->value.IsUint())
                return false;
            found[field] = &it->value;
            break;
        }
    }
    LimitEventConfig read = config;
    if (found[0] != nullptr)
        read.enabled = found[0]->GetBool();
    uint32_t* numbers[4] = {&read.limits, &read.maxEventPerHour, &read.maxNumOfItems, &read.maxTotalItemsSize};
    for (int field = 1; field < 5; ++field)
        if (found[field] != nullptr)
            *numbers[field - 1] = found[field]->GetUint();
    config = read;
    return true;
}

// Tries the direct read first and falls back to the reader's conversions. A node that is no object
// leaves config as passed in, so a map entry whose value is just 5 still appears, with default
// limits.
void ReadLimitEventConfigAt(JSONRead& reader, JSONRead::Value* node, LimitEventConfig& config)
{
    if (!node->IsObject())
        return;
    if (ReadPlainLimitEventConfig(*node, config))
        return;
    reader.EnterNode(node, "LimitEventConfig");
    config.Transfer(reader);
    reader.LeaveNode();
}
}

// Runs with the entry's node current, as ReadLimitEventConfigAt entered it. The names and fields
// must match those in ReadPlainLimitEventConfig, or an entry would be read differently by the two
// paths.
template<class TransferFunction>
void LimitEventConfig::Transfer(TransferFunction& transfer)
{
    ReadConnectScalar(transfer, "enabled", enabled);
    ReadConnectScalar(transfer, "limits", limits);
    ReadConnectScalar(transfer, "max_event_per_hour", maxEventPerHour);
    ReadConnectScalar(transfer, "max_num_of_items", maxNumOfItems);
    ReadConnectScalar(transfer, "max_total_items_size", maxTotalItemsSize);
}

SessionConfig::SessionConfig()
{
    // These defaults last until a document brings a list with a non-zero entry, which then
    // replaces all six. The 6 below must follow the array's length.
    const int32_t retries[] = {1, 2, 30, 60, 120, 300};
    dispatchRetryInSec.assign(retries, retries + 6);
}

ConnectConfig::ConnectConfig()
{
    const int32_t timers[] = {60, 120, 120, 300, 600, 900};
    appRunningTimeoutInSec.assign(timers, timers + 6);
}

bool IsAcceptableConnectEndpoint(const core::string& url, const ConnectEndpointPolicy& policy)
{
    if (url.empty())
        return true;
    const char* text = url.c_str();
    size_t hostStart = 0;
    bool secure = false;
    if (BeginsWithCaseInsensitive(text, "https://"))
    {
        hostStart = 8;
        secure = true;
    }
    else if (BeginsWithCaseInsensitive(text, "http://"))
        hostStart = 7;
    else
        return false;
    size_t hostEnd = hostStart;
    // A bracketed IPv6 host contains colons, so it is scanned to its closing bracket instead of to
    // a port's colon. The brackets are kept: [::1]:8080 yields [::1], the form IsLoopbackHost
    // compares with.
    if (hostEnd < url.size() && text[hostEnd] == '[')
    {
        while (hostEnd < url.size() && text[hostEnd] != ']')
            ++hostEnd;
        if (hostEnd < url.size())
            ++hostEnd;
    }
    else
    {
        while (hostEnd < url.size() && text[hostEnd] != ':' && text[hostEnd] != '/' && text[hostEnd] != '?' &&
               text[hostEnd] != '#')
        {
            // Credentials in front of the host would let "127.0.0.1@elsewhere" pass for loopback.
            if (text[hostEnd] == '@')
                return false;
            ++hostEnd;
        }
    }
    if (hostEnd == hostStart)
        return false;
    if (secure)
        return true;
    return policy.allowLoopbackHttp && IsLoopbackHost(text + hostStart, hostEnd - hostStart);
}

void ApplyConfigIntegerList(const dynamic_array<int32_t>& read, dynamic_array<int32_t>& target)
{
    const size_t count = std::min(read.size(), kConnectConfigListLimit);
    // The target is cleared at the first non-zero entry and not before, so an empty or all-zero
    // list leaves the old values. Reading 0, 30, 0, 60 over 1, 2 gives 30, 60.
    bool cleared = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (read[i] == 0)
            continue;
        if (!cleared)
        {
            target.clear();
            cleared = true;
        }
        target.push_back(read[i]);
    }
}

// The object and array forms replace the map rather than merge into it, so names absent from the
// document are gone. Each entry starts from LimitEventConfig's defaults, not from what the map
// held under that name.
void ReadNamedLimitEventConfig(JSONRead& reader, NamedLimitEventConfig& limits)
{
    JSONRead::Value* node = reader.GetCurrentNode();
    if (node == nullptr || node->IsNull())
    {
        limits.clear();
        return;
    }
    if (node->IsObject())
    {
        limits.clear();
        // Read in document order, then sorted by name (a later duplicate replaces an earlier
        // one) and appended at the map's end: no search per entry.
        struct NamedEntry
        {
            // The first eight bytes, zero-padded, most significant first: most names differ there.
            uint64_t prefix;
            const JSONRead::Value* name;
            LimitEventConfig config;
        };
        // The entries point at names inside the parsed document, so they must not outlive the
        // reader's tree; the map gets its own string copies at the end.
        std::vector<NamedEntry> entries;
        entries.reserve(node->MemberCount());
        for (JSONRead::Value::MemberIterator it = node->MemberBegin(); it != node->MemberEnd(); ++it)
        {
            uint64_t prefix = 0;
            const char* bytes = it->name.GetString();
            const rapidjson::SizeType length = it->name.GetStringLength();
            // Bytes go in unsigned, so comparing two prefixes as integers orders them as memcmp
            // would. The name "ab" becomes 0x6162000000000000.
            for (rapidjson::SizeType i = 0; i < 8; ++i)
                prefix = (prefix << 8) | (i < length ? (uint8_t)bytes[i] : 0u);
            entries.push_back({prefix, &it->name, LimitEventConfig()});
            ReadLimitEventConfigAt(reader, &it->value, entries.back().config);
        }
        auto nameLess = [](const NamedEntry& a, const NamedEntry& b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            const rapidjson::SizeType la = a.name->GetStringLength(), lb = b.name->GetStringLength();
            const int c = std::memcmp(a.name->GetString(), b.name->GetString(), la < lb ? la : lb);
            return c != 0 ? c < 0 : la < lb;
        };
        // Stability matters: equal names keep document order, so the last of a run is the latest
        // in the document. From b=1, a=2, b=3 the sorted order is a=2, b=1, b=3; the loop skips
        // b=1, because the next entry is not greater, and stores a=2 and b=3.
        std::stable_sort(entries.begin(), entries.end(), nameLess);
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (i + 1 < entries.size() && !nameLess(entries[i], entries[i + 1]))
                continue;
            limits.emplace_hint(limits.end(), core::string(entries[i].name->GetString(), entries[i].name->GetStringLength()), entries[i].config);
        }
        return;
    }
    if (node->IsArray())
    {
        limits.clear();
        // Unlike in the object form, the first of a repeated name wins here, since emplace does
        // not overwrite. An element that is no object, or has no string under "first", goes under
        // an empty name.
        for (rapidjson::SizeType i = 0; i < node->Size(); ++i)
        {
            JSONRead::Value& element = (*node)[i];
            core::string name;
            LimitEventConfig config;
            if (element.IsObject())
            {
                JSONRead::Value::MemberIterator first = element.FindMember("first");
                if (first != element.MemberEnd() && first->value.IsString())
                    name.assign(first->value.GetString(), first->value.GetStringLength());
                JSONRead::Value::MemberIterator second = element.FindMember("second");
                if (second != element.MemberEnd())
                    ReadLimitEventConfigAt(reader, &second->value, config);
            }
            limits.emplace(name, config);
        }
        return;
    }
    reader.ReportUnexpectedNode();
}

// Writes into config field by field as it goes, so a caller that needs all or nothing passes a
// copy, as ApplyDocument does. Once the connect object is found the result is true, even if its
// fields were all refused or skipped.
bool ReadConnectConfig(JSONRead& reader, ConnectConfig& config, const ConnectEndpointPolicy& policy,
                       ConnectEndpointRefusals& refusals)
{
    if (!reader.BeginMember("connect", 0, "ConfigValue"))
        return false;
    if (!reader.GetCurrentNode()->IsObject())
    {
        reader.EndMember();
        return false;
    }
    ReadConnectScalar(reader, "enabled", config.enabled);
    ReadConnectScalar(reader, "limit_user_tracking", config.limitUserTracking);
    // Each endpoint has its own slot in lastRefused, so a refusal of one does not hide the log
    // line of another.
    ReadConnectEndpoint(reader, "config_end_point", config.configEndPoint, policy, refusals.lastRefused[0]);
    ReadConnectEndpoint(reader, "events_end_point", config.eventsEndPoint, policy, refusals.lastRefused[1]);
    ReadConnectEndpoint(reader, "events_new_end_point", config.eventsNewEndPoint, policy, refusals.lastRefused[2]);
    ReadConnectScalar(reader, "protocol_version", config.protocolVersion);
    ReadConnectIntegerList(reader, "app_running_timeout_in_sec", config.appRunningTimeoutInSec);
    if (reader.BeginMember("session", 0, "SessionConfig"))
    {
        if (reader.GetCurrentNode()->IsObject())
        {
            // Zero stands for not given: a missing member, or a 0 in the document, keeps the
            // present timeout (1800 by default).
            int32_t resume = 0;
            ReadConnectScalar(reader, "resume_timeout_in_sec", resume);
            if (resume != 0)
                config.session.resumeTimeoutInSec = resume;
            ReadConnectIntegerList(reader, "dispatch_retry_in_sec", config.session.dispatchRetryInSec);
            if (reader.BeginMember("grouping", 0, "GroupingConfig"))
            {
                if (reader.GetCurrentNode()->IsObject())
                {
                    GroupingConfig& g = config.session.grouping;
                    ReadConnectScalar(reader, "max_num_in_queue", g.maxNumInQueue);
                    ReadConnectScalar(reader, "max_num_in_group", g.maxNumInGroup);
                    ReadConnectScalar(reader, "min_wait_num_in_group", g.minWaitNumInGroup);
                    ReadConnectScalar(reader, "max_timeout_in_sec", g.maxTimeoutInSec);
                    ReadConnectScalar(reader, "archived_session_expiry_time_in_sec", g.archivedSessionExpiryTimeInSec);
                    ReadConnectScalar(reader, "max_continuous_request", g.maxContinuousRequest);
                    ReadConnectScalar(reader, "max_continuous_request_timeout_in_sec", g.maxContinuousRequestTimeoutInSec);
                }
                reader.EndMember();
            }
        }
        reader.EndMember();
    }
    if (reader.BeginMember("events", 0, "EventsConfig"))
    {
        // When this inner BeginMember fails, only the outer member has been entered, so just the
        // one EndMember after the block is due.
        if (reader.GetCurrentNode()->IsObject() && reader.BeginMember("limits", 0, "NamedLimitEventConfig"))
        {
            ReadNamedLimitEventConfig(reader, config.events.limits);
            reader.EndMember();
        }
        reader.EndMember();
    }
    reader.EndMember();
    return true;
}

bool ReadAnalyticsConfig(JSONRead& reader, AnalyticsConfig& config)
{
    if (!reader.BeginMember("analytics", 0, "ConfigValue"))
        return false;
    if (!reader.GetCurrentNode()->IsObject())
    {
        reader.EndMember();
        return false;
    }
    ReadConnectScalar(reader, "enabled", config.enabled);
    if (reader.BeginMember("events", 0, "EventsConfig"))
    {
        if (reader.GetCurrentNode()->IsObject())
        {
            if (reader.BeginMember("custom_event", 0, "LimitEventConfig"))
            {
                // Read over the present customEvent, so fields the document leaves out keep their
                // values; entries of the two maps below start from the defaults instead.
                ReadLimitEventConfigAt(reader, reader.GetCurrentNode(), config.customEvent);
                reader.EndMember();
            }
            if (reader.BeginMember("custom_limits", 0, "NamedLimitEventConfig"))
            {
                ReadNamedLimitEventConfig(reader, config.customLimits);
                reader.EndMember();
            }
            if (reader.BeginMember("limits", 0, "NamedLimitEventConfig"))
            {
                ReadNamedLimitEventConfig(reader, config.limits);
                reader.EndMember();
            }
        }
        reader.EndMember();
    }
    reader.EndMember();
    return true;
}

namespace
{
// True when the document's limits member replaces the map whatever it held (null, an object or an
// array), so the copy need not carry the old map.
bool ConnectDocumentReplacesLimits(JSONRead& reader)
{
    // Follows the same path that ReadConnectConfig takes and must stay in step with it: a true
    // answer for a document whose limits are then not read would publish an empty map. It looks at
    // the tree directly and does not move the reader.
    const JSONRead::Value* root = reader.GetCurrentNode();
    if (root == nullptr || !root->IsObject())
        return false;
    JSONRead::Value::ConstMemberIterator connect = root->FindMember("connect");
    if (connect == root->MemberEnd() || !connect->value.IsObject())
        return false;
    JSONRead::Value::ConstMemberIterator events = connect->value.FindMember("events");
    if (events == connect->value.MemberEnd() || !events->value.IsObject())
        return false;
    JSONRead::Value::ConstMemberIterator limits = events->value.FindMember("limits");
    return limits != events->value.MemberEnd() &&
           (limits->value.IsNull() || limits->value.IsObject() || limits->value.IsArray());
}
}

// The store's lock covers just the pointer, not this sequence of copy, read and publish, nor
// m_Refusals, so calls must not overlap: two at once would start from the same record, and the
// later publish would drop the other's changes.
bool ConnectConfigStore::ApplyDocument(JSONRead& reader, const ConnectEndpointPolicy& policy)
{
    std::shared_ptr<const ConnectConfig> current = Current();
    std::shared_ptr<ConnectConfig> next;
    if (ConnectDocumentReplacesLimits(reader))
    {
        // Everything but the map, which the document refills.
        next = std::make_shared<ConnectConfig>();
        // A member added to ConnectConfig must be copied here too; otherwise a document that
        // replaces the limits but does not name that member would reset it to its default.
        next->enabled = current->enabled;
        next->limitUserTracking = current->limitUserTracking;
        next->configEndPoint = current->configEndPoint;
        next->eventsEndPoint = current->eventsEndPoint;
        next->eventsNewEndPoint = current->eventsNewEndPoint;
        next->protocolVersion = current->protocolVersion;
        next->appRunningTimeoutInSec = current->appRunningTimeoutInSec;
        next->session = current->session;
    }
    else
        next = std::make_shared<ConnectConfig>(*current);
    if (!ReadConnectConfig(reader, *next, policy, m_Refusals))
        return false;
    Publish(std::move(next));
    return true;
}
