#include "cli/cli_report.h"

#include <cstdio>

namespace vexlon::cli {

std::string JsonEscape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string ToJson(const RunReport& r) {
    std::string s = "{\"command\":\"" + JsonEscape(r.command) +
                    "\",\"exitCode\":" + std::to_string(r.exitCode) + ",\"channels\":[";
    unsigned ok = 0;
    for (std::size_t i = 0; i < r.channels.size(); ++i) {
        const ChannelResult& c = r.channels[i];
        ok += c.ok;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", c.seconds);
        if (i) s += ",";
        s += "{\"channel\":" + std::to_string(c.channel) + ",\"port\":\"" + JsonEscape(c.port) +
             "\",\"device\":\"" + JsonEscape(c.device) + "\",\"result\":\"" +
             (c.ok ? "ok" : "failed") +
             "\",\"status\":" + (c.status < 0 ? std::string("null") : std::to_string(c.status)) +
             ",\"message\":\"" + JsonEscape(c.message) + "\",\"seconds\":" + seconds +
             ",\"okCount\":" + std::to_string(c.okCount) +
             ",\"ngCount\":" + std::to_string(c.ngCount) + "}";
    }
    char runSeconds[32];
    std::snprintf(runSeconds, sizeof runSeconds, "%.3f", r.runSeconds);
    s += std::string("],\"runSeconds\":") + runSeconds +
         ",\"totals\":{\"started\":" + std::to_string(r.channels.size()) +
         ",\"ok\":" + std::to_string(ok) + ",\"failed\":" + std::to_string(r.channels.size() - ok) +
         ",\"onlineCounter\":" + std::to_string(r.onlineCounter) +
         ",\"totalOk\":" + std::to_string(r.totalOk) + ",\"totalNg\":" + std::to_string(r.totalNg) +
         "}}";
    return s;
}

}  // namespace vexlon::cli
