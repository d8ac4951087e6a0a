/*
 * Answers address questions by scanning a fresh copy of the neighbour table on each call, so
 * nothing is cached between calls. One direction insists on a single match; the other takes the
 * first usable one.
 */
#include "common/arpLookup.h"

#include "common/MAC.h"
#include "common/ipv4Text.h"
#include "common/vxcLog.h"
#include "platform/win/arp.h"

#include <cstring>
#include <vector>

namespace {

// The log readers know these lines under the source name "misc3", the file that once held them.
void report(int line) { vxcLogError("misc3", line); }

}  // namespace

bool arpFindIPByMAC(const MAC& mac, std::uint32_t* ip) {
  if (!ip) {
    report(140);
    return false;
  }
  *ip = 0;
  char text[18];
  mac.toText(text);
  vxcLog("Search in ARP table for MAC %s", text);
  std::vector<arp::Entry> table;
  if (!arp::readTable(table)) return false;
  bool found = false;
  for (const arp::Entry& e : table) {
    if (!e.valid || e.physLength < 6 || std::memcmp(e.phys, mac.b, 6) != 0) continue;
    // A second match ends the search with *ip still holding the first address, so the caller may
    // use it only after true.
    if (found) return false;  // the MAC answers for more than one address
    found = true;
    *ip = e.ip;
    char dotted[16];
    ipToText(dotted, e.ip);
    vxcLog("Found in ARP table for IP %s", dotted);
  }
  return found;
}

bool arpFindMACByIP(MAC* mac, std::uint32_t ip) {
  if (ip == 0 || !mac) {
    report(190);
    return false;
  }
  std::vector<arp::Entry> table;
  if (!arp::readTable(table)) return false;
  for (const arp::Entry& e : table) {
    if (!e.valid || e.ip != ip) continue;
    std::uint8_t bytes[6] = {};
    // A shorter hardware address is padded with zeros; bytes beyond the sixth are dropped.
    std::memcpy(bytes, e.phys, e.physLength < 6 ? e.physLength : 6);
    mac->setBytes(bytes);
    if (mac->isValid()) return true;
    // An invalid address is wiped and the scan goes on, as a later entry may hold a valid one.
    mac->clear();
  }
  return false;
}
