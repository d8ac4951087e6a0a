// The options every version of the terminal system shares, in the order the editor lists them, and how a
// version's plug-in makes its catalogue from them.
//
// Where versions part ways, the shared list leaves a blank that each version fills in: the values an option
// accepts (checkedByVersion), its scopes (scopedByVersion) or the whole option (givenByVersion, only its place
// is shared). A version then states just its own changes:
//     checkOf("bpp", p)          the check of a checkedByVersion option
//     scopeOf("usb_redirect", f) the flags of a scopedByVersion option
//     ownOption(opt(...))        a givenByVersion option, whole
//     addAfter("kbd_switch", d)  an option only this version has, listed after the named shared one
//                                (several after the same option keep the order they are written in)
// versionCatalogue<sharedOptions, changes>() applies them at compile time; a change that names no shared
// option or the wrong kind of blank, a blank left open or filled twice, and a name given twice do not compile.
//
// Each version's plug-in defines versionName, versionOptions and versionVideo; versionExports.cpp hands
// them to the console.
#pragma once

#include "specKit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace speckit {

// ---- What a version's plug-in defines ----

extern const char versionName[];         // version text, e.g. "6.2.79"
extern const catalogue versionOptions;   // its descriptors
extern const videoOptions versionVideo;  // the lists of its video pane

// ---- Descriptors ----

inline constexpr std::uint32_t C = SPEC_SCOPE_CONFIG, N = SPEC_SCOPE_CONNECTION, H = SPEC_FLAG_HIDDEN;

constexpr optionDescriptor opt(const char* name, const char16_t* def, const char16_t* manual, const processor& p,
                               std::uint32_t flags) {
  return {name, def, manual, &p.base, flags, 0};
}

// ---- Values and checks every version has ----

namespace shared {

inline constexpr const char16_t* onOff[] = {u"on", u"off", nullptr};
inline constexpr const char16_t* connectors[] = {u"auto",  u"HDMI-1", u"HDMI-2", u"DP-1", u"DP-2",
                                                 u"DVI-1", u"VGA-1",  u"LVDS-1", nullptr};
inline constexpr const char16_t* rdpSound[] = {u"local", u"remote", u"off", nullptr};
// The colour depth of the remote session, apart from that of the terminal's own screen (bpp).
inline constexpr const char16_t* colorDepths[] = {u"8", u"15", u"16", u"24", u"32", nullptr};
inline constexpr const char16_t* kbdSwitch[] = {u"alt_shift", u"ctrl_shift", u"caps", u"win_space", nullptr};
inline constexpr const char16_t* languages[] = {u"ru", u"en", nullptr};
inline constexpr const char16_t* bootModes[] = {u"normal", u"kiosk", nullptr};

inline constexpr processor pOnOff = choice(onOff);
inline constexpr processor pConnector = choice(connectors);
inline constexpr processor pRdpSound = choice(rdpSound);
inline constexpr processor pColorDepth = choice(colorDepths);
inline constexpr processor pKbdSwitch = choice(kbdSwitch);
inline constexpr processor pLanguage = choice(languages);
inline constexpr processor pBootMode = choice(bootModes);
inline constexpr processor pVideo = checked(kind::videoMode);
inline constexpr processor pMonitor2 = checked(kind::monitor2);
inline constexpr processor pResolution = checked(kind::resolution);
inline constexpr processor pRefresh = checked(kind::refresh);
inline constexpr processor pModeline = checked(kind::modeline);
inline constexpr processor pConnectorName = checked(kind::name, 1, 16);
inline constexpr processor pLayouts = checked(kind::layouts);
inline constexpr processor pTimezone = checked(kind::timezone);
inline constexpr processor pHostList = checked(kind::hostList);
inline constexpr processor pSyslog = checked(kind::ipv4, 0);
inline constexpr processor pDigest = checked(kind::hexDigest);
inline constexpr processor pServer = checked(kind::host, 0);
inline constexpr processor pPort = number(0, 65535);
inline constexpr processor pUser = checked(kind::text, 0, 64);
inline constexpr processor pDomain = checked(kind::name, 0, 64);
inline constexpr processor pTitle = checked(kind::text, 0, 63);
inline constexpr processor pUrl = checked(kind::url, 0);
inline constexpr processor pVolume = number(0, 100);
inline constexpr processor pMouseSpeed = number(1, 10);
inline constexpr processor pLogLevel = number(0, 7);
inline constexpr processor pBootExtra = checked(kind::text, 0, 255);

}  // namespace shared

// ---- The shared list and its blanks ----

enum class blank : std::uint8_t { none, check, scope, whole };

struct sharedOption {
  optionDescriptor d;
  blank open;
};

constexpr sharedOption common(const char* name, const char16_t* def, const char16_t* manual, const processor& p,
                              std::uint32_t flags) {
  return {opt(name, def, manual, p, flags), blank::none};
}
constexpr sharedOption checkedByVersion(const char* name, const char16_t* def, const char16_t* manual,
                                        std::uint32_t flags) {
  return {{name, def, manual, nullptr, flags, 0}, blank::check};
}
constexpr sharedOption scopedByVersion(const char* name, const char16_t* def, const char16_t* manual,
                                       const processor& p) {
  return {{name, def, manual, &p.base, 0, 0}, blank::scope};
}
constexpr sharedOption givenByVersion(const char* name) {
  return {{name, nullptr, nullptr, nullptr, 0, 0}, blank::whole};
}

namespace shared {

inline constexpr sharedOption options[] = {
    // Screen
    common("video", u"auto",
           u"<p>Видеорежим первого монитора: <code>auto</code> или разрешение с частотой, "
           u"например <code>1920x1080,60 Hz</code>.</p>",
           pVideo, C),
    common("display", u"auto", u"<p>Видеовыход первого монитора.</p>", pConnector, C),
    checkedByVersion("bpp", u"24", u"<p>Глубина цвета, бит на точку.</p>", C),
    common("M2_display", u"", u"<p>Видеорежим второго монитора. Пустое значение — второго монитора нет.</p>", pMonitor2,
           C),
    checkedByVersion("M2_position", u"right", u"<p>Положение второго монитора относительно первого.</p>", C),
    common("resolution", u"auto", u"<p>Разрешение (часть видеорежима).</p>", pResolution, C | H),
    common("refresh", u"auto", u"<p>Частота обновления (часть видеорежима).</p>", pRefresh, C | H),
    common("noddc", u"off", u"<p>Не опрашивать монитор по DDC.</p>", pOnOff, C | H),
    common("connector", u"auto", u"<p>Видеовыход (часть видеорежима).</p>", pConnectorName, C | H),
    common("modeline", u"", u"<p>Строка modeline для нестандартных мониторов.</p>", pModeline, C | H),
    givenByVersion("screensaver"),
    // Input and language
    common("kbd_layout", u"ru,us", u"<p>Раскладки клавиатуры через запятую, например <code>ru,us</code>.</p>", pLayouts,
           C),
    common("kbd_switch", u"alt_shift", u"<p>Переключение раскладки.</p>", pKbdSwitch, C),
    common("mouse_speed", u"5", u"<p>Скорость указателя мыши, от 1 до 10.</p>", pMouseSpeed, C),
    common("language", u"ru", u"<p>Язык интерфейса терминала.</p>", pLanguage, C),
    // System
    common("timezone", u"Europe/Moscow", u"<p>Часовой пояс, например <code>Europe/Moscow</code>.</p>", pTimezone, C),
    common("ntp_server", u"", u"<p>Серверы времени через запятую.</p>", pHostList, C),
    common("syslog_server", u"", u"<p>IP-адрес сервера журналов.</p>", pSyslog, C),
    common("log_level", u"4", u"<p>Подробность журнала, от 0 до 7.</p>", pLogLevel, C),
    common("setup_password", u"", u"<p>Хеш пароля меню настройки терминала.</p>", pDigest, C),
    common("boot_mode", u"normal", u"<p>Режим работы: обычный или киоск.</p>", pBootMode, C),
    common("sound", u"on", u"<p>Звук на терминале.</p>", pOnOff, C),
    common("volume", u"80", u"<p>Громкость, от 0 до 100.</p>", pVolume, C),
    common("usb_storage", u"off", u"<p>Разрешить USB-накопители.</p>", pOnOff, C),
    common("boot_extra", u"", u"<p>Дополнительные параметры ядра для загрузочных носителей.</p>", pBootExtra, H),
    // Both scopes
    scopedByVersion("usb_redirect", u"off", u"<p>Перенаправлять USB-устройства в сеанс.</p>", pOnOff),
    common("smartcard", u"off", u"<p>Перенаправлять считыватели смарт-карт.</p>", pOnOff, C | N),
    common("autoreconnect", u"on", u"<p>Переподключаться при обрыве.</p>", pOnOff, C | N),
    // Connections
    checkedByVersion("protocol", u"rdp", u"<p>Протокол подключения.</p>", N),
    common("server", u"", u"<p>Имя или IP-адрес сервера.</p>", pServer, N),
    common("port", u"0", u"<p>Порт сервера; 0 — порт протокола по умолчанию.</p>", pPort, N),
    common("username", u"", u"<p>Имя пользователя.</p>", pUser, N),
    common("domain", u"", u"<p>Домен.</p>", pDomain, N),
    common("title", u"", u"<p>Название подключения на экране терминала.</p>", pTitle, N),
    common("displayName", u"", u"<p>Имя подключения в списках конфигуратора.</p>", pTitle, N),
    common("url", u"", u"<p>Адрес страницы для подключения типа web.</p>", pUrl, N),
    common("fullscreen", u"on", u"<p>Во весь экран.</p>", pOnOff, N),
    common("color_depth", u"24", u"<p>Глубина цвета сеанса.</p>", pColorDepth, N),
    common("autostart", u"off", u"<p>Запускать подключение при старте терминала.</p>", pOnOff, N),
    checkedByVersion("rdp_security", u"auto", u"<p>Уровень безопасности RDP.</p>", N),
    common("rdp_sound", u"local", u"<p>Куда выводить звук сеанса RDP.</p>", pRdpSound, N),
    common("rdp_drives", u"off", u"<p>Подключать диски терминала в сеанс RDP.</p>", pOnOff, N),
};

}  // namespace shared

// ---- A version's changes ----

struct change {
  enum class edit : std::uint8_t { check, scope, whole, after } how;
  const char* name;  // the shared option it fills in or follows
  optionDescriptor d;
};

constexpr change checkOf(const char* name, const processor& p) {
  return {change::edit::check, name, {name, nullptr, nullptr, &p.base, 0, 0}};
}
constexpr change scopeOf(const char* name, std::uint32_t flags) {
  return {change::edit::scope, name, {name, nullptr, nullptr, nullptr, flags, 0}};
}
constexpr change ownOption(const optionDescriptor& d) { return {change::edit::whole, d.name, d}; }
constexpr change addAfter(const char* name, const optionDescriptor& d) { return {change::edit::after, name, d}; }

namespace detail {

// Option names compare without case, as the look-up by name does.
constexpr bool sameName(const char* a, const char* b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return !*a && !*b;
}

constexpr blank blankFor(change::edit e) {
  switch (e) {
    case change::edit::check: return blank::check;
    case change::edit::scope: return blank::scope;
    case change::edit::whole: return blank::whole;
    case change::edit::after: break;
  }
  return blank::none;
}

template <std::size_t nShared, std::size_t nChanges>
constexpr bool changesFitTheBlanks(const sharedOption (&list)[nShared], const change (&changes)[nChanges]) {
  for (const change& c : changes) {
    bool found = false;
    for (const sharedOption& s : list) {
      if (!sameName(c.name, s.d.name)) continue;
      if (c.how != change::edit::after && blankFor(c.how) != s.open) return false;
      found = true;
    }
    if (!found) return false;
    // opt() always sets the check; a sanitizing build cannot compare the address of an inline variable
    // with null at compile time, so only the texts are looked at.
    if ((c.how == change::edit::whole || c.how == change::edit::after) &&
        (!c.d.name || !c.d.defaultValue || !c.d.manual))
      return false;
  }
  return true;
}

template <std::size_t nShared, std::size_t nChanges>
constexpr bool everyBlankFilledOnce(const sharedOption (&list)[nShared], const change (&changes)[nChanges]) {
  for (const sharedOption& s : list) {
    if (s.open == blank::none) continue;
    int fills = 0;
    for (const change& c : changes)
      if (c.how != change::edit::after && sameName(c.name, s.d.name)) ++fills;
    if (fills != 1) return false;
  }
  return true;
}

template <std::size_t nChanges>
constexpr std::size_t addedCount(const change (&changes)[nChanges]) {
  std::size_t n = 0;
  for (const change& c : changes)
    if (c.how == change::edit::after) ++n;
  return n;
}

template <std::size_t n>
constexpr bool namesUnique(const std::array<optionDescriptor, n>& items) {
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (sameName(items[i].name, items[j].name)) return false;
  return true;
}

template <const auto& list, const auto& changes>
consteval auto apply() {
  std::array<optionDescriptor, std::size(list) + addedCount(changes)> out{};
  std::size_t k = 0;
  for (const sharedOption& s : list) {
    optionDescriptor d = s.d;
    for (const change& c : changes) {
      if (!sameName(c.name, s.d.name)) continue;
      switch (c.how) {
        case change::edit::check: d.processor = c.d.processor; break;
        case change::edit::scope: d.flags = c.d.flags; break;
        case change::edit::whole: d = c.d; break;
        case change::edit::after: break;
      }
    }
    out[k++] = d;
    for (const change& c : changes)
      if (c.how == change::edit::after && sameName(c.name, s.d.name)) out[k++] = c.d;
  }
  return out;
}

}  // namespace detail

template <const auto& list, const auto& changes>
consteval auto versionCatalogue() {
  static_assert(detail::changesFitTheBlanks(list, changes),
                "a change names no shared option, the wrong kind of blank, or gives an incomplete option");
  static_assert(detail::everyBlankFilledOnce(list, changes), "a blank of the shared list is left open or filled twice");
  constexpr auto items = detail::apply<list, changes>();
  static_assert(detail::namesUnique(items), "an option name is given twice");
  return items;
}

}  // namespace speckit
