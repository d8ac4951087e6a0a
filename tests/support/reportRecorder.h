// Test helper: records every report and log line instead of writing them anywhere.
//
// While an instance lives, vxcLogAt reports are collected as {tag, source, line, text} and every
// whole log line is captured (no file, no stderr). Lines are recorded under the log lock.
#pragma once

#include "common/vxcLogSetup.h"

#include <mutex>
#include <string>
#include <vector>

struct RecordedReport {
  std::string tag;
  std::string source;
  int line;
  std::string text;
};

class ReportRecorder {
 public:
  ReportRecorder() {
    vxcLogSetReportHook(&ReportRecorder::onReport, this);
    vxcLogSetLineSink(&ReportRecorder::onLine, this);
  }
  ~ReportRecorder() {
    vxcLogSetReportHook(nullptr, nullptr);
    vxcLogSetLineSink(nullptr, nullptr);
  }
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  std::vector<RecordedReport> reports() const {
    std::lock_guard<std::mutex> g(m_);
    return reports_;
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> g(m_);
    return lines_;
  }
  // Source and line of every report so far, as "source:line", in order.
  std::vector<std::string> places() const {
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::string> out;
    for (const auto& r : reports_) out.push_back(r.source + ":" + std::to_string(r.line));
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> g(m_);
    reports_.clear();
    lines_.clear();
  }

 private:
  static void onReport(void* ctx, const char* tag, const char* source, int line, const char* text) {
    auto* self = static_cast<ReportRecorder*>(ctx);
    std::lock_guard<std::mutex> g(self->m_);
    self->reports_.push_back({tag ? tag : "", source ? source : "", line, text ? text : ""});
  }
  static void onLine(void* ctx, const char* line, std::size_t n) {
    auto* self = static_cast<ReportRecorder*>(ctx);
    std::lock_guard<std::mutex> g(self->m_);
    self->lines_.emplace_back(line, n);
  }

  mutable std::mutex m_;
  std::vector<RecordedReport> reports_;
  std::vector<std::string> lines_;
};
