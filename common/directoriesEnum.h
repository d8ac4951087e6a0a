// The version folders of a folder: names that fit "?.?.??" and are folders (a link never counts).
#pragma once

#include "common/dirEnum.h"

class directoriesEnum : public dirEnum {
 public:
  explicit directoriesEnum(const char16_t* folder) : dirEnum(folder, "*") {}
  bool accept() override;
  // "?.?.??" as the file layer's mask rule applies it: "6.2.7" fits as well as "6.2.79".
  static bool fitsVersionMask(const char16_t* name);
};
