/*
 * Holds two constant tables, one of reader kinds and one of known USB readers, and builds the text
 * of USB identifiers that goes with a kind. The tables are joined only by the mask value, so a bit
 * changed in one has to be changed in the other. A kind's bit does not follow from its position:
 * the third kind uses bit 22. smartCardReaders_text scans the whole USB table and passes each
 * matching row to smartCardReaders_appendId, which adds the identifiers one at a time. The
 * caller's buffer is the only state between those calls, and whether it is empty decides the
 * punctuation.
 */
#include "common/smartCardReaders.h"

#include "common/textCopy.h"
#include "common/textFormat.h"

#include <cstring>

// Reader kinds, one bit each, in the order the choice lists them.
const smartCardReaderKind smartCardReaderKinds[51] = {
    {1ull << 0, "auto", u"Автоматически определить ридер"},
    {1ull << 1, "etoken", u"Aladdin eToken"},
    {1ull << 22, "jacarta", u"JaCarta"},
    {1ull << 23, "jacarta_0402", u"JaCarta LT (0402)"},
    {1ull << 2, "rutoken", u"Rutoken"},
    {1ull << 3, "rutoken_scr", u"Rutoken SCR 3001"},
    {1ull << 4, "acr122", u"ACR122"},
    {1ull << 5, "acs", u"ASC CCID USB"},
    {1ull << 6, "acr128u", u"ACR1281U"},
    {1ull << 7, "acr3901u", u"ACR3901U"},
    {1ull << 8, "acr39u", u"ACR39U, some devices are not supported"},
    {1ull << 9, "acr38u", u"ACR38U"},
    {1ull << 10, "ezzccid", u"Castles EZCCID"},
    {1ull << 11, "gempctwin", u"Gemplus"},
    {1ull << 12, "gempckey", u"Gemplus"},
    {1ull << 13, "ibank2_blue", u"iBank2Key"},
    {1ull << 44, "omni1021", u"OMNIKEY 1021"},
    {1ull << 14, "omnikey", u"OMNIKEY"},
    {1ull << 20, "omni3021", u"OMNIKEY"},
    {1ull << 21, "omni3x21", u"OMNIKEY"},
    {1ull << 15, "asedrive", u"Athena ASEDrive"},
    {1ull << 16, "multisoft", u"MultiSoft SCR2"},
    {1ull << 17, "trustscreen", u"Trustscreen"},
    {1ull << 18, "watchdata", u"Watchdata"},
    {1ull << 19, "cryptomate64", u"CryptoMate64"},
    {1ull << 24, "esmart", u"ESMART"},
    {1ull << 25, "safetouch", u"SafeTouch"},
    {1ull << 26, "identive_5710", u"Identive CLOUD 2700 F"},
    {1ull << 27, "identive_5810", u"Identive CLOUD 2700 R"},
    {1ull << 28, "angara", u"ANGARA"},
    {1ull << 29, "starsign", u"StarSign CUT"},
    {1ull << 30, "vdtoken", u"vdToken"},
    {1ull << 31, "avtor", u"Avtor SecureToken"},
    {1ull << 32, "ezio", u"Ezio Shield Pro"},
    {1ull << 33, "dell", u"Dell Smart Card Reader Keyboard"},
    {1ull << 34, "kobil", u"KOBIL Smart Token"},
    {1ull << 35, "minilector", u"miniLector EVO"},
    {1ull << 36, "DigitalDNA", u"Digital-DNA"},
    {1ull << 37, "avbign", u"AvBign"},
    {1ull << 38, "scr3311", u"SCR33x"},
    {1ull << 39, "au9540", u"Generic EMV (AU9540)"},
    {1ull << 40, "ePass2003", u"ePass2003"},
    {1ull << 41, "ePass2003Auto", u"ePass2003 Auto"},
    {1ull << 42, "scr301", u"Feitian SCR301"},
    {1ull << 43, "acr1252", u"ACR1252"},
    {1ull << 45, "almaz1c", u"Almaz-1C"},
    {1ull << 46, "JCR721", u"JCR721"},
    {1ull << 47, "yubikey_ofc", u"YubiKey"},
    {1ull << 48, "tokenMe_CC_v2", u"tokenMe CC v2"},
    {1ull << 49, "iToken", u"iToken"},
    {1ull << 50, "HWDSSL", u"HWDSSL"},
};

// Known readers and tokens by USB identifiers; a row with vendor 0 lists none.
const smartCardReaderUsbId smartCardReaderUsbIds[57] = {
    {1ull << 6, 22, 0x072f, 0x2224, 0x0000, "ACS ACR1281 1S Dual Reader ICC 0"},
    {1ull << 7, 23, 0x072f, 0xb000, 0x0000, "ACS ACR3901U ICC Reader 0"},
    {1ull << 8, 24, 0x072f, 0xb100, 0x0000, "ACS ACR39U ICC Reader 0"},
    {1ull << 9, 25, 0x072f, 0x9000, 0x0000, "ACS ACR38U 0"},
    {1ull << 1, 1, 0x0529, 0x0620, 0x0000, "Aladdin Token JC 0"},
    {1ull << 22, 2, 0x24dc, 0x0101, 0x0000, "ARDS JaCarta 0"},
    {1ull << 22, 3, 0x24dc, 0x0102, 0x0000, "ARDS ZAO JaCarta LT 0"},
    {1ull << 23, 4, 0x24dc, 0x0402, 0x0000, "Aladdin R.D. JaCarta LT 0"},
    {1ull << 2, 5, 0x0a89, 0x0020, 0x0000, "Aktiv Co. ruToken 0"},
    {1ull << 2, 6, 0x0a89, 0x0060, 0x0000, "Rutoken Magistra 0"},
    {1ull << 2, 7, 0x0a89, 0x0030, 0x0000, "Aktiv Rutoken ECP 0"},
    {1ull << 2, 8, 0x0a89, 0x0025, 0x0000, "Aktiv Rutoken lite 0"},
    {1ull << 3, 9, 0x0a89, 0x0069, 0x0000, "Aktiv Rutoken SCR 3001 Reader 0"},
    {1ull << 4, 10, 0x072f, 0x2200, 0x0000, "ACS ACR122 0"},
    {1ull << 10, 11, 0x0ca6, 0x00a0, 0x0000, "CASTLES EZCCID Smart Card Reader 0"},
    {1ull << 11, 12, 0x08e6, 0x3437, 0x0000, "Gemplus USB Smart Card Reader 0"},
    {1ull << 12, 13, 0x08e6, 0x3438, 0x0000, "Gemalto USB Key Smart Card Reader 0"},
    {1ull << 13, 14, 0x23a0, 0x0002, 0x0004, "BIFIT iBank2Key 0"},
    {1ull << 14, 15, 0x076b, 0x5321, 0x0000, "OMNIKEY CardMan 5x21 0"},
    {1ull << 14, 16, 0x0000, 0x0000, 0x0000, "OMNIKEY CardMan 5x21-CL 0"},
    {1ull << 44, 17, 0x076b, 0x1021, 0x0000, "OMNIKEY Smart Card Reader USB 0"},
    {1ull << 20, 18, 0x076b, 0x3021, 0x3022, "OMNIKEY AG Smart Card Reader USB 0"},
    {1ull << 21, 19, 0x076b, 0x3031, 0x0000, "HID Global OMNIKEY 3x21 Smart Card Reader 0"},
    {1ull << 15, 20, 0x0dc3, 0x1004, 0x0000, "Athena ASEDrive V3CR 0"},
    {1ull << 5, 21, 0x072f, 0x90cc, 0x0000, "ACS CCID USB Reader 0"},
    {1ull << 16, 26, 0x2a0c, 0x0001, 0x0000, "MultiSoft ltd. SCR2 0"},
    {1ull << 17, 27, 0x23a0, 0x0005, 0x0000, "BIFIT Trustscreen 0"},
    {1ull << 18, 28, 0x163c, 0x0407, 0x0000, "Watchdata USB CCID Key 0"},
    {1ull << 18, 29, 0x163c, 0x0417, 0x0000, "Watchdata WDIND USB CCID Key 0"},
    {1ull << 19, 30, 0x072f, 0x90db, 0x0000, "ACS CryptoMate64 0"},
    {1ull << 24, 31, 0x2ce4, 0x7479, 0x0000, "ISBC ESMART reader 0"},
    {1ull << 25, 32, 0x24a2, 0x0102, 0x0000, "SAFETECH SafeTouch 0"},
    {1ull << 26, 33, 0x04e6, 0x5710, 0x0000, "Identive CLOUD 2700 F Smart Card Reader 0"},
    {1ull << 27, 34, 0x04e6, 0x5810, 0x0000, "Identive CLOUD 2700 R Smart Card Reader 0"},
    {1ull << 28, 35, 0x23a0, 0x0008, 0x0000, "BIFIT ANGARA 0"},
    {1ull << 29, 36, 0x1059, 0x0017, 0x0000, "Giesecke & Devrient GmbH StarSign CUT 0"},
    {1ull << 29, 37, 0x1059, 0x0019, 0x0000, "Giesecke & Devrient GmbH StarSign CUT S 0"},
    {1ull << 30, 38, 0x2bb1, 0x0f10, 0x0000, "Validata vdToken 0"},
    {1ull << 31, 39, 0x15cf, 0x0019, 0x0000, "Avtor SecureToken 0"},
    {1ull << 32, 40, 0x08e6, 0x34c0, 0x34c1, "Gemalto Ezio Shield Pro SC 0"},
    {1ull << 33, 41, 0x413c, 0x2101, 0x0000, "Dell Dell Smart Card Reader Keyboard 0"},
    {1ull << 34, 42, 0x0d46, 0x3014, 0x0000, "KOBIL Systems Smart Token 0"},
    {1ull << 35, 43, 0x25dd, 0x3111, 0x0000, "BIT4ID miniLector EVO 0"},
    {1ull << 36, 44, 0x25dd, 0x2351, 0x0000, "Bit4id Digital-DNA 0"},
    {1ull << 37, 45, 0x28a1, 0x0601, 0x0000, "AVEST-SYSTEMS AvBign 0"},
    {1ull << 38, 46, 0x04e6, 0x5116, 0x511d, "SCM Microsystems Inc. SCR33x USB Smart Card Reader 0"},
    {1ull << 39, 47, 0x058f, 0x9540, 0x0000, "Generic EMV Smartcard Reader 0"},
    {1ull << 40, 48, 0x096e, 0x0807, 0x0000, "FS USB Token 0"},
    {1ull << 41, 49, 0x096e, 0x080a, 0x0000, "FT ePass2003Auto 0"},
    {1ull << 42, 50, 0x096e, 0x0503, 0x0000, "Feitian SCR301 0"},
    {1ull << 43, 51, 0x072f, 0x223b, 0x0000, "ACS ACR1252 1S CL Reader PICC 0"},
    {1ull << 45, 52, 0x03eb, 0x9324, 0x0000, "IIT E.Key Almaz-1C 0"},
    {1ull << 46, 53, 0x24dc, 0x0428, 0x0000, "Aladdin R.D. Smart card reader JCR721 0"},
    {1ull << 47, 54, 0x1050, 0x0407, 0x0000, "Yubico YubiKey OTP+FIDO+CCID 0"},
    {1ull << 48, 55, 0x25dd, 0x1101, 0x0000, "Bit4id tokenMe CC v2 0"},
    {1ull << 49, 56, 0x23a0, 0x0003, 0x0000, "BIFIT iToken 0"},
    {1ull << 50, 57, 0x2022, 0x016c, 0x0000, "Infocrypt HWDSSL DEVICE 0"},
};

// Relies on the buffer being NUL-terminated on entry and leaves the parenthesis open, so that
// further identifiers can follow; smartCardReaders_text closes it after the last one. Text already
// in the buffer, even if it is not an identifier, makes this one start with a comma.
void smartCardReaders_appendId(char16_t (&buffer)[128], std::uint16_t vid, std::uint16_t pid) {
  // Zero stands for "no identifier" in the table, so callers can pass an unused pid2 without
  // testing it. Returning before the separator is written keeps a stray comma or an opening
  // parenthesis out of the text.
  if (vid == 0 || pid == 0) return;
  char16_t id[16];
  // Zero padding gives both halves four digits, so 0x0a89 and 0x0020 become "0a89:0020". Two
  // 16-bit values never need more than nine units and the NUL, which fits in the 16.
  wformatBounded(id, 16, u"%04x:%04x", unsigned(vid), unsigned(pid));
  // Must run before the identifier is appended, because an empty buffer is the sign of the first
  // one. Separator and identifier together take 11 units either way.
  appendWide(buffer, 128, buffer[0] ? u", " : u" (");
  appendWide(buffer, 128, id);
}

// Identifiers come out in table order, not sorted. Mask 1 << 2 matches four rows and gives "
// (0a89:0020, 0a89:0060, 0a89:0030, 0a89:0025)", 45 units. Eleven identifiers and the parenthesis
// take 122 units and still fit; a twelfth would be cut.
void smartCardReaders_text(char16_t (&buffer)[128], std::uint64_t kindMask) {
  // Drops whatever the caller left there; otherwise the first identifier would get a comma instead
  // of the parenthesis.
  buffer[0] = 0;
  for (const auto& row : smartCardReaderUsbIds) {
    // Equality, not a bit test: a mask combining two kinds matches no row, and neither does bit 0,
    // the automatic choice. For 1 << 14 two rows match, but the one with vendor 0 is passed over,
    // leaving " (076b:5321)".
    if (row.kindMask != kindMask || row.vid == 0) continue;
    smartCardReaders_appendId(buffer, row.vid, row.pid);
    // A second product under the same vendor gets its own full identifier: 1 << 13 gives "
    // (23a0:0002, 23a0:0004)". When pid2 is 0 the call adds nothing.
    smartCardReaders_appendId(buffer, row.vid, row.pid2);
  }
  // The buffer is non-empty only if an identifier opened the parenthesis, so a kind without
  // identifiers stays an empty string rather than a lone ")".
  if (buffer[0]) appendWide(buffer, 128, u")");
}
