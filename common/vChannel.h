// A remote-desktop virtual channel of the console's own session, to the terminal whose remote-desktop
// connection the console runs in: the dynamic channel "VXDVC" when the session offers dynamic
// channels, else the static channel "VXVC". Outside such a session it simply never opens.
#pragma once

#include "platform/win/vchannel.h"

#include <cstdint>

class vChannel {
 public:
  static constexpr std::uint32_t chunkLength = 1600;
  static constexpr std::uint32_t pduHeaderLength = 8;
  // How long one read waits for the terminal's side (tests on a loaded machine may allow more).
  static inline std::uint32_t readTimeoutMs = 3000;

  vxvc::Handle handle = vxvc::invalid;
  std::uint8_t isStatic = 1;

  vChannel() = default;
  ~vChannel() { close(); }
  vChannel(const vChannel&) = delete;
  vChannel& operator=(const vChannel&) = delete;

  bool isOpen() const { return handle != vxvc::invalid; }
  void open();
  // One message into a buffer of at least chunkLength bytes: its size, or -1.
  std::int32_t read(std::uint8_t* destination);
  std::int32_t write(const void* data, std::uint32_t length);
  bool close();
};
