// The router handed out on each server interface: "router_<interface address>" in the dhcp folder
// holds it; an interface without a file uses its own gateway.
#pragma once

#include "common/vxvector.h"

#include <cstdint>
#include <string>

struct netInterface;

struct routerEntry {
  std::uint32_t interfaceIP = 0;
  std::uint32_t router = 0;
};

class routers {
 public:
  // Rebuilds the list from the router files; files that say nothing useful are deleted.
  static void load();
  // The configured router of the interface, else its gateway; loads the list first when needed.
  static std::uint32_t get(const netInterface& record);
  // Sets, changes or (router 0 or the interface's own address) removes a router; false when the
  // router is not in the interface's subnet or its file cannot be written or removed (errno tells why; the
  // list then keeps what the file holds).
  static bool setRouter(std::uint32_t interfaceIP, std::uint32_t mask, std::uint32_t router);
  // The router file of an interface in the DHCP settings folder.
  static std::u16string routerFilePath(std::uint32_t interfaceIP);

  static fixedArray<routerEntry, 256>& list();
  static bool loaded();
  static void reset();  // empty and not loaded
};
