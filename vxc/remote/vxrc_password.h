// The remote-control password window "VXRCPasswordName": the user types the password of a terminal, and the
// window hands back its hash (never the text). Its check box switches the storing of accepted passwords, its link
// opens the password-storage page of the utilities. It opens centred over the main window and keeps no place.
#pragma once

#include "platform/htmlayout/htmlayout.h"
#include "platform/win/msgwin.h"

// Runs the window. On return the buffer holds the 32 hexadecimal digits of the hash and a NUL, or 33 zero
// bytes; true when a hash was given.
bool VXRCPasswordDialog(char (&password)[33]);

vxwin::LRESULT vxrcPasswordDialog_wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam);
void vxrcPassword_onOk();
void vxrcPassword_toggleView(HELEMENT button);
bool vxrcPassword_onClick(HELEMENT element);
