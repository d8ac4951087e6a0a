// Options of terminal system 7.1.15. Against 6.2.79: no 8-bit colour, monitor 2 also above or below,
// SPICE instead of XDMCP, NLA for RDP, USB redirection per connection only, NumLock left to the firmware,
// a Wayland session and automatic power-off; it also builds update images.
// The options every version shares are in shared/versionCatalogue.h; here is only what is this version's own.
#include "versionCatalogue.h"

using namespace speckit;

namespace {

const char16_t* const bppValues[] = {u"16", u"24", u"32", nullptr};
const char16_t* const positions[] = {u"left", u"right", u"above", u"below", nullptr};
const char16_t* const protocols[] = {u"rdp", u"ica", u"vnc", u"ssh", u"web", u"spice", nullptr};
const char16_t* const rdpSecurity[] = {u"auto", u"rdp", u"tls", u"nla", nullptr};

constexpr processor pBpp = choice(bppValues);
constexpr processor pPosition = choice(positions);
constexpr processor pProtocol = choice(protocols);
constexpr processor pRdpSecurity = choice(rdpSecurity);
constexpr processor pScreensaver = number(0, 60);
constexpr processor pPowerOff = number(0, 1440);

constexpr change ownChanges[] = {
    checkOf("bpp", pBpp),
    checkOf("M2_position", pPosition),
    ownOption(opt("screensaver", u"10", u"<p>Минут до включения хранителя экрана, не более 60; 0 — не включать.</p>",
                  pScreensaver, C)),
    addAfter("screensaver",
             opt("power_off", u"0", u"<p>Минут простоя до выключения терминала; 0 — не выключать.</p>", pPowerOff, C)),
    addAfter("screensaver", opt("wayland", u"off", u"<p>Графический сеанс Wayland вместо X11.</p>", shared::pOnOff, C)),
    scopeOf("usb_redirect", N),
    checkOf("protocol", pProtocol),
    checkOf("rdp_security", pRdpSecurity),
};

constexpr auto items = versionCatalogue<shared::options, ownChanges>();

}  // namespace

namespace speckit {
const char versionName[] = "7.1.15";
const catalogue versionOptions{items.data(), std::int32_t(items.size())};
const videoOptions versionVideo{bppValues, positions, shared::connectors};
}  // namespace speckit

SPEC_EXPORT std::uint8_t generateUpdateImages(const char16_t* source, const char16_t* target) {
  return speckit::generateUpdateImages(source, target);
}
