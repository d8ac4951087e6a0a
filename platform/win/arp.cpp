/*
 * Turns the kernel's text listing of IPv4 neighbours into Entry records, with a process-wide hook
 * for taking them from elsewhere. readTable() asks the installed source or, when none is set, a
 * temporary ProcNeighbourSource, which reads its file and passes the text to parseProcArp().
 */
#include "platform/win/arp.h"

#include "platform/win/files.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace arp {

namespace {
std::atomic<NeighbourSource*> gSource{nullptr};
}  // namespace

bool parseProcArp(const std::string& text, std::vector<Entry>& out) {
  out.clear();
  std::istringstream in(text);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {  // "IP address       HW type     Flags       HW address            Mask     Device"
      header = false;
      continue;
    }
    std::istringstream fields(line);
    std::string ipText, hwType, flags, hw, mask, device;
    // A line with fewer than six columns is skipped, not treated as an error.
    if (!(fields >> ipText >> hwType >> flags >> hw >> mask >> device)) continue;
    Entry e;
    in_addr a{};
    if (::inet_pton(AF_INET, ipText.c_str(), &a) != 1) continue;
    e.ip = a.s_addr;
    unsigned b[8];
    int n = std::sscanf(hw.c_str(), "%x:%x:%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    // sscanf gives EOF (-1) when the text ends before a first match; eight conversions at most
    // keep the loop inside phys.
    if (n < 0) n = 0;
    for (int i = 0; i < n; ++i) e.phys[i] = std::uint8_t(b[i]);
    e.physLength = std::uint32_t(n);
    unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
    e.valid = (f & 0x2) != 0;  // ATF_COM: the neighbour answered
    e.device = device;
    out.push_back(e);
  }
  return true;
}

bool ProcNeighbourSource::read(std::vector<Entry>& out) {
  std::string text;
  if (!vxfs::readFile(vxfs::consolePath(path_), text)) return false;
  return parseProcArp(text, out);
}

// Only the pointer is atomic, so the source must outlive any readTable() call that may have loaded
// it.
void setNeighbourSource(NeighbourSource* source) { gSource.store(source); }

bool readTable(std::vector<Entry>& out) {
  NeighbourSource* s = gSource.load();
  if (s) return s->read(out);
  ProcNeighbourSource real;
  return real.read(out);
}

}  // namespace arp
