// Look-ups in the server's IPv4 neighbour table: the address of a MAC, the MAC of an address.
#pragma once

#include <cstdint>

class MAC;

// False when the MAC is not listed, or listed with more than one address.
bool arpFindIPByMAC(const MAC& mac, std::uint32_t* ip);
bool arpFindMACByIP(MAC* mac, std::uint32_t ip);
