// The server's IPv4 neighbour (ARP) table.
//
// The real table comes from /proc/net/arp; tests install a table of their own with setNeighbourSource().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arp {

struct entry {
  std::uint32_t ip = 0;       // as in memory: the first byte of the dotted text is the lowest-addressed byte
  std::uint8_t phys[8] = {};  // physical address, physLength bytes used
  std::uint32_t physLength = 0;
  bool valid = false;  // false for an incomplete entry (no answer yet)
  std::string device;  // interface name
};

class neighbourSource {
 public:
  virtual ~neighbourSource() = default;
  // Fills the table; false with errno when it cannot be read.
  virtual bool read(std::vector<entry>& out) = 0;
};

// Reads /proc/net/arp, or the file given.
class procNeighbourSource : public neighbourSource {
 public:
  explicit procNeighbourSource(std::string path = "/proc/net/arp") : path_(std::move(path)) {}
  bool read(std::vector<entry>& out) override;

 private:
  std::string path_;
};

// Parses the text of /proc/net/arp.
bool parseProcArp(const std::string& text, std::vector<entry>& out);

// The table's source for the whole process; null restores the real one. The caller keeps ownership.
void setNeighbourSource(neighbourSource* source);
bool readTable(std::vector<entry>& out);

// A fixed table for tests.
class fixedNeighbourSource : public neighbourSource {
 public:
  std::vector<entry> entries;
  bool fail = false;
  bool read(std::vector<entry>& out) override {
    if (fail) return false;
    out = entries;
    return true;
  }
};

}  // namespace arp
