// A tiny version record for option-list tests: four options of known scopes and a check that refuses the
// value "bad" (any case), plus one option whose plug-in forgot its check.
//
//   alpha   scope 1 (configuration), default "A"
//   beta    scope 2 (connection),    default "B"
//   both    scope 3,                  default ""
//   hidden  scope 1 | 16,             default "H"
//   nocheck scope 1, processor without a check
#pragma once

#include "common/specABI.h"

#include <cstring>
#include <strings.h>

namespace vxtest {

inline uint8_t fakeCheck(const configOptionProcessor*, const vxBadString* value) {
  const char16_t* t = vxBadStringText(value);
  return !(t[0] && (t[0] | 0x20) == u'b' && (t[1] | 0x20) == u'a' && (t[2] | 0x20) == u'd' && t[3] == 0);
}
inline const configOptionProcessorOps fakeOps = {nullptr, nullptr, fakeCheck, nullptr};
inline const configOptionProcessorOps noCheckOps = {nullptr, nullptr, nullptr, nullptr};
inline const configOptionProcessor fakeProcessor = {&fakeOps};
inline const configOptionProcessor noCheckProcessor = {&noCheckOps};

inline const optionDescriptor fakeOptions[] = {
    {"alpha", u"A", u"", &fakeProcessor, SPEC_SCOPE_CONFIG, 0},
    {"beta", u"B", u"", &fakeProcessor, SPEC_SCOPE_CONNECTION, 0},
    {"both", u"", u"", &fakeProcessor, SPEC_SCOPE_CONFIG | SPEC_SCOPE_CONNECTION, 0},
    {"hidden", u"H", u"", &fakeProcessor, SPEC_SCOPE_CONFIG | SPEC_FLAG_HIDDEN, 0},
    {"nocheck", u"N", u"", &noCheckProcessor, SPEC_SCOPE_CONFIG, 0},
};

inline int32_t fakeCount() { return int32_t(sizeof fakeOptions / sizeof fakeOptions[0]); }
inline const optionDescriptor* fakeAt(int32_t i) { return i >= 0 && i < fakeCount() ? &fakeOptions[i] : nullptr; }
inline const optionDescriptor* fakeByName(const char* key) {
  for (const optionDescriptor& d : fakeOptions)
    if (strcasecmp(d.name, key) == 0) return &d;
  return nullptr;
}

inline const specRecord fakeSpec = {"9.9.99", fakeCount, fakeAt, fakeByName};

}  // namespace vxtest
