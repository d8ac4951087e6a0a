// The remote-desktop speed test between the console and the terminal whose session it runs in.
//
// Every message is one channel write and one channel read: a code byte (1 start of a data phase, 2 its end,
// 3 data, 4 the terminal's count of received data messages as text), a byte 0, the payload length as u16
// little-endian (at most 1024) and the payload. First the console sends data for the sending time, then the
// terminal answers its count and sends data back; every data message counts as one kilobyte.
#pragma once

#include <cstdint>
#include <string>

class vChannel;

inline constexpr std::uint8_t speedCodeStart = 1, speedCodeEnd = 2, speedCodeData = 3, speedCodeCount = 4;
inline constexpr std::uint32_t speedPayloadMax = 1024;
inline constexpr std::uint32_t speedMessageSize = 4 + speedPayloadMax;
inline constexpr std::uint32_t speedBlockSize = 10240;

struct speedTestMessage {
  std::uint8_t code;
  std::uint8_t zero;
  std::uint8_t lengthLow;
  std::uint8_t lengthHigh;
  std::uint8_t payload[speedPayloadMax];

  std::uint32_t length() const { return std::uint32_t(lengthLow) | std::uint32_t(lengthHigh) << 8; }
  void setLength(std::uint32_t n) {
    lengthLow = std::uint8_t(n);
    lengthHigh = std::uint8_t(n >> 8);
  }
};
static_assert(sizeof(speedTestMessage) == speedMessageSize);

// The durations of the protocol, in milliseconds; tests shorten them.
struct speedTestTiming {
  std::uint32_t sendMs = 20000;     // the console's sending phase lasts at least this long
  std::uint32_t waitMs = 5000;      // a wait for one code gives up after this (plus one read)
  std::uint32_t receiveMs = 40000;  // the receiving phase ends this long after the terminal's start message
};
speedTestTiming& speedTest_timing();

bool speedTest_writeMessage(const speedTestMessage& message, vChannel& channel);
bool speedTest_readMessage(speedTestMessage& message, vChannel& channel);
bool speedTest_checkMessage(speedTestMessage& message, std::int32_t receivedSize);
void speedTest_fillPacket(speedTestMessage& message);
void initSpeedTestBlock();
bool speedTest_waitMessage(std::uint8_t code, speedTestMessage& message, vChannel& channel);
bool speedTest_send(std::uint32_t& count, std::uint32_t& ms, vChannel& channel);
bool speedTest_receive(std::uint32_t& count, std::uint32_t& ms, vChannel& channel);

// Whole kilobytes per second of a phase. An elapsed time of 0 has no speed (0), and a speed beyond the signed
// 32-bit range is cut to its largest value.
std::int32_t speedTest_speed(std::uint32_t count, std::uint32_t ms);
// The payload of a count message as text: each byte one character, up to the first 0 or the payload's end.
std::u16string speedTest_countText(const speedTestMessage& message);
