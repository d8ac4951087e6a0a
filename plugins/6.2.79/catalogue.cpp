// Options of terminal system 6.2.79, the version the console falls back on when a terminal reports none.
// The options every version shares are in shared/versionCatalogue.h; here is only what is this version's own.
#include "versionCatalogue.h"

using namespace speckit;

namespace {

const char16_t* const bppValues[] = {u"8", u"16", u"24", u"32", nullptr};
const char16_t* const positions[] = {u"left", u"right", nullptr};
const char16_t* const protocols[] = {u"rdp", u"ica", u"vnc", u"ssh", u"web", u"xdmcp", nullptr};
const char16_t* const rdpSecurity[] = {u"auto", u"rdp", u"tls", nullptr};

constexpr processor pBpp = choice(bppValues);
constexpr processor pPosition = choice(positions);
constexpr processor pProtocol = choice(protocols);
constexpr processor pRdpSecurity = choice(rdpSecurity);
constexpr processor pScreensaver = number(0, 120);

constexpr change ownChanges[] = {
    checkOf("bpp", pBpp),
    checkOf("M2_position", pPosition),
    ownOption(
        opt("screensaver", u"10", u"<p>Минут до включения хранителя экрана; 0 — не включать.</p>", pScreensaver, C)),
    addAfter("kbd_switch", opt("numlock", u"on", u"<p>Включать NumLock при загрузке.</p>", shared::pOnOff, C)),
    scopeOf("usb_redirect", C | N),
    checkOf("protocol", pProtocol),
    checkOf("rdp_security", pRdpSecurity),
};

constexpr auto items = versionCatalogue<shared::options, ownChanges>();

}  // namespace

namespace speckit {
const char versionName[] = "6.2.79";
const catalogue versionOptions{items.data(), std::int32_t(items.size())};
const videoOptions versionVideo{bppValues, positions, shared::connectors};
}  // namespace speckit
