// The boot-screen skins of the graphic folder that a boot medium can carry: folders whose names are plain
// (Latin letters, digits, "_" and blanks) and that hold at least one of the menu, wait or popup images.
#pragma once

#include "common/dirEnum.h"

class graphicDirEnum : public dirEnum {
 public:
  graphicDirEnum();                                 // the program's graphic folder
  explicit graphicDirEnum(const char16_t* folder);  // another folder (ends with "\")
  bool accept() override;

  // The name rule alone; names longer than 260 units are refused.
  static bool isPlainName(const char16_t* name);
};
