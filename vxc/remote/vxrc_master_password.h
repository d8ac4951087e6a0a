// The password store's settings and its master password: whether and how accepted remote-control passwords are
// stored (HKCU "Software\Varnex\RARodove" "VXRC_savePasswords" and "VXRC_saveType"), the master key (the digest
// of the master password, held in memory only, never written), the check file "vxrc_key.vxc" by which the right
// master password is recognised, the master-password window, and the opening of files of the keys folder with
// the Retry/Cancel question.
//
// Everything here runs on the UI thread.
#pragma once

#include "common/aes_encrypt.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/win/msgwin.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct vxrcStoreState {
  // Set while its first byte is not 0; wiped is all zero.
  std::uint8_t masterKey[16] = {};
  std::uint8_t VXRC_savePasswords = 0;  // 0 off, else on
  std::uint32_t VXRC_saveType = 0;      // 0 built-in key material, 1 the master key
};
vxrcStoreState& vxrcStore();

// Reloads both settings from the registry; an unreadable key leaves both as they are, an absent value gives
// "off", resp. 1.
void loadVxrcSaveSettings();
// Stores the running settings.
bool saveVxrcSaveSettings();
// Stores the running choice of saving passwords with a new way of keeping them (VXRC_saveType); the console
// takes the new way only once it is stored, so that a failed write leaves it with the way the registry holds.
bool saveVxrcSaveSettings(std::uint32_t saveType);

bool masterKeyIsSet();
void masterKey_wipe();
// Copies n bytes into the master key: 0; a null source wipes it (22), so does n > 16 (34).
int masterKey_set(const void* source, std::size_t n);
// The master key becomes the password digest of the text (at most 16 bytes count); false when a byte has bit 7
// set, the key then as it was.
bool deriveMasterKey(const char* text);
bool masterKeyEncrypt(const std::uint8_t* input, std::uint8_t (&output)[kAesOutputSize], std::int32_t* length);
bool masterKeyDecrypt(const std::uint8_t* input, std::uint8_t (&output)[kAesOutputSize], std::int32_t* length);

// ---- files of the keys folder: a descriptor of the file layer, -1 for none ----
// Read: a missing file is created empty and private first (the reader then reads nothing); a symbolic link at the
// path is refused and logged, neither read through nor its target created. Write: the new content goes to a
// private (0600) file that vxfs::close(fd, true) puts in place of the old one. A failed open asks Retry/Cancel;
// Cancel gives false.
bool openKeysFileForRead(int* fd, std::u16string_view path);
bool openKeysFileForWrite(int* fd, std::u16string_view path);

// ---- the check file ----
std::u16string keyCheckFilePath();
// At most 256 bytes of the check file; false when it could not be read.
bool readKeyCheckFile(std::uint8_t (&buffer)[256], std::int32_t* size);
bool keyCheckValueFor(const std::uint8_t (&key)[16], std::uint8_t (&out)[kAesOutputSize], std::int32_t* length);
bool currentKeyCheckValue(std::uint8_t (&out)[kAesOutputSize], std::int32_t* length);
// Writes the check value of the master key; false (with one box when the file cannot be written) on failure.
bool vxrc_writeKeyCheck();
// The same for a key that is not (yet) the master key: a new master key is taken only once this succeeded.
bool vxrc_writeKeyCheckFor(const std::uint8_t (&key)[16]);
// 1 the key's check value is in the file, 0 another one is, -1 the key is not set, -2 the file could not be
// read, -3 the file holds no check value, -4 the check value could not be computed.
int vxrc_checkMasterPassword(const std::uint8_t (&key)[16]);

// Makes sure the master key is known, asking for the master password when it is not. reading: a stored
// password is to be deciphered (else one is about to be stored). False: no master key.
bool vxrc_requireMasterPassword(bool reading);

// ---- the master-password window "VXMasterName" ----
// True when the master key is set when the window has gone.
bool VXMasterDialog(bool reading);
vxwin::LRESULT masterPasswordWndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam);
// The show/hide button of a password input: the input named by its attribute "input" switches between hidden
// and plain text and gets the focus.
void masterPassword_toggleView(HWND window, HELEMENT button);

// ---- shared with the remote-control password window ----
// Loads the dialog document (the skin's body and button styles, the edit menus) with the body into the window.
void vxrcDialog_loadPage(HWND window, const std::u16string& body);
// The input's text as UTF-8 (empty when missing); the caller wipes it.
std::string vxrcDialog_inputText(HWND window, const char* selector, bool* found);
