// The search for DHCP servers on the served networks: one DHCPDISCOVER broadcast from port 68 of
// each served interface, then five seconds of listening for BOOTREPLYs. A second DHCP server on the
// terminals' network disturbs network booting; the utilities pane shows what this finds.
#pragma once

#include "common/MAC.h"

#include <cstddef>
#include <cstdint>

class filtersockets;

inline constexpr std::size_t dhcpProbePacketSize = 548;
inline constexpr int dhcpServerListCapacity = 10;

struct dhcpServerList {
  std::uint32_t ip[dhcpServerListCapacity] = {};
  MAC mac[dhcpServerListCapacity];
  void clear();
};

// 1 when a server answered (buffer: one line per server, CR LF between), 0 otherwise (buffer untouched).
std::uint32_t findDHCPServers(char16_t (&buffer)[1024]);

void dhcpProbe_buildDiscover(std::uint8_t (&packet)[dhcpProbePacketSize], std::uint32_t xid);
void dhcpProbe_sendAll(filtersockets& set);
bool dhcpProbe_send(int socket, const std::uint8_t (&packet)[dhcpProbePacketSize], std::uint32_t destination);
bool dhcpProbe_listen(filtersockets& set, dhcpServerList& list);
// Records a server once; a server past the list's capacity is logged and not recorded.
void dhcpProbe_addServer(dhcpServerList& list, std::uint32_t address, std::int32_t& count);
bool dhcpProbe_macOf(std::uint32_t address, MAC& mac);

bool dhcpPacket_hasMagicCookie(const std::uint8_t* packet, std::size_t length);
bool dhcp_addOption(std::uint8_t (&packet)[dhcpProbePacketSize], std::uint8_t code, std::uint8_t length,
                    const void* data);
bool dhcp_setMessageType(std::uint8_t (&packet)[dhcpProbePacketSize], const void* data);
bool dhcp_setParameterRequestList(std::uint8_t (&packet)[dhcpProbePacketSize], const void* data);
bool dhcp_setMaxMessageSize(std::uint8_t (&packet)[dhcpProbePacketSize], const void* data);

// How long the probe listens (5000 ms in the product; tests shorten it).
void dhcpProbe_setListenTime(std::uint32_t ms);
