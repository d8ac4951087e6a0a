// What the console sends a terminal besides the online request: the commands over TCP port 514 (restart,
// shut down, update, the video modes) and the Wake-on-LAN magic packet.
#pragma once

#include <cstdint>
#include <string>

class fstream;
class MAC;

// The terminal command words, by index.
inline constexpr int terminalCommandRestart = 0, terminalCommandShutdown = 1, terminalCommandUpdate = 2,
                     terminalCommandVideoModes = 3;
// Sends one command to the terminal at the address (falling back to the address the neighbour table gives
// for the current terminal's MAC). With a reply buffer the reply text is handed back unchecked; without one
// it must be one of the confirmations, whose line goes to the current terminal's log. Every failure is shown
// in a box captioned "Внимание"; false.
bool sendTerminalCommand(std::uint32_t address, std::string* reply, int command);
inline bool sendTerminalCommand(std::uint32_t address, int command) {
  return sendTerminalCommand(address, nullptr, command);
}
// The request bytes of a command (11 + length of the word); 0 for an unknown index.
int buildTerminalCommandRequest(int command, char (&out)[64]);
// How long a command waits for the terminal's reply (milliseconds); tests shorten it.
void setTerminalReplyTimeoutForTests(int ms);

// Closes the holder's socket or file; a closed holder is left alone.
void closeSocketHolder(fstream& holder);

// Sends the magic packet for the MAC to the UDP port, once through each local interface; how many went out.
int sendMagicPackets(const MAC& target, std::uint16_t port);
// The Wake-on-LAN magic packet: six 0xFF, then the MAC 16 times.
void buildMagicPacket(const std::uint8_t mac[6], std::uint8_t (&packet)[102]);
