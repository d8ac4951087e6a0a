// The service backend of the utility pages' tests: the test sets the services' states, a start or a stop moves
// them at once, and every start and stop asked for is recorded.
#pragma once

#include "platform/win/services.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vxctest {

struct scriptedServices : vxsvc::Backend {
  bool administrator = true;
  std::map<std::string, std::uint32_t, std::less<>> states;
  std::vector<std::string> asked;

  bool canAdminister() override { return administrator; }
  bool query(std::string_view name, vxsvc::Status& out, int* error) override {
    auto it = states.find(name);
    if (it == states.end()) {
      if (error) *error = vxsvc::errServiceDoesNotExist;
      return false;
    }
    out.state = it->second;
    return true;
  }
  // Only a stopped service starts, as the service manager has it.
  bool start(std::string_view name, int* error) override {
    asked.push_back("start " + std::string(name));
    auto it = states.find(name);
    if (it == states.end() || it->second != vxsvc::stateStopped) {
      if (error) *error = vxsvc::errAlreadyRunning;
      return false;
    }
    it->second = vxsvc::stateRunning;
    return true;
  }
  bool stop(std::string_view name, int* error) override {
    asked.push_back("stop " + std::string(name));
    auto it = states.find(name);
    if (it == states.end() || it->second == vxsvc::stateStopped) {
      if (error) *error = vxsvc::errNotActive;
      return false;
    }
    it->second = vxsvc::stateStopped;
    return true;
  }
};

}  // namespace vxctest
