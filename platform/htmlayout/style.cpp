// What the engine reads of style sheets: the `behavior:` property (which named behavior an element gets)
// and the URIs the sheets refer to (@import, url()), which the host is asked to load. Every other property
// is the browser's business.
#include "platform/htmlayout/engine.h"

#include <deque>

namespace htmlayout::engine {
namespace {

// A page asks for each URI once, however many elements refer to it (1024 rows share two images).
bool first_ask(hl_document* d, const std::u16string& uri) {
  for (const std::u16string& a : d->asked)
    if (a == uri) return false;
  d->asked.push_back(uri);
  return true;
}

std::string strip_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  size_t i = 0;
  while (i < css.size()) {
    if (css.compare(i, 2, "/*") == 0) {
      size_t e = css.find("*/", i + 2);
      i = e == std::string_view::npos ? css.size() : e + 2;
      continue;
    }
    out += css[i++];
  }
  return out;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Crude but ordered like CSS: ids, then classes, attributes and pseudo-classes, then types.
int specificity(std::string_view sel) {
  int ids = 0, classes = 0, types = 0;
  bool in_word = false;
  for (size_t i = 0; i < sel.size(); ++i) {
    char c = sel[i];
    if (c == '#') ++ids, in_word = true;
    else if (c == '.' || c == '[' || c == ':') ++classes, in_word = true;
    else if (c == ' ' || c == '>' || c == '+' || c == '~' || c == ',') in_word = false;
    else if (!in_word && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) ++types, in_word = true;
    if (c == '[') {
      size_t e = sel.find(']', i);
      if (e == std::string_view::npos) break;
      i = e;
    }
  }
  return ids * 10000 + classes * 100 + types;
}

void collect_urls(hl_document* d, std::string_view css) {
  size_t i = 0;
  while ((i = css.find("url(", i)) != std::string_view::npos) {
    size_t e = css.find(')', i + 4);
    if (e == std::string_view::npos) return;
    std::string u = trim(css.substr(i + 4, e - i - 4));
    if (u.size() >= 2 && (u.front() == '"' || u.front() == '\'') && u.back() == u.front()) u = u.substr(1, u.size() - 2);
    if (!u.empty()) {
      std::u16string uri = utf8_to_utf16(u);
      bool font = u.find(".ttf") != std::string::npos || u.find(".woff") != std::string::npos;
      if (!first_ask(d, uri)) {
        i = e + 1;
        continue;
      }
      NMHL_LOAD_DATA rec{};
      rec.hdr.code = HLN_LOAD_DATA;
      rec.uri = uri.c_str();
      rec.dataType = font ? HLRT_DATA_FONT : HLRT_DATA_IMAGE;
      notify(d, HLN_LOAD_DATA, &rec);
    }
    i = e + 1;
  }
}

void parse_rules(hl_document* d, std::string_view css) {
  size_t i = 0;
  while (i < css.size()) {
    while (i < css.size() && static_cast<unsigned char>(css[i]) <= ' ') ++i;
    if (i >= css.size()) break;
    if (css[i] == '@') {
      size_t semi = css.find(';', i), brace = css.find('{', i);
      if (brace == std::string_view::npos || (semi != std::string_view::npos && semi < brace)) {
        std::string rule = trim(css.substr(i, semi == std::string_view::npos ? std::string_view::npos : semi - i));
        if (rule.compare(0, 7, "@import") == 0) {
          size_t q1 = rule.find_first_of("\"'(");
          if (q1 != std::string::npos) {
            size_t b = q1 + 1;
            if (rule[q1] == '(' && b < rule.size() && (rule[b] == '"' || rule[b] == '\'')) ++b;
            size_t e = rule.find_first_of("\"')", b);
            std::u16string uri = utf8_to_utf16(rule.substr(b, e == std::string::npos ? std::string::npos : e - b));
            if (!first_ask(d, uri)) {
              i = semi == std::string_view::npos ? css.size() : semi + 1;
              continue;
            }
            d->pending_loads.emplace_back(uri, HLRT_DATA_STYLE);
            NMHL_LOAD_DATA rec{};
            rec.uri = uri.c_str();
            rec.dataType = HLRT_DATA_STYLE;
            notify(d, HLN_LOAD_DATA, &rec);
          }
        }
        i = semi == std::string_view::npos ? css.size() : semi + 1;
        continue;
      }
      // A block at-rule: @media nests rules, the others (@font-face, @keyframes, @set) are skipped whole.
      bool media = css.compare(i, 6, "@media") == 0;
      size_t depth = 0, j = brace;
      for (; j < css.size(); ++j) {
        if (css[j] == '{') ++depth;
        else if (css[j] == '}' && --depth == 0) break;
      }
      if (media) parse_rules(d, css.substr(brace + 1, j - brace - 1));
      else collect_urls(d, css.substr(brace, j - brace));
      i = j + 1;
      continue;
    }
    size_t brace = css.find('{', i);
    if (brace == std::string_view::npos) break;
    size_t close = css.find('}', brace);
    if (close == std::string_view::npos) close = css.size();
    std::string selectors = trim(css.substr(i, brace - i));
    std::string_view body = css.substr(brace + 1, close - brace - 1);
    collect_urls(d, body);
    size_t p = 0;
    while (p < body.size()) {
      size_t semi = body.find(';', p);
      std::string_view decl = body.substr(p, semi == std::string_view::npos ? std::string_view::npos : semi - p);
      size_t colon = decl.find(':');
      std::string prop = colon == std::string_view::npos ? std::string() : ascii_lower(trim(decl.substr(0, colon)));
      if (prop == "behavior" || prop == "context-menu") {
        std::string value = trim(decl.substr(colon + 1));
        std::string menu;
        if (prop == "context-menu") {
          // context-menu: selector(menu#list_menu)
          size_t b = value.find('('), e = value.rfind(')');
          if (b == std::string::npos || e == std::string::npos || e <= b) value.clear();
          else menu = trim(std::string_view(value).substr(b + 1, e - b - 1));
          value.clear();
        }
        // Each comma-separated selector is its own rule, so specificity is per selector.
        size_t s = 0;
        while (s <= selectors.size()) {
          size_t c = selectors.find(',', s);
          std::string one = trim(std::string_view(selectors).substr(s, c == std::string::npos ? std::string::npos : c - s));
          if (!one.empty() && (!value.empty() || !menu.empty()))
            d->behavior_rules.push_back(
                {one, value, menu, d->behavior_rules.size(), specificity(one), compile_selector(one)});
          if (c == std::string::npos) break;
          s = c + 1;
        }
      }
      if (semi == std::string_view::npos) break;
      p = semi + 1;
    }
    i = close + 1;
  }
}

void attach_behavior(hl_document* d, hl_node* n, const std::string& name) {
  NMHL_ATTACH_BEHAVIOR rec{};
  rec.element = handle(n);
  rec.behaviorName = name.c_str();
  if (d->notify) {
    notify(d, HLN_ATTACH_BEHAVIOR, &rec);
  } else if (event_handler* h = behavior::find(name.c_str(), handle(n))) {
    // No host to ask: the registered behaviors are the only ones there are.
    rec.elementProc = &event_handler::element_proc;
    rec.elementTag = h;
    rec.elementEvents = h->subscribed_to;
  }
  if (!rec.elementProc) return;
  n->handlers.push_back({rec.elementProc, rec.elementTag, rec.elementEvents, true});
  INITIALIZATION_PARAMS p{BEHAVIOR_ATTACH};
  rec.elementProc(rec.elementTag, handle(n), HANDLE_INITIALIZATION, &p);
}

}  // namespace

void add_style_sheet(hl_document* d, std::string_view css) { parse_rules(d, strip_comments(css)); }

std::string behavior_of(const hl_document* d, const hl_node* n) {
  const hl_style_rule* best = nullptr;
  int best_weight = -1;
  if (n->is_text) return std::string();
  for (const hl_style_rule& r : d->behavior_rules) {
    if (r.behavior.empty() || r.specificity < best_weight || !r.compiled) continue;
    if (!matches(*r.compiled, n, nullptr)) continue;
    best = &r;
    best_weight = r.specificity;
  }
  return best ? best->behavior : std::string();
}

hl_node* context_menu_of(const hl_document* d, const hl_node* n) {
  for (; n; n = n->parent) {
    if (n->is_text) continue;
    const hl_style_rule* best = nullptr;
    for (const hl_style_rule& r : d->behavior_rules) {
      if (r.context_menu.empty() || !r.compiled || (best && r.specificity < best->specificity)) continue;
      if (matches(*r.compiled, n, nullptr)) best = &r;
    }
    if (best) return d->root ? select_first(d->root, best->context_menu) : nullptr;
  }
  return nullptr;
}

void apply_own_behavior(hl_document* d, hl_node* n);

void restyle(hl_document* d, hl_node* n) {
  if (!d || n->is_text || !n->attached || d->behavior_rules.empty()) return;
  std::string now = behavior_of(d, n);
  if (now == "none") now.clear();
  if (now == n->behavior_name) return;
  // Detach what the old name attached, then attach by the new one.
  std::vector<hl_handler> old;
  auto& hs = n->handlers;
  for (auto it = hs.begin(); it != hs.end();) {
    if (it->from_behavior) {
      old.push_back(*it);
      it = hs.erase(it);
    } else {
      ++it;
    }
  }
  for (const hl_handler& h : old) {
    INITIALIZATION_PARAMS p{BEHAVIOR_DETACH};
    h.proc(h.tag, handle(n), HANDLE_INITIALIZATION, &p);
  }
  n->behavior_name.clear();
  apply_own_behavior(d, n);  // only this element: its children keep what they have
}

void apply_own_behavior(hl_document* d, hl_node* n) {
  if (d->behavior_rules.empty() || !n->behavior_name.empty()) return;
  std::string b = behavior_of(d, n);
  if (b.empty() || b == "none") return;
  n->behavior_name = b;
  // "behavior: a b" attaches both, in order.
  size_t s = 0;
  while (s < b.size()) {
    size_t e = b.find(' ', s);
    std::string one = b.substr(s, e == std::string::npos ? std::string::npos : e - s);
    if (!one.empty()) attach_behavior(d, n, one);
    if (e == std::string::npos) break;
    s = e + 1;
  }
}

void apply_behaviors(hl_document* d, hl_node* n) {
  if (n->is_text) return;
  apply_own_behavior(d, n);
  std::vector<hl_node*> kids = n->children;
  for (hl_node* k : kids) apply_behaviors(d, k);
}

// The host may answer a load with a message box whose nested loop changes the page: every node of the walk
// is held, and the address is copied, so that nothing the walk still uses is freed under it.
void load_resources(hl_document* d, hl_node* n) {
  if (n->is_text) return;
  node_hold keep(n);
  auto ask = [&](std::u16string uri, unsigned kind) {
    if (uri.empty() || !first_ask(d, uri)) return;
    if (kind == HLRT_DATA_STYLE) d->pending_loads.emplace_back(uri, kind);
    NMHL_LOAD_DATA rec{};
    rec.uri = uri.c_str();
    rec.dataType = kind;
    rec.principal = handle(n);
    notify(d, HLN_LOAD_DATA, &rec);
    if (rec.outData && kind == HLRT_DATA_STYLE)
      data_ready(d, uri, std::string_view(static_cast<const char*>(rec.outData), rec.outDataSize));
  };
  if (n->tag == "style") {
    if (const std::u16string* src = attr(n, "src")) ask(*src, HLRT_DATA_STYLE);
    add_style_sheet(d, utf16_to_utf8(inner_text(n)));
  } else if (n->tag == "link") {
    const std::u16string* rel = attr(n, "rel");
    const std::u16string* href = attr(n, "href");
    if (href && rel && ascii_iequal16(*rel, u"stylesheet")) ask(*href, HLRT_DATA_STYLE);
  } else if (n->tag == "img") {
    if (const std::u16string* src = attr(n, "src")) ask(*src, HLRT_DATA_IMAGE);
  }
  std::deque<node_hold> kids;
  for (hl_node* k : n->children) kids.emplace_back(k);
  for (const node_hold& k : kids) load_resources(d, k.node);
}

bool data_ready(hl_document* d, std::u16string_view uri, std::string_view data) {
  for (auto it = d->pending_loads.begin(); it != d->pending_loads.end(); ++it) {
    if (it->first != uri) continue;
    unsigned kind = it->second;
    d->pending_loads.erase(it);
    if (kind == HLRT_DATA_STYLE) {
      add_style_sheet(d, data);
      if (d->root && !d->loading) apply_behaviors(d, d->root);
    }
    return true;
  }
  return false;  // nothing asked for it; images and fonts are the browser's
}

}  // namespace htmlayout::engine
