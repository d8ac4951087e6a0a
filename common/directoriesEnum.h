// The version folders of a folder: names that fit "?.?.??" and are folders (a link never counts).
#pragma once

#include "common/dirEnum.h"

class directoriesEnum : public dirEnum {
public:
    explicit directoriesEnum(const char16_t* folder) : dirEnum(folder, "?.?.??") {}
    bool accept() override;
};
