/*
 * Logs why the console ends when a signal ends it. Termination signals go through the ordinary
 * log, while a fatal one has its line built in a fixed buffer and written straight to a path
 * stored beforehand. watchEndingSignals() therefore prepares the path and the local time offset
 * before it installs any handler.
 */
#include "vxc/shell/consoleEnding.h"

#include "common/vxcLog.h"
#include "common/vxcLogSetup.h"
#include "platform/win/localTime.h"
#include "platform/win/signals.h"

#include <cstddef>
#include <ctime>

namespace {

constexpr const char* kSource = "win32";

// Writes the signal before it ends the process as it would have.
void terminationNoted(int sig) {
  vxcLogAt("END", kSource, __LINE__, "The console ends: %s (%d) received.", vxsig::name(sig), sig);
}

// ---- the fatal signals: nothing that locks or allocates from here on ----
char fatalLogPath[4096];
long localOffsetSeconds = 0;

// Text past 256 bytes is dropped, and no terminating zero is kept: n is the length.
struct lineBuffer {
  char text[256];
  std::size_t n = 0;
  void add(const char* s) {
    while (*s && n < sizeof text) text[n++] = *s++;
  }
  // Pads with zeros up to width, so 7 with width 2 gives "07"; longer numbers are not cut.
  void number(long v, int width) {
    char digits[24];
    int count = 0;
    // Negating as unsigned also holds for the smallest long, whose positive value does not fit a
    // long.
    unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
      digits[count++] = char('0' + u % 10);
      u /= 10;
    } while (u && count < 20);
    if (v < 0) add("-");
    for (int i = count; i < width; ++i) add("0");
    while (count) {
      const char c[2] = {digits[--count], 0};
      add(c);
    }
  }
};

// "[dd.mm.yyyy hh:mm:ss] " of the local time, by the offset taken when the handlers were set.
void addStamp(lineBuffer& b) {
  const long long t = static_cast<long long>(std::time(nullptr)) + localOffsetSeconds;
  long long days = t / 86400, seconds = t % 86400;
  // Division truncates towards zero, so t = -1 gives day 0 and second -1, corrected here to day -1
  // and second 86399.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  days += 719468;
  // Years run from 1 March, which puts the leap day last. Day 0 of 1970 becomes 719468: era 4,
  // year 369 of it, day 306, mp 10, hence 1 January; January and February add one to the year,
  // giving 1970.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153;
  const long day = long(dayOfYear - (153 * mp + 2) / 5 + 1);
  const long month = long(mp < 10 ? mp + 3 : mp - 9);
  const long year = long(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  b.add("[");
  b.number(day, 2);
  b.add(".");
  b.number(month, 2);
  b.add(".");
  b.number(year, 1);
  b.add(" ");
  b.number(long(seconds / 3600), 2);
  b.add(":");
  b.number(long(seconds / 60 % 60), 2);
  b.add(":");
  b.number(long(seconds % 60), 2);
  b.add("] ");
}

void fatalNoted(int sig) {
  lineBuffer b;
  addStamp(b);
  b.add("The console ends: fatal ");
  b.add(vxsig::name(sig));
  b.add(" (");
  b.number(sig, 1);
  b.add(").\r\n");
  vxsig::writeFromHandler(fatalLogPath, b.text, b.n);
}

}  // namespace

void watchEndingSignals() {
  if (!vxcLogPath(fatalLogPath, sizeof fatalLogPath)) fatalLogPath[0] = 0;
  vxtime::LocalTime local;
  // On failure the offset stays 0 and fatal lines carry UTC.
  if (vxtime::localTime(std::time(nullptr), local)) localOffsetSeconds = local.utcOffsetSeconds;
  vxsig::catchFatal(fatalNoted);
  if (!vxsig::watchTermination(terminationNoted)) vxcLogError(kSource, __LINE__);
}
