/*
 * Times bulk transfer over a vChannel in both directions. Sending puts a run of data messages
 * between a start and an end code and counts them until the sending time is used up; receiving
 * waits for the peer's start code, then counts data until the end code or a time limit. Both hand
 * back a count and milliseconds, from which speedTest_speed makes a rate. Outgoing payloads are
 * cut from one random block shared by the process, so initSpeedTestBlock has to run before
 * speedTest_fillPacket.
 */
#include "common/speedTest.h"

#include "common/vChannel.h"
#include "common/vxcLog.h"
#include "platform/win/msgwin.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

constexpr const char* kSource = "speedTest";

// Null until initSpeedTestBlock succeeds; afterwards it is kept and reused by later tests.
std::uint8_t* randomBlock = nullptr;

// The channel hands over at most one chunk and its header; a message never fills it.
constexpr std::uint32_t readBufferSize = vChannel::chunkLength + vChannel::pduHeaderLength;

std::uint32_t ticks() { return vxwin::tickCount(); }

// A channel whose peer went away fails every read at once: the waits then pause instead of spinning.
bool readOrPause(speedTestMessage& message, vChannel& channel) {
  if (channel.isOpen() && speedTest_readMessage(message, channel)) return true;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return false;
}

void writeCode(speedTestMessage& m, std::uint8_t code) {
  std::memset(&m, 0, sizeof m);
  m.code = code;
}

}  // namespace

speedTestTiming& speedTest_timing() {
  static speedTestTiming timing;
  return timing;
}

bool speedTest_writeMessage(const speedTestMessage& message, vChannel& channel) {
  if (!channel.isOpen()) return false;
  std::uint32_t length = message.length();
  // The length field can state up to 65535, but the payload array ends at 1024; the cut keeps the
  // write inside the message.
  if (length > speedPayloadMax) length = speedPayloadMax;
  return channel.write(&message, 4 + length) > 0;
}

bool speedTest_checkMessage(speedTestMessage& message, std::int32_t receivedSize) {
  if (message.code < speedCodeStart || message.code > speedCodeCount) {
    vxcLog("Incorrect message code %d", int(message.code));
    return false;
  }
  // The size must match exactly: a stated length of 1024 needs 1028 received bytes.
  if (std::int64_t(receivedSize) != std::int64_t(message.length()) + 4) {
    // speedTest_waitMessage ignores the read's result and looks only at the code, so a message of
    // the wrong length must lose its code or it would still count as a match.
    message.code = 0;
    vxcLog("Incorrect message length %d", int(message.length()));
    return false;
  }
  return true;
}

bool speedTest_readMessage(speedTestMessage& message, vChannel& channel) {
  if (!channel.isOpen()) return false;
  std::memset(&message, 0, sizeof message);
  std::uint8_t buffer[readBufferSize];
  const std::int32_t n = channel.read(buffer);
  // The upper bound keeps the copy inside the message, since the read buffer is sized by the
  // channel's chunk and not by the message.
  if (n < 4 || n > std::int32_t(speedMessageSize)) return false;
  std::memcpy(&message, buffer, std::size_t(n));
  return speedTest_checkMessage(message, n);
}

void initSpeedTestBlock() {
  if (randomBlock) return;
  randomBlock = static_cast<std::uint8_t*>(std::malloc(speedBlockSize));
  if (!randomBlock) {
    errno = ENOMEM;
    vxcLogError(kSource, __LINE__);
    return;
  }
  std::srand(unsigned(std::time(nullptr)));
  // The byte comes from bits 4 to 11 of the random number: 0x1234 gives 0x23.
  for (std::uint32_t i = 0; i < speedBlockSize; ++i) randomBlock[i] = std::uint8_t((std::rand() & 0x7FFF) >> 4);
}

void speedTest_fillPacket(speedTestMessage& message) {
  writeCode(message, speedCodeData);
  if (!randomBlock) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // r AND 9 picks one of four offsets (0, 1, 8 and 9 kilobytes), as the terminals have always seen it.
  const std::uint32_t offset = 1024u * (std::uint32_t(std::rand()) & 9u);
  message.setLength(speedPayloadMax);
  // The largest offset, 9216, plus 1024 ends exactly at the block's 10240 bytes; a larger payload
  // or a smaller block would read past the end.
  std::memcpy(message.payload, randomBlock + offset, speedPayloadMax);
}

bool speedTest_waitMessage(std::uint8_t code, speedTestMessage& message, vChannel& channel) {
  const std::uint32_t start = ticks();
  // On a closed channel the read returns before it clears the message, so a code left from earlier
  // could otherwise match.
  message.code = 0;
  for (;;) {
    readOrPause(message, channel);
    if (message.code == code) return true;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 32.
    if (ticks() - start >= speedTest_timing().waitMs) return false;
  }
}

bool speedTest_send(std::uint32_t& count, std::uint32_t& ms, vChannel& channel) {
  count = 0;
  ms = 0;
  speedTestMessage message;
  writeCode(message, speedCodeStart);
  if (!speedTest_writeMessage(message, channel)) return false;
  const std::uint32_t start = ticks();
  initSpeedTestBlock();
  do {
    speedTest_fillPacket(message);
    if (!speedTest_writeMessage(message, channel)) return false;
    ++count;
    // Measured after the write, so at least one packet goes out and ms includes the write that
    // passed the limit.
    ms = ticks() - start;
  } while (ms < speedTest_timing().sendMs);
  writeCode(message, speedCodeEnd);
  return speedTest_writeMessage(message, channel);
}

bool speedTest_receive(std::uint32_t& count, std::uint32_t& ms, vChannel& channel) {
  count = 0;
  ms = 0;
  const std::uint32_t start = ticks();
  speedTestMessage message;
  if (!speedTest_waitMessage(speedCodeStart, message, channel)) return false;
  // The time limit counts from here, while ms counts from the call and so includes the wait for
  // the start code.
  const std::uint32_t phaseStart = ticks();
  for (;;) {
    if (readOrPause(message, channel)) {
      if (message.code == speedCodeData) ++count;
      else if (message.code == speedCodeEnd) break;
    }
    if (ticks() - phaseStart >= speedTest_timing().receiveMs) break;
  }
  ms = ticks() - start;
  return true;
}

std::int32_t speedTest_speed(std::uint32_t count, std::uint32_t ms) {
  // A phase that took no measurable time has no speed; a tiny one must not overflow the conversion.
  if (ms == 0) return 0;
  // 2000 messages in 20000 ms give 10000 hundredths, so 100 kilobytes per second.
  const double hundredths = double(count) * 100.0 / (double(ms) / 1000.0);
  // Converting a double beyond the int32 range is undefined, so such a speed becomes 21474836, the
  // largest whole result the division below can give.
  if (!(hundredths < double(INT32_MAX))) return INT32_MAX / 100;
  return std::int32_t(hundredths) / 100;
}

std::u16string speedTest_countText(const speedTestMessage& message) {
  std::u16string text;
  std::uint32_t length = message.length();
  if (length > speedPayloadMax) length = speedPayloadMax;
  for (std::uint32_t i = 0; i < length && message.payload[i]; ++i) text += char16_t(message.payload[i]);
  return text;
}
