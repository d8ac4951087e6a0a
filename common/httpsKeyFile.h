// The HTTPS service's key file, which the utility pages write for the boot services.
#pragma once

// Writes "HTTPS_key.vxc" in the keys folder: the byte "0" and the AES cipher text (under the built-in key
// material) of the password's 32-digit hash, 49 bytes, for the HTTPS service's administrator "admin". The
// password is the bytes before the first NUL, at most 16 (the buffer holds at least 17 bytes; byte 16 becomes
// NUL). The file is replaced whole and readable by its owner only. Every failure to open or write it is reported;
// false then, with errno set, and the file that was there stays as it was. The page that saves tells the user.
bool writeHttpsKeyFile(char* password);
