// Options of terminal system 7.1.15. Against 6.2.79: no 8-bit colour, monitor 2 also above or below,
// SPICE instead of XDMCP, NLA for RDP, USB redirection per connection only, NumLock left to the firmware,
// a Wayland session and automatic power-off; it also builds update images.
#include "specKit.h"

using namespace speckit;

namespace {

const char16_t* const onOff[] = {u"on", u"off", nullptr};
const char16_t* const bppValues[] = {u"16", u"24", u"32", nullptr};
const char16_t* const connectors[] = {u"auto", u"HDMI-1", u"HDMI-2", u"DP-1", u"DP-2", u"DVI-1", u"VGA-1", u"LVDS-1", nullptr};
const char16_t* const positions[] = {u"left", u"right", u"above", u"below", nullptr};
const char16_t* const protocols[] = {u"rdp", u"ica", u"vnc", u"ssh", u"web", u"spice", nullptr};
const char16_t* const rdpSecurity[] = {u"auto", u"rdp", u"tls", u"nla", nullptr};
const char16_t* const rdpSound[] = {u"local", u"remote", u"off", nullptr};
const char16_t* const colorDepths[] = {u"8", u"15", u"16", u"24", u"32", nullptr};
const char16_t* const kbdSwitch[] = {u"alt_shift", u"ctrl_shift", u"caps", u"win_space", nullptr};
const char16_t* const languages[] = {u"ru", u"en", nullptr};
const char16_t* const bootModes[] = {u"normal", u"kiosk", nullptr};

constexpr processor pOnOff = choice(onOff);
constexpr processor pBpp = choice(bppValues);
constexpr processor pConnector = choice(connectors);
constexpr processor pPosition = choice(positions);
constexpr processor pProtocol = choice(protocols);
constexpr processor pRdpSecurity = choice(rdpSecurity);
constexpr processor pRdpSound = choice(rdpSound);
constexpr processor pColorDepth = choice(colorDepths);
constexpr processor pKbdSwitch = choice(kbdSwitch);
constexpr processor pLanguage = choice(languages);
constexpr processor pBootMode = choice(bootModes);
constexpr processor pVideo = checked(kind::videoMode);
constexpr processor pMonitor2 = checked(kind::monitor2);
constexpr processor pResolution = checked(kind::resolution);
constexpr processor pRefresh = checked(kind::refresh);
constexpr processor pModeline = checked(kind::modeline);
constexpr processor pConnectorName = checked(kind::name, 1, 16);
constexpr processor pLayouts = checked(kind::layouts);
constexpr processor pTimezone = checked(kind::timezone);
constexpr processor pHostList = checked(kind::hostList);
constexpr processor pSyslog = checked(kind::ipv4, 0);
constexpr processor pDigest = checked(kind::hexDigest);
constexpr processor pServer = checked(kind::host, 0);
constexpr processor pPort = number(0, 65535);
constexpr processor pUser = checked(kind::text, 0, 64);
constexpr processor pDomain = checked(kind::name, 0, 64);
constexpr processor pTitle = checked(kind::text, 0, 63);
constexpr processor pUrl = checked(kind::url, 0);
constexpr processor pScreensaver = number(0, 60);
constexpr processor pPowerOff = number(0, 1440);
constexpr processor pVolume = number(0, 100);
constexpr processor pMouseSpeed = number(1, 10);
constexpr processor pLogLevel = number(0, 7);
constexpr processor pBootExtra = checked(kind::text, 0, 255);

constexpr std::uint32_t C = SPEC_SCOPE_CONFIG, N = SPEC_SCOPE_CONNECTION, H = SPEC_FLAG_HIDDEN;

constexpr optionDescriptor opt(const char* name, const char16_t* def, const char16_t* manual, const processor& p,
                               std::uint32_t flags) {
    return {name, def, manual, &p.base, flags, 0};
}

const optionDescriptor items[] = {
    // Screen
    opt("video", u"auto", u"<p>Видеорежим первого монитора: <code>auto</code> или разрешение с частотой, "
                          u"например <code>1920x1080,60 Hz</code>.</p>", pVideo, C),
    opt("display", u"auto", u"<p>Видеовыход первого монитора.</p>", pConnector, C),
    opt("bpp", u"24", u"<p>Глубина цвета, бит на точку.</p>", pBpp, C),
    opt("M2_display", u"", u"<p>Видеорежим второго монитора. Пустое значение — второго монитора нет.</p>", pMonitor2, C),
    opt("M2_position", u"right", u"<p>Положение второго монитора относительно первого.</p>", pPosition, C),
    opt("resolution", u"auto", u"<p>Разрешение (часть видеорежима).</p>", pResolution, C | H),
    opt("refresh", u"auto", u"<p>Частота обновления (часть видеорежима).</p>", pRefresh, C | H),
    opt("noddc", u"off", u"<p>Не опрашивать монитор по DDC.</p>", pOnOff, C | H),
    opt("connector", u"auto", u"<p>Видеовыход (часть видеорежима).</p>", pConnectorName, C | H),
    opt("modeline", u"", u"<p>Строка modeline для нестандартных мониторов.</p>", pModeline, C | H),
    opt("screensaver", u"10", u"<p>Минут до включения хранителя экрана, не более 60; 0 — не включать.</p>", pScreensaver, C),
    opt("power_off", u"0", u"<p>Минут простоя до выключения терминала; 0 — не выключать.</p>", pPowerOff, C),
    opt("wayland", u"off", u"<p>Графический сеанс Wayland вместо X11.</p>", pOnOff, C),
    // Input and language
    opt("kbd_layout", u"ru,us", u"<p>Раскладки клавиатуры через запятую, например <code>ru,us</code>.</p>", pLayouts, C),
    opt("kbd_switch", u"alt_shift", u"<p>Переключение раскладки.</p>", pKbdSwitch, C),
    opt("mouse_speed", u"5", u"<p>Скорость указателя мыши, от 1 до 10.</p>", pMouseSpeed, C),
    opt("language", u"ru", u"<p>Язык интерфейса терминала.</p>", pLanguage, C),
    // System
    opt("timezone", u"Europe/Moscow", u"<p>Часовой пояс, например <code>Europe/Moscow</code>.</p>", pTimezone, C),
    opt("ntp_server", u"", u"<p>Серверы времени через запятую.</p>", pHostList, C),
    opt("syslog_server", u"", u"<p>IP-адрес сервера журналов.</p>", pSyslog, C),
    opt("log_level", u"4", u"<p>Подробность журнала, от 0 до 7.</p>", pLogLevel, C),
    opt("setup_password", u"", u"<p>Хеш пароля меню настройки терминала.</p>", pDigest, C),
    opt("boot_mode", u"normal", u"<p>Режим работы: обычный или киоск.</p>", pBootMode, C),
    opt("sound", u"on", u"<p>Звук на терминале.</p>", pOnOff, C),
    opt("volume", u"80", u"<p>Громкость, от 0 до 100.</p>", pVolume, C),
    opt("usb_storage", u"off", u"<p>Разрешить USB-накопители.</p>", pOnOff, C),
    opt("boot_extra", u"", u"<p>Дополнительные параметры ядра для загрузочных носителей.</p>", pBootExtra, H),
    // Both scopes
    opt("usb_redirect", u"off", u"<p>Перенаправлять USB-устройства в сеанс.</p>", pOnOff, N),
    opt("smartcard", u"off", u"<p>Перенаправлять считыватели смарт-карт.</p>", pOnOff, C | N),
    opt("autoreconnect", u"on", u"<p>Переподключаться при обрыве.</p>", pOnOff, C | N),
    // Connections
    opt("protocol", u"rdp", u"<p>Протокол подключения.</p>", pProtocol, N),
    opt("server", u"", u"<p>Имя или IP-адрес сервера.</p>", pServer, N),
    opt("port", u"0", u"<p>Порт сервера; 0 — порт протокола по умолчанию.</p>", pPort, N),
    opt("username", u"", u"<p>Имя пользователя.</p>", pUser, N),
    opt("domain", u"", u"<p>Домен.</p>", pDomain, N),
    opt("title", u"", u"<p>Название подключения на экране терминала.</p>", pTitle, N),
    opt("url", u"", u"<p>Адрес страницы для подключения типа web.</p>", pUrl, N),
    opt("fullscreen", u"on", u"<p>Во весь экран.</p>", pOnOff, N),
    opt("color_depth", u"24", u"<p>Глубина цвета сеанса.</p>", pColorDepth, N),
    opt("autostart", u"off", u"<p>Запускать подключение при старте терминала.</p>", pOnOff, N),
    opt("rdp_security", u"auto", u"<p>Уровень безопасности RDP.</p>", pRdpSecurity, N),
    opt("rdp_sound", u"local", u"<p>Куда выводить звук сеанса RDP.</p>", pRdpSound, N),
    opt("rdp_drives", u"off", u"<p>Подключать диски терминала в сеанс RDP.</p>", pOnOff, N),
};

const catalogue options{items, std::int32_t(sizeof items / sizeof items[0])};

const videoOptions video7{bppValues, positions, connectors};

std::int32_t countOptions() { return options.count; }
const optionDescriptor* optionAt(std::int32_t i) { return options.byIndex(i); }
const optionDescriptor* optionNamed(const char* key) { return options.byName(key); }

void show(vxHeapMem* out, const vxBadString* bpp, const vxBadString* v, const vxBadString* display,
          const vxBadString* m2Display, const vxBadString* m2Position, const vxBadString*, std::int32_t mode) {
    videoShow(video7, out, bpp, v, display, m2Display, m2Position, mode);
}

} // namespace

SPEC_EXPORT const specRecord spec = {"7.1.15", countOptions, optionAt, optionNamed};
SPEC_EXPORT const videoTable video = {show, videoSave, videoEvent, videoModes};
SPEC_EXPORT void specHost(const specHostApi* h) { setHost(h); }
SPEC_EXPORT std::uint8_t generateUpdateImages(const char16_t* source, const char16_t* target) {
    return speckit::generateUpdateImages(source, target);
}
