#pragma once

// What the connect client's loopback tests read from their server's log: the event types posted
// to "/v1/events", in the order received.

#include "Platform/HTTP/Tests/LoopbackServer.h"

#include <string>
#include <vector>

namespace connecttests
{
    inline std::vector<std::string> EventTypesSent(const std::vector<loopback::LoggedRequest>& log)
    {
        std::vector<std::string> types;
        for (const loopback::LoggedRequest& r : log)
        {
            if (r.target != "/v1/events")
                continue;
            size_t at = 0;
            while ((at = r.body.find("\"type\":\"", at)) != std::string::npos)
            {
                at += 8;
                types.push_back(r.body.substr(at, r.body.find('"', at) - at));
            }
        }
        return types;
    }

    inline size_t CountOf(const std::vector<std::string>& types, const std::string& type)
    {
        size_t n = 0;
        for (const std::string& t : types)
            n += t == type;
        return n;
    }
}
