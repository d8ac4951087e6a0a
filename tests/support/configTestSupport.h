// Small helpers shared by the configuration tests: a handler that records the pairs it is given, and a
// capture of the log lines and error reports written while it lives.
#pragma once

#include "common/textConfigFile.h"
#include "common/vxcLogSetup.h"

#include <string>
#include <utility>
#include <vector>

namespace vxtest {

using ConfigPairs = std::vector<std::pair<std::string, std::u16string>>;

struct PairRecorder : CL {
  ConfigPairs pairs;
  bool onLine(const char* key, const char16_t* value, const specRecord*) override {
    pairs.emplace_back(key, value);
    return true;
  }
};

class LogCapture {
 public:
  struct Report {
    std::string source;
    int line;
    std::string text;
  };

  LogCapture() {
    vxcLogSetReportHook(&onReport, this);
    vxcLogSetLineSink(&onLine, this);
  }
  ~LogCapture() {
    vxcLogSetReportHook(nullptr, nullptr);
    vxcLogSetLineSink(nullptr, nullptr);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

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

  std::vector<Report> reports;
  std::vector<std::string> lines;

 private:
  static void onReport(void* self, const char*, const char* source, int line, const char* text) {
    static_cast<LogCapture*>(self)->reports.push_back({source ? source : "", line, text ? text : ""});
  }
  static void onLine(void* self, const char* line, std::size_t length) {
    static_cast<LogCapture*>(self)->lines.emplace_back(line, length);
  }
};

}  // namespace vxtest

#include "common/configFile.h"
#include "common/specABI.h"

namespace vxtest {

inline std::string narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

inline std::string describeOptions(const optionList& list) {
  std::string out;
  for (std::uint32_t i = 0; i < list.count(); ++i) {
    if (!out.empty()) out += ",";
    out += list.at(i)->key.text;
    out += "=";
    out += narrow(list.at(i)->value.text);
  }
  return out;
}

// A compact picture of a configuration: "o[a=1] t[T1,T2] m1[{C1 x=2}|h{C2}] m2[]"; an entry is its name and
// its own options, "h" marks a hidden screen.
inline std::string describe(const configFile& c) {
  std::string out = "o[" + describeOptions(c.options) + "] t[";
  for (std::uint32_t i = 0; i < c.templateNames.count; ++i) {
    if (i) out += ",";
    out += c.templateNames.item[i]->text;
  }
  out += "]";
  for (int m = 0; m < 2; ++m) {
    out += m == 0 ? " m1[" : " m2[";
    const screenList& list = c.screens(m == 1);
    for (std::uint32_t s = 0; s < list.count; ++s) {
      if (s) out += "|";
      if (list.item[s]->hidden) out += "h";
      out += "{";
      const auto& entries = list.item[s]->connections;
      for (std::uint32_t e = 0; e < entries.count; ++e) {
        if (e) out += ";";
        out += entries.item[e]->name.text;
        const std::string opts = describeOptions(entries.item[e]->options);
        if (!opts.empty()) out += " " + opts;
      }
      out += "}";
    }
    out += "]";
  }
  return out;
}

// A version table for tests: "video" and "display" are common options, "server" and "protocol" belong to
// connections, "keyboard" may stand in both, "secret" in neither. Lookups ignore case and answer with the
// catalogue's spelling, as a plug-in may.
struct TestSpec {
  static const optionDescriptor* byName(const char* key) {
    static const optionDescriptor table[] = {
        {"video", u"auto", nullptr, nullptr, SPEC_SCOPE_CONFIG, 0},
        {"display", u"1024x768", nullptr, nullptr, SPEC_SCOPE_CONFIG, 0},
        {"server", u"", nullptr, nullptr, SPEC_SCOPE_CONNECTION, 0},
        {"protocol", u"rdp", nullptr, nullptr, SPEC_SCOPE_CONNECTION, 0},
        {"keyboard", u"us", nullptr, nullptr, SPEC_SCOPE_CONFIG | SPEC_SCOPE_CONNECTION, 0},
        {"secret", u"", nullptr, nullptr, SPEC_FLAG_HIDDEN, 0},
    };
    for (const auto& d : table) {
      std::size_t i = 0;
      for (; d.name[i] && key[i]; ++i) {
        char a = d.name[i], b = key[i];
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) break;
      }
      if (!d.name[i] && !key[i]) return &d;
    }
    return nullptr;
  }
  static std::int32_t count() { return 6; }
  static const optionDescriptor* byIndex(std::int32_t) { return nullptr; }
  static const specRecord* record() {
    static const specRecord r{"9.9.99", &count, &byIndex, &byName};
    return &r;
  }
};

}  // namespace vxtest
