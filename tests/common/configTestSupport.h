// Small helpers shared by the configuration tests: a handler that records the pairs it is given, and a
// capture of the log lines and error reports written while it lives.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/textConfigFile.h"
#include "common/vxcLog.h"

namespace vxtest {

using configPairs = std::vector<std::pair<std::string, std::u16string>>;

// Stores each pair by value in the order received, duplicates included. Both strings are built
// from zero-terminated pointers, so neither may be null.
struct pairRecorder : CL {
    configPairs pairs;
    bool onLine(const char* key, const char16_t* value, const specRecord*) override {
        pairs.emplace_back(key, value);
        return true;
    }
};

class logCapture {
public:
    struct report {
        std::string source;
        int line;
        std::string text;
    };

    // The hooks keep a plain pointer to this object, so it has to stay at one address until the
    // destructor takes them out.
    logCapture() {
        vxcLogSetReportHook(&onReport, this);
        vxcLogSetLineSink(&onLine, this);
    }
    // Sets both hooks to none instead of putting back earlier ones, so captures must not overlap:
    // the first to end silences the other.
    ~logCapture() {
        vxcLogSetReportHook(nullptr, nullptr);
        vxcLogSetLineSink(nullptr, nullptr);
    }
    // A copy's destructor would clear the hooks while the original still expects lines.
    logCapture(const logCapture&) = delete;
    logCapture& operator=(const logCapture&) = delete;

    bool hasReport(const std::string& source, int line) const {
        for (const auto& r : reports)
            if (r.source == source && r.line == line) return true;
        return false;
    }
    bool hasLine(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::vector<report> reports;
    std::vector<std::string> lines;

private:
    static void onReport(void* self, const char*, const char* source, int line, const char* text) {
        // A null source or text is stored as an empty string, because std::string must not be
        // built from null.
        static_cast<logCapture*>(self)->reports.push_back({source ? source : "", line, text ? text : ""});
    }
    static void onLine(void* self, const char* line, std::size_t length) {
        static_cast<logCapture*>(self)->lines.emplace_back(line, length);
    }
};

}  // namespace vxtest
