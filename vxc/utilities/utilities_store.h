// The password-storage page (utility 1): how the stored remote-control passwords are enciphered, under the
// built-in key material or under a master password, which this page sets.
#pragma once

#include <string>

// Appends the page to out; the form without an argument gives the page alone.
void vxrcStore_page(std::u16string& out);
std::u16string vxrcStore_page();
// The page's "Сохранить": the choice, and with the master password the new key and its check file, then both
// settings to the registry and the page built again. A refusal keeps what was typed and writes nothing.
void vxrcStore_onSaveEncrypted();
