// The server's IPv4 neighbour (ARP) table.
//
// The real table comes from /proc/net/arp; tests install a table of their own with setNeighbourSource().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arp {

struct Entry {
  std::uint32_t ip = 0;       // as in memory: the first byte of the dotted text is the lowest-addressed byte
  std::uint8_t phys[8] = {};  // physical address, physLength bytes used
  std::uint32_t physLength = 0;
  bool valid = false;  // false for an incomplete entry (no answer yet)
  std::string device;  // interface name
};

class NeighbourSource {
 public:
  virtual ~NeighbourSource() = default;
  // Fills the table; false with errno when it cannot be read.
  virtual bool read(std::vector<Entry>& out) = 0;
};

// Reads /proc/net/arp, or the file given.
class ProcNeighbourSource : public NeighbourSource {
 public:
  explicit ProcNeighbourSource(std::string path = "/proc/net/arp") : path_(std::move(path)) {}
  bool read(std::vector<Entry>& out) override;

 private:
  std::string path_;
};

// Parses the text of /proc/net/arp.
bool parseProcArp(const std::string& text, std::vector<Entry>& out);

// The table's source for the whole process; null restores the real one. The caller keeps ownership.
void setNeighbourSource(NeighbourSource* source);
bool readTable(std::vector<Entry>& out);

// A fixed table for tests.
class FixedNeighbourSource : public NeighbourSource {
 public:
  std::vector<Entry> entries;
  bool fail = false;
  bool read(std::vector<Entry>& out) override {
    if (fail) return false;
    out = entries;
    return true;
  }
};

}  // namespace arp
